/*
 * Reduces typed text to a bare four-symbol room code, or nothing, and adds the prefix for display.
 */
#include "net/room_code.h"

#include "net/code_text.h"

namespace zolta::net {

std::optional<std::string> normalize_room_code(std::string_view text) {
  auto clean = clean_code_text(text);
  if (!clean) return std::nullopt;
  std::string_view code = *clean;
  // A bare code is too short to match; "ZOLTA" alone leaves nothing and is refused.
  if (code.size() >= 5 && code.substr(0, 5) == "ZOLTA") code.remove_prefix(5);
  if (code.size() != 4) return std::nullopt;
  for (const char c : code) {
    if (code_symbol_value(c) < 0) return std::nullopt;
  }
  return std::string(code);
}

std::string format_room_code(std::string_view code) { return "ZOLTA-" + std::string(code); }

}  // namespace zolta::net
