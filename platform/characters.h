// UTF-8 text as the 2D screens draw it, one 8-unit cell per character: reading its
// characters one by one, counting them, and taking whole ones from either end.
#pragma once

#include <cstddef>
#include <string_view>

namespace zolta {

// Stands for a byte that begins no well-formed UTF-8 sequence: it takes one cell.
inline constexpr char32_t kNotACharacter = 0xFFFD;

// The character at `at`, which moves past it; a byte that begins no well-formed
// sequence (a stray continuation byte, an overlong or cut sequence, a surrogate) is
// kNotACharacter on its own, so no byte is lost and none is skipped.
char32_t next_character(std::string_view text, size_t& at);

// The number of characters: the cells the text takes.
size_t character_count(std::string_view text);

// The first and the last `n` characters (all of the text when it has fewer).
std::string_view first_characters(std::string_view text, size_t n);
std::string_view last_characters(std::string_view text, size_t n);

}  // namespace zolta
