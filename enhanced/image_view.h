// A read-only view of a 1 MiB guest memory image addressed as segment:offset, the way
// the game itself reads its tables (offsets wrap inside the segment, linear at 1 MiB).
#pragma once

#include <cstdint>

namespace zolta::enhanced {

struct ImageView {
  const uint8_t* memory = nullptr;  // the first of 1,048,576 guest bytes

  static constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) * 16u + offset) & 0xFFFFFu;
  }
  uint8_t u8(uint16_t segment, uint16_t offset) const { return memory[linear(segment, offset)]; }
  uint16_t u16(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(u8(segment, offset) | u8(segment, static_cast<uint16_t>(offset + 1)) << 8);
  }
  int16_t s16(uint16_t segment, uint16_t offset) const { return static_cast<int16_t>(u16(segment, offset)); }
  uint8_t at(uint32_t address) const { return memory[address & 0xFFFFFu]; }
};

}  // namespace zolta::enhanced
