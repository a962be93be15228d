// The 32-symbol alphabet that direct codes and room codes are written in, and
// the cleaning of a typed or pasted code before it is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

// The digits 2-9 and the upper-case letters without I and O; a symbol's value
// is its position here.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// Letters and digits kept (upper-cased); space, tab, hyphen and underscore
// dropped; any other byte refuses the text.
std::optional<std::string> clean_code_text(std::string_view text);
// The symbol's value 0-31, or -1 for a character outside the alphabet.
int code_symbol_value(char symbol);

}  // namespace zolta::net
