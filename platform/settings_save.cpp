// Saving a run's changes into settings.ini as it is on disk at the time of the save.
#include <SDL.h>

#include "platform/folder_lock.h"
#include "platform/settings.h"
#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_file.h"

namespace zolta {
namespace {

constexpr int kCopyNames = 100;

// Keeps the text as a new file beside `path`: <name>.bad, else <name>.bad.2 and on, so
// that an older copy stays too. The copy's path, or empty with the reason.
std::filesystem::path keep_copy(const std::filesystem::path& path, const std::string& text, std::string& reason) {
  for (int i = 1; i <= kCopyNames; ++i) {
    std::filesystem::path copy = path;
    copy += i == 1 ? ".bad" : ".bad." + std::to_string(i);
    AtomicFile file(copy, 0600);
    if (file.append(text) && file.commit_new()) return copy;
    reason = file.reason();
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(copy, ignored))) break;  // not a taken name
  }
  return {};
}

}  // namespace

bool save_changes(const std::filesystem::path& path, const Settings& before, const Settings& now,
                  std::string& reason) {
  reason.clear();
  if (before.serialize() == now.serialize()) return true;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  // Another copy saving at the same moment waits for this one's file, and merges into it.
  const FolderLock lock(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  // What another copy or a hand edit put in the file since it was read stays.
  std::string text;
  FileError error;
  if (!read_user_file(path, kSettingsFileLimit, text, error) && !error.missing()) {
    reason = error.reason;
    return false;
  }
  std::vector<int> not_understood;
  const Settings on_disk = Settings::parse(text, &not_understood);
  if (!not_understood.empty()) {
    // Those lines are not written again: the file as it was stays beside it.
    std::string copy_reason;
    const std::filesystem::path copy = keep_copy(path, text, copy_reason);
    if (copy.empty()) {
      reason = "couldn't keep a copy of the lines it can't understand (" + copy_reason + ")";
      return false;
    }
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Kept %s as %s before saving over it: it had lines that couldn't be understood.",
                shown_path(path).c_str(), shown_path(copy).c_str());
  }
  return save_settings(path, with_changes(on_disk, before, now), &reason);
}

}  // namespace zolta
