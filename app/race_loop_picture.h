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

// Draws the arrow with its top-left pixel at (x, y), clipped to the picture: each pixel
// becomes (pixel AND screen mask) XOR cursor mask. A transparent pixel (an index above
// 15) that the arrow leaves as it is stays transparent.
void draw_pointer(Framebuffer& picture, int x, int y);

}  // namespace zolta
