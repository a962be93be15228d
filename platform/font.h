// The built-in 8x8 font of every 2D screen: 128 glyphs of the basic Latin block, byte r
// of a glyph is its row r, bit b of that byte the pixel in column b (leftmost first);
// and the letters of the Latin-1 and Latin Extended-A blocks made from them.
#pragma once

#include <array>
#include <cstdint>

namespace zolta {

using Glyph = std::array<uint8_t, 8>;

extern const std::array<Glyph, 128> kFont8x8;

// The glyph of a character: the basic Latin block's own; a letter with an accent (é,
// Ä, ñ, ç, ł, š, ő ...) as its base letter with that accent, capitals squeezed to make
// room for it, and a few joined letters (ß, æ, œ) of their own; "?" for any other.
const Glyph& glyph_of(char32_t character);

}  // namespace zolta
