// Mac OS Roman to UTF-8: every Macintosh name and text passes through here.
// Control bytes become Control Pictures symbols, so the output is always valid UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zolta::assets {

// Unicode code points of the bytes 0x80 to 0xFF.
extern const std::array<uint16_t, 128> kMacRomanHigh;

std::string mac_roman_to_utf8(std::span<const uint8_t> text);
std::string mac_roman_to_utf8(std::string_view text);

// A Macintosh name in UTF-8 with every "/" replaced by ":", so that "/" only
// ever separates path components.
std::string mac_name(const uint8_t* bytes, size_t length);

}  // namespace zolta::assets
