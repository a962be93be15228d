/*
 * Writes the shared race settings as one line of space-separated key=value tokens and reads them
 * back, starting from the defaults, so that a key left out keeps its default; the course alone
 * must be present.
 */
#include "game/two_player_setup.h"

#include <charconv>

namespace zolta::game {

std::string TwoPlayerSetup::encode() const {
  std::string text = std::string(kPrefix) + " course=" + std::to_string(course) + " improved=" + (improved ? "1" : "0");
  // Written just when off; decode starts with freeways on, so a missing key reads back the same.
  if (!freeways) text += " freeways=0";
  return text;
}

std::optional<TwoPlayerSetup> TwoPlayerSetup::decode(std::string_view text) {
  // The prefix has 9 characters, so a bare prefix is turned down here.
  if (text.size() < 10 || !text.starts_with(kPrefix)) return std::nullopt;
  TwoPlayerSetup setup;
  bool have_course = false;
  size_t at = kPrefix.size();
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view token = text.substr(at, end - at);
    at = end;
    const size_t equals = token.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);
    int number = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number is parsed before the key is looked at, so even an unknown key needs a numeric
    // value.
    if (error != std::errc() || stop == value.data()) return std::nullopt;
    if (key == "course") {
      if (number < 1 || number > 4) return std::nullopt;
      setup.course = number;
      have_course = true;
    } else if (key == "improved") {
      setup.improved = number != 0;
    } else if (key == "freeways") {
      setup.freeways = number != 0;
    }
  }
  if (!have_course) return std::nullopt;
  return setup;
}

}  // namespace zolta::game
