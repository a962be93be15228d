// Saving a run's changes into settings.ini as it is on disk at the time of the save.
#include <SDL.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_lock.h"
#include "platform/settings.h"
#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_file.h"

namespace zolta {
namespace {

constexpr int kCopyNames = 100;

// The name of the i-th copy of `name` kept aside: <name>.bad, <name>.bad.2 and on.
std::string copy_name(const std::string& name, int i) { return name + (i == 1 ? ".bad" : ".bad." + std::to_string(i)); }

// Keeps the text as a new file beside `path`: <name>.bad, else <name>.bad.2 and on, so
// that an older copy stays too. The copy's path, or empty with the reason.
std::filesystem::path keep_copy(const std::filesystem::path& path, const std::string& text, std::string& reason) {
  return write_new_file(
      [&path](int i) { return path.parent_path() / copy_name(path.filename().string(), i); }, kCopyNames, text, 0600,
      reason);
}

// Gives the file at `path` (through links: the file they name) the first free name of
// keep_copy's, in its own folder, never over another file. The new path, or empty with
// the reason.
std::filesystem::path move_aside(const std::filesystem::path& path, std::string& reason) {
  WriteRefusal refusal;
  const std::optional<WriteTarget> file = WriteTarget::find(path, WriteTarget::Folders::existing, refusal);
  if (!file) {
    reason = refusal.reason;
    return {};
  }
  const int folder = file->folder();
  for (int i = 1; i <= kCopyNames; ++i) {
    const std::string name = copy_name(file->name(), i);
    int moved = ::renameat2(folder, file->name().c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system that can't rename without replacing: a second name, then the first goes.
      moved = ::linkat(folder, file->name().c_str(), folder, name.c_str(), 0);
      if (moved == 0) ::unlinkat(folder, file->name().c_str(), 0);
    }
    if (moved == 0) {
      file->sync_folder();
      return file->path().parent_path() / name;
    }
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  return {};
}

}  // namespace

bool save_changes(const std::filesystem::path& path, const Settings& before, const Settings& now,
                  std::string& reason) {
  reason.clear();
  if (before.serialize() == now.serialize()) return true;
  WriteRefusal ignored;  // the save below says why, when the folder can't be made
  if (path.has_parent_path()) make_folder(path.parent_path(), ignored);
  // A link or folder of another user's that the save would refuse refuses it first, before
  // anything read through it is merged, or kept in a copy beside it.
  WriteRefusal refused;
  if (!WriteTarget::find(path, WriteTarget::Folders::existing, refused) && refused.another_user) {
    reason = refused.reason;
    return false;
  }
  // Another copy saving at the same moment waits for this one's file, and merges into it.
  const FolderLock lock(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  // What another copy or a hand edit put in the file since it was read stays.
  std::string text;
  FileError error;
  if (!read_user_file(path, kSettingsFileLimit, text, error) && !error.missing()) {
    if (error.number != EFBIG) {
      reason = error.reason;
      return false;
    }
    // Too large to be a settings file, so nothing to merge with: it goes aside whole,
    // and the settings are written anew.
    std::string move_reason;
    const std::filesystem::path moved = move_aside(path, move_reason);
    if (moved.empty()) {
      reason = "couldn't move the file, over " + size_text(kSettingsFileLimit) + ", aside (" + move_reason + ")";
      return false;
    }
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Moved %s to %s before saving: it is over %s, too large to be read.",
                shown_path(path).c_str(), shown_path(moved).c_str(), size_text(kSettingsFileLimit).c_str());
    text.clear();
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
