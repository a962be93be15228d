// Bytes whose CRC-32 is chosen: the last four bytes of a buffer rewritten so that the
// whole has a given CRC, for a stand-in of the ZOLTA.EXE the program knows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/crc32.h"

namespace zolta::testing {

// The table behind the CRC, to step it backwards: one byte b from the start value
// gives ~((0xFFFFFFFF >> 8) ^ table[0xFF ^ b]).
inline std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t b = static_cast<uint8_t>(i ^ 0xFF);
    t[i] = ~crc32(std::span<const uint8_t>(&b, 1), 0) ^ 0x00FFFFFFu;
  }
  return t;
}

// Overwrites the last four bytes of `data` so that its CRC-32 becomes `target`.
inline void force_crc(std::vector<uint8_t>& data, uint32_t target) {
  const auto t = crc_table();
  const size_t n = data.size() - 4;
  // The table entries' top bytes are all different, so each step back is unique.
  uint32_t reg = ~target;
  std::array<uint8_t, 4> index{};
  for (int k = 3; k >= 0; --k) {
    for (uint32_t i = 0; i < 256; ++i) {
      if ((t[i] >> 24) == (reg >> 24)) {
        index[static_cast<size_t>(k)] = static_cast<uint8_t>(i);
        reg = (reg ^ t[i]) << 8;
        break;
      }
    }
  }
  uint32_t state = ~crc32(std::span<const uint8_t>(data.data(), n), 0);
  for (size_t k = 0; k < 4; ++k) {
    data[n + k] = static_cast<uint8_t>((state ^ index[k]) & 0xFF);
    state = (state >> 8) ^ t[index[k]];
  }
}

// An MZ file of `size` bytes whose contents otherwise mean nothing.
inline std::vector<uint8_t> fake_exe(size_t size) {
  std::vector<uint8_t> exe(size);
  for (size_t i = 0; i < size; ++i) exe[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  exe[0] = 'M';
  exe[1] = 'Z';
  return exe;
}

}  // namespace zolta::testing
