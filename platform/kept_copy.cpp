// Unsaved edits kept as a copy beside the file, and found again.
#include "platform/kept_copy.h"

#include <sys/stat.h>

#include <SDL.h>

#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {
namespace {

// Bounds both the writing and the search, which have to agree: a copy numbered higher than the
// search goes would not be found.
constexpr int kCopies = 100;
constexpr size_t kShownText = 600;

// Writing and searching both build their paths here, so the names match: "Downtown", ".txt" and 2
// give "Downtown (unsaved 2).txt".
std::filesystem::path kept_path(const std::filesystem::path& folder, std::string_view name,
                                std::string_view extension, int i) {
  return folder / path_from_utf8(kept_name(name, i) + std::string(extension));
}

// The file's time of change in nanoseconds, or -1 when there is none.
int64_t changed_ns(const std::filesystem::path& path) {
  struct stat info {};
  // Anything but a regular file, such as a folder of that name, counts as no file.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

std::string kept_name(std::string_view name, int i) {
  return std::string(name) + (i == 1 ? " (unsaved)" : " (unsaved " + std::to_string(i) + ")");
}

std::string kept_note(std::string_view where) {
  return "Changes kept at the last quit: " + shown_text(where, kNoteBytes) + ".";
}

void keep_unsaved(std::string_view editor, std::string_view what, const std::filesystem::path& folder,
                  std::string_view name, std::string_view extension, std::string_view bytes) {
  std::string reason;
  const std::filesystem::path kept =
      write_new_file([&](int i) { return kept_path(folder, name, extension, i); }, kCopies, bytes, 0644, reason);
  // "%s" needs a terminated string, which a string_view doesn't promise.
  const std::string shown_editor(editor);
  const std::string shown_what = printable_text(what, kShownText);
  if (kept.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s: couldn't keep the unsaved changes to %s: %s", shown_editor.c_str(),
                shown_what.c_str(), printable_text(reason, kShownText).c_str());
    return;
  }
  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s: kept the unsaved changes to %s as %s.", shown_editor.c_str(),
              shown_what.c_str(), printable_text(path_to_utf8(kept), kShownText).c_str());
}

std::string unsaved_copy(const std::filesystem::path& folder, std::string_view name, std::string_view extension) {
  // Starting from the file's own time lets only later copies win; a missing file starts at -1,
  // which an existing copy's time beats.
  int64_t newest_ns = changed_ns(folder / path_from_utf8(std::string(name) + std::string(extension)));
  std::string newest;
  // Goes through all the numbers instead of stopping at a gap, since copy 1 may have been deleted
  // while copy 2 is still there.
  for (int i = 1; i <= kCopies; ++i) {
    const int64_t at_ns = changed_ns(kept_path(folder, name, extension, i));
    // Strictly newer: a copy as old as the file doesn't count, and of two copies with equal times
    // the lower number stays.
    if (at_ns > newest_ns) {
      newest_ns = at_ns;
      newest = kept_name(name, i);
    }
  }
  return newest;
}

}  // namespace zolta
