/*
 * Breaks text greedily, adding words to a line until the next won't fit.
 */
#include "ui/text_fit.h"

#include "platform/characters.h"

namespace zolta::ui {

std::vector<std::string> wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string line;
  size_t start = 0;
  while (true) {
    const size_t space = text.find(' ', start);
    const std::string_view word = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
    // The 1 is the joining space: "hello" takes "you" at width 9 (5 + 3 + 1) but not at 8. An
    // empty line skips the test, so an overlong word still goes in.
    if (!line.empty() && width < character_count(line) + character_count(word) + 1) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace zolta::ui
