#include "assets/user_folder.h"

#include <cstdlib>

#include "assets/paths.h"

namespace zolta {
namespace {

// A set, non-empty environment variable, or nothing.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path user_data_home() {
  // A relative folder is no folder, as the XDG rules say: it would move with the current one.
  if (const char* data = variable("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return path_from_utf8(data);
  if (const char* home = variable("HOME")) return path_from_utf8(home) / ".local" / "share";
  return {};
}

std::filesystem::path user_folder() {
  const std::filesystem::path data = user_data_home();
  return data.empty() ? data : data / kUserFolderName;
}

std::filesystem::path user_game_folder() {
  const std::filesystem::path folder = user_folder();
  return folder.empty() ? folder : folder / "Game";
}

std::string shown_from_home(const std::filesystem::path& folder) {
  const std::string whole = path_to_utf8(folder);
  const char* home = variable("HOME");
  if (home == nullptr) return whole;
  std::string start = home;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  if (start == "/" || !whole.starts_with(start)) return whole;
  if (whole.size() == start.size()) return "~";
  if (whole[start.size()] != '/') return whole;
  return "~" + whole.substr(start.size());
}

}  // namespace zolta
