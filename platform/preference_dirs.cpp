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

namespace zolta {
namespace {

// Where the platform keeps the preference folder `name`: in the per-user folder; empty
// when the environment names no home at all.
std::filesystem::path platform_folder(const char* name) {
  const std::filesystem::path folder = user_folder();
  return folder.empty() ? folder : folder / name;
}

// Makes `folder` one level at a time to learn which level fails and why; a sentence
// naming both, or empty when the folder now exists.
std::string why_not_made(const std::filesystem::path& folder) {
  const std::string wanted = "Couldn't make the folder " + shown_path(folder);
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    at /= part;
    const std::string level = shown_path(at);
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return wanted + ": " + level + " is a file, not a folder.";
    }
    if (errno == ENOENT && (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST)) continue;
    const std::string reason = std::strerror(errno);
    if (at == folder) return wanted + " (" + reason + ").";
    return wanted + ": " + level + " can't be made (" + reason + ").";
  }
  return {};
}

std::filesystem::path preference_dir(const char* name) {
  char* text = SDL_GetPrefPath(kUserFolderName, name);
  if (text == nullptr) {
    // The platform's own error is terse; say which folder and why in words.
    const std::string platform_error = SDL_GetError();
    const std::filesystem::path folder = platform_folder(name);
    if (folder.empty()) {
      throw std::runtime_error("There's no home folder to keep ZOLTA! 2026's files in: neither HOME nor "
                               "XDG_DATA_HOME is set.");
    }
    const std::string reason = why_not_made(folder);
    if (!reason.empty()) throw std::runtime_error(reason);
    text = SDL_GetPrefPath(kUserFolderName, name);  // made now: ask once more
    if (text == nullptr) {
      throw std::runtime_error("Couldn't make the folder " + shown_path(folder) + " (" + platform_error + ").");
    }
  }
  std::filesystem::path folder = path_from_utf8(text);
  SDL_free(text);
  // The platform takes a file already of the folder's name as the folder made; nothing
  // could be read from it or saved in it.
  std::filesystem::path plain = folder.lexically_normal();
  if (!plain.has_filename()) plain = plain.parent_path();  // without the closing slash
  struct stat st {};
  if (::stat(plain.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    const std::string reason = why_not_made(plain);
    throw std::runtime_error(!reason.empty() ? reason : "Couldn't make the folder " + shown_path(plain) + ".");
  }
  return folder;
}

}  // namespace

std::filesystem::path settings_dir() { return preference_dir("config"); }
std::filesystem::path objects_dir() { return preference_dir("objects"); }
std::filesystem::path maps_dir() { return preference_dir("maps"); }
std::filesystem::path save_dir() { return preference_dir("save"); }
std::filesystem::path run_dir() { return preference_dir("run"); }

}  // namespace zolta
