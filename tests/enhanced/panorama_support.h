// The panoramas as the game leaves them in EGA memory, for the backdrop's tests and its
// benchmark: pixels written plane by plane from EGA byte 4000h.
#pragma once

#include <cstdint>
#include <vector>

#include "host/ega.h"

namespace zolta::enhanced::testing {

// Writes the panoramas' pixels (one colour a byte) into planes 0-3 from EGA byte 4000h,
// 8 pixels a byte, in mode 0Dh; all four planes are writable again afterwards.
inline void write_panoramas(host::Ega& ega, const std::vector<uint8_t>& pixels) {
  ega.set_mode(0x0D, true);
  for (int plane = 0; plane < 4; ++plane) {
    ega.out8(0x3C4, 2);
    ega.out8(0x3C5, static_cast<uint8_t>(1 << plane));
    for (size_t byte = 0; byte < pixels.size() / 8; ++byte) {
      uint8_t bits = 0;
      for (int k = 0; k < 8; ++k) bits = static_cast<uint8_t>(bits | ((pixels[byte * 8 + k] >> plane & 1) << (7 - k)));
      ega.vram_write(static_cast<uint32_t>(0x4000 + byte), bits);
    }
  }
  ega.out8(0x3C4, 2);
  ega.out8(0x3C5, 0x0F);
}

}  // namespace zolta::enhanced::testing
