// A read-only view of one emulated frame as the race loop hands it to the art
// substitution: colour indices (255 = no pixel), size and the frame's 16 colours.
#pragma once

#include <array>
#include <cstdint>

namespace zolta::graphics {

struct FrameView {
  const uint8_t* pixels = nullptr;  // width x height EGA colour indices, row by row; 255 none
  int32_t width = 0;                // 640x200 or 320x200 for the game's screens
  int32_t height = 0;
  const std::array<uint32_t, 16>* palette = nullptr;  // 0xRRGGBB
};

}  // namespace zolta::graphics
