/*
 * Prepares the pictures the race loop shows and remembers the last one. copy_frame() fills a
 * Framebuffer from an EGA frame, and draw_pointer() changes its pixels in place. ShownPicture
 * keeps full copies, so same() compares contents with what the latest shown() call stored.
 */
#include "app/race_loop_picture.h"

#include <algorithm>

namespace zolta {

void copy_frame(const host::Ega::Frame& in, Framebuffer& out) {
  if (in.width == 0) {
    std::fill(out.pixels.begin(), out.pixels.end(), uint8_t{0});
    return;
  }
  out.width = in.width;
  out.height = in.height;
  out.pixels.assign(in.pixels.begin(), in.pixels.end());
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t rgb = in.palette[i];
    // Splits 0xRRGGBB into bytes: 0xAA5500 becomes 0xAA, 0x55, 0x00.
    out.palette[i] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
  }
}

bool same_frame(const Framebuffer& a, const Framebuffer& b) {
  return a.width == b.width && a.height == b.height && a.palette == b.palette && a.pixels == b.pixels;
}

bool ShownPicture::same(Kind kind, const Framebuffer& first, const Framebuffer* front) const {
  if (kind == Kind::none || kind != kind_ || !same_frame(first, first_)) return false;
  return kind != Kind::layered || (front != nullptr && same_frame(*front, front_));
}

void ShownPicture::shown(Kind kind, const Framebuffer& first, const Framebuffer* front) {
  // A layered picture without its front can't be compared later, so it is stored as none and
  // same() then answers false.
  kind_ = kind == Kind::layered && front == nullptr ? Kind::none : kind;
  if (kind_ == Kind::none) return;
  first_ = first;
  if (kind == Kind::layered && front != nullptr) front_ = *front;
}

void draw_pointer(Framebuffer& picture, int x, int y) {
  for (int r = 0; r < 16; ++r) {
    const int py = y + r;
    if (py < 0 || py >= picture.height) continue;
    for (int c = 0; c < 16; ++c) {
      const int px = x + c;
      if (px < 0 || px >= picture.width) continue;
      const size_t at = static_cast<size_t>(py) * static_cast<size_t>(picture.width) + static_cast<size_t>(px);
      // The index only grows from here, so no later pixel would fit either.
      if (at >= picture.pixels.size()) return;
      const auto bit = static_cast<uint16_t>(0x8000u >> c);
      const bool screen = (kPointerScreenMask[static_cast<size_t>(r)] & bit) != 0;
      const bool cursor = (kPointerCursorMask[static_cast<size_t>(r)] & bit) != 0;
      uint8_t& pixel = picture.pixels[at];
      if (pixel > 0x0F && screen) {
        // Nothing of the game's picture lies under a transparent pixel to keep or invert.
        if (cursor) pixel = 0x0F;
        continue;
      }
      // Screen bit clear gives index 0, or 15 with the cursor bit; screen bit set keeps the pixel,
      // or inverts it with the cursor bit, as 0x05 to 0x0A.
      pixel = static_cast<uint8_t>((pixel & (screen ? 0x0F : 0x00)) ^ (cursor ? 0x0F : 0x00));
    }
  }
}

}  // namespace zolta
