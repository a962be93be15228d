// The one picture type of the substitute art: 0xAARRGGBB pixels, row-major, and the
// conversions that make images from indexed pictures and other images.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/pc98_picture.h"
#include "assets/pict.h"

namespace zolta::graphics {

// The presenter keeps one texture per Image, keyed by its address: an image that is
// shown stays at one address and never changes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB; alpha 0 is transparent
};

using Palette = std::array<uint32_t, 16>;  // 0xRRGGBB, top byte ignored

// Output pixel i is palette[index i AND 15], made opaque.
Image from_indexed(const uint8_t* pixels, int width, int height, const Palette& palette);

// The same conversion for a decoded PC-98 picture.
Image from_pc98(const assets::Pc98Pic& picture, const Palette& palette);

// A decoded PICT's pixels, with `fill` wherever the picture painted nothing (alpha 0);
// painted pixels keep their alpha.
Image from_pict(const assets::Pict& picture, uint32_t fill);

// The part inside the rectangle, clipped to the image (width or height 0 when outside).
Image crop(const Image& image, int x, int y, int w, int h);

// A copy made transparent wherever `mask` is unpainted (alpha 0) or white; unchanged
// when the sizes differ.
Image apply_mask(const Image& image, const Image& mask);

}  // namespace zolta::graphics
