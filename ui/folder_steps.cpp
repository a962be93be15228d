/*
 * Turns typed text into an absolute path and steps from there to the parent, the first folder
 * inside or a neighbour. Each step lists the disk afresh and keeps nothing between calls. With no
 * folder to step to, the answer is the starting folder itself.
 */
#include "ui/folder_steps.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/paths.h"

namespace zolta::ui {
namespace {

namespace fs = std::filesystem;

// The folders in `parent` that aren't hidden, by name.
std::vector<fs::path> folders_in(const fs::path& parent) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator it(parent, fs::directory_options::skip_permission_denied, error);
  // An error ends the listing with what was found so far, which is nothing if the parent can't be
  // opened.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = path_to_utf8(it->path().filename());
    std::error_code kind;
    if (name.empty() || name[0] == '.' || !it->is_directory(kind)) continue;
    found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

fs::path whole_path(const std::string& text) {
  fs::path picked = path_from_utf8(text);
  const char* home = std::getenv("HOME");
  // With HOME as /home/bo, "~/maps" becomes /home/bo/maps; "~maps" is left as typed.
  if (home != nullptr && *home != '\0' && (text == "~" || text.starts_with("~/"))) {
    picked = path_from_utf8(home + text.substr(1));
  }
  std::error_code error;
  if (!picked.empty()) {
    fs::path absolute = fs::absolute(picked, error);
    if (!error) picked = absolute.lexically_normal();
  }
  // Drops a trailing slash, "/maps/" to "/maps", since the listed paths it is compared with have
  // none.
  if (picked.has_parent_path() && !picked.has_filename()) picked = picked.parent_path();
  return picked;
}

std::string step_folder(const std::string& typed, FolderStep step) {
  const fs::path here = whole_path(typed.empty() ? "." : typed);
  if (step == FolderStep::out) {
    return path_to_utf8(here.has_parent_path() ? here.parent_path() : here);
  }
  if (step == FolderStep::into) {
    const std::vector<fs::path> inside = folders_in(here);
    return path_to_utf8(inside.empty() ? here : inside.front());
  }
  const std::vector<fs::path> beside = folders_in(here.parent_path());
  if (beside.empty()) return path_to_utf8(here);
  // Round the list from where `here` stands in it by name (or would stand).
  const size_t n = beside.size();
  // Both searches rely on the sorted list. Beside a and c, an unlisted b gives 1 for both: next is
  // c, previous (1 + 2 - 1) % 2 = 0, a. From a, adding n keeps previous from going below zero and
  // wraps it to c.
  const auto first_not_before = std::lower_bound(beside.begin(), beside.end(), here);
  const auto first_after = std::upper_bound(beside.begin(), beside.end(), here);
  const size_t k = step == FolderStep::next
                       ? static_cast<size_t>(first_after - beside.begin()) % n
                       : (static_cast<size_t>(first_not_before - beside.begin()) + n - 1) % n;
  return path_to_utf8(beside[k]);
}

}  // namespace zolta::ui
