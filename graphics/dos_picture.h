// The DOS version's pictures as the screen recognition compares them with the frame:
// packed pictures, sprite files with a mask plane, and the dashboard in the program image.
//
// Packed picture (no header; offset and size come from the screen table): a byte of
// 0xC0 or more is a run, the next byte repeated (byte AND 0x3F) times (0 makes
// nothing); any other byte stands for itself. Unpacking stops once width x height / 2
// bytes exist (a run past that is cut) and gives the four-plane EGA bitmap that
// zolta::decode_planar reads (planes 0-3 give index bits 1, 2, 4, 8; bit 7 leftmost).
//
// Sprite file, little-endian:
//   0  u16  w: bytes per plane row, 1 to 128 (the sprite is 8 x w pixels wide)
//   2  u16  h: rows, 1 to 480
//   4       mask plane, w x h bytes, bit clear = part of the sprite, bit set = transparent
//   4 + w x h   the four colour planes, 4 x w x h bytes; anything after is ignored
//
// Dashboard: a packed 320 x 80 picture 256 bytes into the game's program image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zolta::graphics {

struct DosPicture {
  int width = 0;  // a multiple of 8
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height colour indices 0-15, row by row
  std::vector<uint8_t> mask;    // sprites: 1 = part of the sprite, 0 = transparent
};

inline constexpr int kDashOffset = 256;
inline constexpr int kDashWidth = 320;
inline constexpr int kDashHeight = 80;

// Each returns false with the reason in `error` (when given) and `out` unchanged on failure.

// The packed picture at `offset`; sets width, height and pixels, leaves the mask alone.
bool decode_dos_picture(std::span<const uint8_t> bytes, int offset, int width, int height, DosPicture& out,
                        std::string* error);
// A sprite file; sets all four fields.
bool decode_dos_sprite(std::span<const uint8_t> bytes, DosPicture& out, std::string* error);
// The dashboard picture of a program image.
bool decode_dos_dash(std::span<const uint8_t> image, DosPicture& out, std::string* error);

}  // namespace zolta::graphics
