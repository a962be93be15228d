// A test EGA with a hand-set emulated clock and register helpers that go through
// the adapter's ports the way guest code does.
#pragma once

#include <cstdint>

#include "host/ega.h"
#include "host/memory.h"

namespace zolta::host::testing {

struct EgaRig {
  uint64_t now_ns = 0;
  Ega ega;
  Memory memory;

  explicit EgaRig(bool with_clock = true) {
    if (with_clock) ega.set_time_source([this] { return now_ns; });
    memory.video = &ega;
  }
  EgaRig(const EgaRig&) = delete;
  EgaRig& operator=(const EgaRig&) = delete;

  void seq(uint8_t index, uint8_t value) {
    ega.out8(0x3C4, index);
    ega.out8(0x3C5, value);
  }
  void gc(uint8_t index, uint8_t value) {
    ega.out8(0x3CE, index);
    ega.out8(0x3CF, value);
  }
  void crtc(uint8_t index, uint8_t value) {
    ega.out8(0x3D4, index);
    ega.out8(0x3D5, value);
  }
  // index carries bit 5 (palette source) as the guest writes it.
  void attr(uint8_t index, uint8_t value) {
    ega.in8(0x3DA);
    ega.out8(0x3C0, index);
    ega.out8(0x3C0, value);
  }
  void poke(uint32_t offset, uint8_t value) { memory.write8(Memory::kVideoBase + offset, value); }
  uint8_t peek(uint32_t offset) { return memory.read8(Memory::kVideoBase + offset); }
  // The byte of plane n at offset, through read mode 0 (loads the latches).
  uint8_t plane(int n, uint32_t offset) {
    gc(5, 0x00);
    gc(4, static_cast<uint8_t>(n));
    return peek(offset);
  }
  // All four planes at offset as 0x33221100.
  uint32_t planes(uint32_t offset) {
    uint32_t word = 0;
    for (int n = 0; n < 4; ++n) word |= static_cast<uint32_t>(plane(n, offset)) << (8 * n);
    return word;
  }
  Ega::Frame frame() const {
    Ega::Frame f;
    ega.render(f);
    return f;
  }
};

}  // namespace zolta::host::testing
