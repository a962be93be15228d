// The window icon, drawn from character art at any size: alpha, red, green, blue per
// pixel, row-major.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zolta {

extern const std::array<std::string_view, 16> kArt16;
extern const std::array<std::string_view, 32> kArt32;

// size x size opaque pixels: kArt32 for multiples of 32, else kArt16, enlarged by
// integer division of the coordinates; empty for size 0.
std::vector<uint32_t> app_icon(int size);

}  // namespace zolta
