/*
 * Decodes UTF-8 with a cursor that one function moves; counting and cutting step through it too,
 * so they agree on where characters begin even in malformed text, and the views they return point
 * into the caller's bytes.
 */
#include "platform/characters.h"

namespace zolta {

char32_t next_character(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The caller keeps `at` below text.size(), as this byte is read without a check.
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || text.size() - at < length) {
    ++at;
    return kNotACharacter;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kNotACharacter;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // E0 80 80 decodes to 0, below the least of 0x800, so only the E0 is passed and each 80 then
  // counts by itself.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++at;
    return kNotACharacter;
  }
  at += length;
  return code;
}

size_t character_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) next_character(text, at);
  return count;
}

std::string_view first_characters(std::string_view text, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i < n && at < text.size(); ++i) next_character(text, at);
  return text.substr(0, at);
}

std::string_view last_characters(std::string_view text, size_t n) {
  const size_t count = character_count(text);
  if (count <= n) return text;
  size_t at = 0;
  // With 5 characters and n = 2, three are stepped over.
  for (size_t i = 0; i < count - n; ++i) next_character(text, at);
  return text.substr(at);
}

}  // namespace zolta
