/*
 * Builds and reshapes the 0xAARRGGBB images of the substitute art. Indexed and PC-98 pictures get
 * their colours in from_indexed, while PICT pixels arrive already coloured and only have their
 * unpainted spots filled. crop and apply_mask return new images and leave their inputs alone, so
 * the steps can be chained.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cstddef>

namespace zolta::graphics {

Image from_indexed(const uint8_t* pixels, int width, int height, const Palette& palette) {
  Image out;
  out.width = width;
  out.height = height;
  if (width <= 0 || height <= 0) return out;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  out.pixels.resize(count);
  // The AND keeps the lookup inside the 16 colours, so an index of 255 gives colour 15. `pixels`
  // must hold width x height bytes.
  for (size_t i = 0; i < count; ++i) out.pixels[i] = 0xFF000000u | palette[pixels[i] & 0x0F];
  return out;
}

Image from_pc98(const assets::Pc98Pic& picture, const Palette& palette) {
  const size_t count = static_cast<size_t>(std::max(picture.width, 0)) * static_cast<size_t>(std::max(picture.height, 0));
  if (picture.pixels.size() < count) {  // a damaged picture: its missing pixels are colour 0
    std::vector<uint8_t> padded = picture.pixels;
    padded.resize(count, 0);
    return from_indexed(padded.data(), picture.width, picture.height, palette);
  }
  return from_indexed(picture.pixels.data(), picture.width, picture.height, palette);
}

Image from_pict(const assets::Pict& picture, uint32_t fill) {
  Image out;
  out.width = picture.width;
  out.height = picture.height;
  out.pixels = picture.pixels;
  // Pixels missing from a short picture become 0, which the loop below then turns into `fill`;
  // surplus ones are cut.
  out.pixels.resize(static_cast<size_t>(std::max(out.width, 0)) * static_cast<size_t>(std::max(out.height, 0)), 0);
  for (uint32_t& p : out.pixels) {
    if (p <= 0x00FFFFFFu) p = fill;
  }
  return out;
}

Image crop(const Image& image, int x, int y, int w, int h) {
  // The edges are summed in 64 bits so that x + w cannot overflow. With x = -10, w = 30 and an
  // image 100 wide, columns 0 to 19 remain.
  const auto clamp = [](int64_t v, int hi) { return static_cast<int>(std::clamp<int64_t>(v, 0, hi)); };
  const int x0 = clamp(x, image.width);
  const int x1 = clamp(int64_t{x} + w, image.width);
  const int y0 = clamp(y, image.height);
  const int y1 = clamp(int64_t{y} + h, image.height);
  Image out;
  out.width = std::max(x1 - x0, 0);
  out.height = std::max(y1 - y0, 0);
  out.pixels.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int row = y0; row < y1 && out.width > 0; ++row) {
    const auto start = image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * image.width;
    out.pixels.insert(out.pixels.end(), start + x0, start + x1);
  }
  return out;
}

Image apply_mask(const Image& image, const Image& mask) {
  Image out = image;
  if (mask.width != image.width || mask.height != image.height || image.pixels.empty() ||
      mask.pixels.size() != image.pixels.size()) {
    return out;
  }
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint32_t m = mask.pixels[i];
    if (m < 0x01000000u || (m & 0xFFFFFFu) == 0xFFFFFFu) out.pixels[i] = 0;
  }
  return out;
}

}  // namespace zolta::graphics
