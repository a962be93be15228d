#include "assets/printable.h"

#include <cstdint>

namespace zolta {

namespace {

// Length of the well-formed UTF-8 sequence at `at` and its code point, or 0.
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool printable_code(uint32_t code) {
  if (code >= 0x80 && code <= 0x9F) return false;       // C1 controls
  if (code == 0x2028 || code == 0x2029) return false;   // line and paragraph separators
  if (code >= 0x202A && code <= 0x202E) return false;   // direction embeddings and overrides
  if (code >= 0x2066 && code <= 0x2069) return false;   // direction isolates
  if (code == 0x200E || code == 0x200F || code == 0xFEFF) return false;
  return true;
}

}  // namespace

std::string printable_text(std::string_view text, size_t max_bytes) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::string_view piece = "?";
    size_t used = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      piece = text.substr(at, 1);
    } else if (byte >= 0x80) {
      uint32_t code = 0;
      const size_t length = utf8_sequence(text, at, code);
      if (length > 0) {
        used = length;
        if (printable_code(code)) piece = text.substr(at, length);
      }
    }
    if (out.size() + piece.size() > max_bytes) break;
    out += piece;
    at += used;
  }
  return out;
}

}  // namespace zolta
