// A QuickDraw PICT picture (version 1 or 2) played into an RGBA raster, with its
// text items recorded rather than drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zolta::assets {

struct PictText {
  int x = 0;  // text pen minus the frame's left
  int y = 0;  // baseline minus the frame's top
  int font = 0;
  int size = 0;
  int face = 0;
  std::string text;  // Mac OS Roman bytes as stored
};

struct Pict {
  int version = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row; unpainted pixels stay 0
  std::vector<PictText> texts;
  int skipped = 0;  // operations met but not drawn, and damaged packed rows
};

// True when the picture was played to its OpEndPic; on failure out keeps what
// was decoded so far and error (when given) holds the reason.
bool decode_pict(std::span<const uint8_t> data, Pict& out, std::string* error);

// PackBits into exactly size bytes at dst; unit 2 for 16-bit units. Returns the
// source bytes consumed, or -1 when src runs out first.
std::ptrdiff_t unpack_bits(std::span<const uint8_t> src, uint8_t* dst, size_t size, int unit);

}  // namespace zolta::assets
