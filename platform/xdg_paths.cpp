// Relative XDG folders taken out of the environment.
#include "platform/xdg_paths.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "assets/printable.h"

namespace zolta {
namespace {

constexpr size_t kShownValue = 200;

constexpr const char* kFolders[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                    "XDG_RUNTIME_DIR"};
constexpr const char* kLists[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

bool whole(std::string_view folder) { return !folder.empty() && folder.front() == '/'; }

std::string shown(std::string_view value) { return "\"" + printable_text(value, kShownValue) + "\""; }

}  // namespace

std::vector<std::string> drop_relative_xdg_paths() {
  std::vector<std::string> said;
  for (const char* name : kFolders) {
    const char* value = std::getenv(name);
    // An empty folder variable is left alone, like an unset one.
    if (value == nullptr || value[0] == '\0' || whole(value)) continue;
    // The sentence is made before the variable is unset, because value points into the
    // environment.
    said.push_back(std::string(name) + " is " + shown(value) +
                   ", not a whole path, so it is ignored as the XDG rules say.");
    ::unsetenv(name);
  }
  for (const char* name : kLists) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view list(value);
    std::string kept;
    std::string dropped;
    // The last entry has no colon, so its end is the list's length and the next start lies past
    // it, which ends the loop. "/usr/share:data::/opt" gives kept "/usr/share:/opt" and dropped
    // "data".
    for (size_t at = 0; at <= list.size();) {
      const size_t colon = std::min(list.find(':', at), list.size());
      const std::string_view folder = list.substr(at, colon - at);
      at = colon + 1;
      if (folder.empty()) continue;
      std::string& into = whole(folder) ? kept : dropped;
      into += (into.empty() ? "" : ":") + std::string(folder);
    }
    // With nothing relative in it the list stays exactly as it was, empty entries included; they
    // go only when the list is written anew.
    if (dropped.empty()) continue;
    said.push_back(std::string(name) + " holds " + shown(dropped) +
                   ", not whole paths, which are ignored as the XDG rules say.");
    // With no whole entry left, the variable goes altogether rather than staying as an empty list.
    if (kept.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, kept.c_str(), 1);
    }
  }
  return said;
}

void use_whole_xdg_paths() {
  for (const std::string& sentence : drop_relative_xdg_paths()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", sentence.c_str());
  }
}

}  // namespace zolta
