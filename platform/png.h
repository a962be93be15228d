// PNG files of pictures the project draws itself (the installation's icons): 8-bit RGBA,
// kept in stored deflate blocks, which every PNG reader takes, so that no image library is needed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zolta {

// The whole file of a width x height picture given as 0xAARRGGBB pixels, row by row;
// empty when the sizes don't match the pixels or are not positive.
std::vector<uint8_t> png_file(std::span<const uint32_t> argb, int width, int height);

}  // namespace zolta
