/*
 * Converts paths to and from UTF-8 byte for byte and finds subfolders by a name comparison that
 * folds only ASCII letters, so the result doesn't depend on the locale.
 */
#include "assets/paths.h"

#include <system_error>

namespace zolta {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool same_file_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<fs::path> find_subfolder(const fs::path& parent, std::string_view name) {
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  // A parent that can't be listed gives nullopt, just like no match.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    // The separate error code keeps one unreadable entry from ending the whole search.
    if (!it->is_directory(status_ec)) continue;
    if (same_file_name(path_to_utf8(it->path().filename()), name)) return it->path();
  }
  return std::nullopt;
}

}  // namespace zolta
