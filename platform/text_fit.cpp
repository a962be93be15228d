#include "platform/text_fit.h"

#include <algorithm>

namespace zolta {

std::string fit_left(std::string text, size_t n) {
  if (n <= 3 || text.size() <= n) return text;
  return "..." + text.substr(text.size() - (n - 3));
}

std::string fit_right(std::string text, size_t n) {
  if (n <= 3 || text.size() <= n) return text;
  text.resize(n - 3);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "...";
}

std::string fit_right(std::string text, std::string_view path, size_t n) {
  const size_t at = path.empty() ? std::string::npos : text.find(path);
  if (n > 3 && text.size() > n && at != std::string::npos) {
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string_view::npos ? path.size() : path.size() - slash;  // with its "/"
    const size_t over = text.size() - n;
    const size_t room = std::max(path.size() > over ? path.size() - over : 0, name + 3);
    if (room < path.size()) {
      // Whole folder names only: the end that shows starts at a "/".
      std::string_view end = path.substr(path.size() - (room - 3));
      end.remove_prefix(std::min(end.find('/'), end.size() - name));
      text.replace(at, path.size(), "..." + std::string(end));
    }
  }
  return fit_right(std::move(text), n);
}

}  // namespace zolta
