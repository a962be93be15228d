// The race loop's picture steps: a rendered EGA frame turned into the presenter's
// palette-indexed picture, and the game's mouse pointer drawn into it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/framebuffer.h"
#include "host/ega.h"

namespace zolta {

// The arrow of the game's mouse pointer, 16 rows of 16 bits, bit 15 leftmost.
inline constexpr std::array<uint16_t, 16> kPointerScreenMask = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFCFF};
inline constexpr std::array<uint16_t, 16> kPointerCursorMask = {
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

// Copies size, indices and palette; a frame of width 0 only zeroes out's indices.
void copy_frame(const host::Ega::Frame& in, Framebuffer& out);

// True when the two pictures have the same size, indices and palette.
bool same_frame(const Framebuffer& a, const Framebuffer& b);

// The picture last shown, to tell one that stands still: the game's own picture, or the
// Enhanced view's back and front pictures (its scenes tell themselves whether they changed).
class ShownPicture {
 public:
  enum class Kind { none, plain, layered };

  // Whether `kind` with these pictures is what was last shown (`front` only for layered).
  bool same(Kind kind, const Framebuffer& first, const Framebuffer* front = nullptr) const;
  // Remembers them as shown; Kind::none for a picture that can't be told again (the
  // menu car), which the next picture is never the same as.
  void shown(Kind kind, const Framebuffer& first, const Framebuffer* front = nullptr);

 private:
  Kind kind_ = Kind::none;
  Framebuffer first_;
  Framebuffer front_;
};

// Draws the arrow with its top-left pixel at (x, y), clipped to the picture: each pixel
// becomes (pixel AND screen mask) XOR cursor mask. A transparent pixel (an index above
// 15) that the arrow leaves as it is stays transparent.
void draw_pointer(Framebuffer& picture, int x, int y);

}  // namespace zolta
