// The built-in 8x8 font of every 2D screen: 128 glyphs of the basic Latin block, byte r
// of a glyph is its row r, bit b of that byte the pixel in column b (leftmost first).
#pragma once

#include <array>
#include <cstdint>

namespace zolta {

extern const std::array<std::array<uint8_t, 8>, 128> kFont8x8;

}  // namespace zolta
