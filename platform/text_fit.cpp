#include "platform/text_fit.h"

#include <algorithm>

#include "platform/characters.h"

namespace zolta {

// Lengths are counted in characters, the cells they take, and cuts fall between two.

std::string fit_left(std::string text, size_t n) {
  if (n <= 3 || character_count(text) <= n) return text;
  return "..." + std::string(last_characters(text, n - 3));
}

std::string fit_right(std::string text, size_t n) {
  if (n <= 3 || character_count(text) <= n) return text;
  text.resize(first_characters(text, n - 3).size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "...";
}

std::string fit_right(std::string text, std::string_view path, size_t n) {
  const size_t at = path.empty() ? std::string::npos : text.find(path);
  const size_t length = character_count(text);
  if (n > 3 && length > n && at != std::string::npos) {
    const size_t slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash);  // with its "/"
    const size_t name = character_count(file);
    const size_t whole = character_count(path);
    const size_t over = length - n;
    const size_t room = std::max(whole > over ? whole - over : 0, name + 3);
    if (room < whole) {
      // Whole folder names only: the end that shows starts at a "/".
      std::string_view end = last_characters(path, room - 3);
      end.remove_prefix(std::min(end.find('/'), end.size() - file.size()));
      text.replace(at, path.size(), "..." + std::string(end));
    }
  }
  return fit_right(std::move(text), n);
}

}  // namespace zolta
