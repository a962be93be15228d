#include "platform/preference_dirs.h"

#include <sys/stat.h>

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_folder.h"
#include "assets/write_target.h"

namespace zolta {
namespace {

// Where the platform keeps the preference folder `name`: in the per-user folder; empty
// when the environment names no home at all.
std::filesystem::path platform_folder(const char* name) {
  const std::filesystem::path folder = user_folder();
  return folder.empty() ? folder : folder / name;
}

// Why the walk couldn't make `folder`, as a sentence: the link or folder of another
// user's it refused, else the first level of the path that is a file or that couldn't be
// made, and the system's reason.
std::string why_not_made(const std::filesystem::path& folder, const WriteRefusal& refusal) {
  if (refusal.another_user) return "Couldn't use the folder " + shown_path(folder) + ": " + refusal.reason + ".";
  const std::string wanted = "Couldn't make the folder " + shown_path(folder);
  const std::string reason = std::strerror(refusal.number);
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return wanted + ": " + shown_path(at) + " is a file, not a folder.";
    }
    if (at == folder) break;
    return wanted + ": " + shown_path(at) + " can't be made (" + reason + ").";
  }
  return wanted + " (" + reason + ").";
}

std::filesystem::path preference_dir(const char* name) {
  const std::filesystem::path wanted = platform_folder(name);
  if (wanted.empty()) {
    throw std::runtime_error("There's no home folder to keep ZOLTA! 2026's files in: neither HOME nor "
                             "XDG_DATA_HOME is set.");
  }
  // Made by the walk that every write takes, so that no folder is made through a link or
  // in a folder that another user put on the way, and closed to others as the platform
  // makes it; the platform then finds it there.
  WriteRefusal refusal;
  if (!make_folder(wanted, refusal, 0700)) throw std::runtime_error(why_not_made(wanted, refusal));
  char* text = SDL_GetPrefPath(kUserFolderName, name);
  if (text == nullptr) {
    throw std::runtime_error("Couldn't make the folder " + shown_path(wanted) + " (" + SDL_GetError() + ").");
  }
  std::filesystem::path folder = path_from_utf8(text);
  SDL_free(text);
  return folder;
}

}  // namespace

std::filesystem::path settings_dir() { return preference_dir("config"); }
std::filesystem::path objects_dir() { return preference_dir("objects"); }
std::filesystem::path maps_dir() { return preference_dir("maps"); }
std::filesystem::path save_dir() { return preference_dir("save"); }
std::filesystem::path run_dir() { return preference_dir("run"); }

}  // namespace zolta
