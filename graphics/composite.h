// One displayed frame's art composition, as the art substitution hands it to the
// presenter: palette, base picture or background, art layers, overlay and moved pieces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/image.h"

namespace zolta::graphics {

struct IRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;  // w or h <= 0: empty
  int32_t h = 0;
};

struct FRect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

// In every indexed buffer: no pixel here, what lies beneath shows.
inline constexpr uint8_t kTransparent = 255;

struct Composite {
  struct Layer {
    const Image* image = nullptr;  // not owned; may be null
    IRect src;                     // image pixels
    FRect dst;                     // frame pixels
  };
  struct Piece {
    IRect src;  // pixels of `moved`
    FRect dst;  // frame pixels
  };

  int32_t width = 0;
  int32_t height = 0;
  std::array<uint32_t, 16> palette{};  // 0xRRGGBB, drawn opaque
  uint32_t background = 0xFF000000u;   // 0xRRGGBB fill when `base` is empty
  std::vector<uint8_t> base;           // width x height indices, kTransparent see-through; may be empty
  std::vector<Layer> layers;
  std::vector<uint8_t> overlay;  // indexed like base, drawn over the layers; may be empty
  std::vector<uint8_t> moved;    // indexed like base, the source of the pieces; may be empty
  std::vector<Piece> pieces;

  Composite() = default;
  Composite(const Composite&) = delete;
  Composite& operator=(const Composite&) = delete;
  Composite(Composite&& other) noexcept;
  // Copies the scalar fields and takes over the five vectors, leaving the other's empty.
  Composite& operator=(Composite&& other) noexcept;
  ~Composite();
};

}  // namespace zolta::graphics
