#include "platform/link_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "assets/paths.h"
#include "assets/user_file.h"
#include "assets/user_folder.h"
#include "platform/desktop_entry.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;

// A desktop entry is a few kilobytes; one this large is none.
constexpr uint64_t kEntryLimit = 1 << 20;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The absolute folders of a colon-separated list; relative ones are ignored, as the
// desktop ignores them.
std::vector<fs::path> folder_list(const std::string& list) {
  std::vector<fs::path> folders;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const fs::path folder = path_from_utf8(std::string_view(list).substr(start, end - start));
    if (folder.is_absolute()) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

// The data folders in the desktop's order: the user's first, then the system's.
std::vector<fs::path> data_folders() {
  std::vector<fs::path> folders;
  const fs::path data_home = user_data_home();
  if (!data_home.empty()) folders.push_back(data_home);
  std::string dirs = variable("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (fs::path& folder : folder_list(dirs)) folders.push_back(std::move(folder));
  return folders;
}

bool executable(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// Whether `program` runs: a path as it stands, a bare name on the search path.
bool runnable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return executable(path_from_utf8(program));
  std::string path = variable("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  const std::vector<fs::path> folders = folder_list(path);
  return std::any_of(folders.begin(), folders.end(),
                     [&program](const fs::path& folder) { return executable(folder / program); });
}

// The names of the desktop entries directly in `folder`, sorted.
std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (name.size() > 8 && name.ends_with(".desktop")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

fs::path link_handler(std::string_view scheme) {
  const std::string type = "x-scheme-handler/" + std::string(scheme);
  std::set<std::string> seen;  // an entry hides those of its name in later folders
  for (const fs::path& data : data_folders()) {
    const fs::path folder = data / "applications";
    for (const std::string& name : entry_names(folder)) {
      if (!seen.insert(name).second) continue;
      std::string text;
      FileError error;
      if (!read_user_file(folder / name, kEntryLimit, text, error)) continue;
      const DesktopEntry entry = parse_desktop_entry(text);
      if (entry.hidden) continue;
      // Types are compared without A-Z case, as file names are.
      const bool opens = std::any_of(entry.mime_types.begin(), entry.mime_types.end(),
                                     [&type](const std::string& listed) { return same_file_name(listed, type); });
      if (!opens || !runnable(exec_program(entry.exec))) continue;
      if (!entry.try_exec.empty() && !runnable(entry.try_exec)) continue;
      return folder / name;
    }
  }
  return {};
}

}  // namespace zolta
