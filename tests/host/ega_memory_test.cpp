#include <gtest/gtest.h>

#include "ega_rig.h"

namespace zolta::host {
namespace {

using testing::EgaRig;

// Fills offset with one byte per plane through the map mask, as drawing code does.
void fill_planes(EgaRig& rig, uint32_t offset, uint32_t word) {
  rig.gc(5, 0x00);
  rig.gc(1, 0x00);
  rig.gc(3, 0x00);
  rig.gc(8, 0xFF);
  for (int n = 0; n < 4; ++n) {
    rig.seq(2, static_cast<uint8_t>(1 << n));
    rig.poke(offset, static_cast<uint8_t>(word >> (8 * n)));
  }
  rig.seq(2, 0x0F);
}

TEST(EgaMemory, MapMaskAndReadMapSelectReachEachPlane) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  fill_planes(rig, 0x1234, 0x44332211);
  EXPECT_EQ(rig.planes(0x1234), 0x44332211u);
  EXPECT_EQ(rig.planes(0x1235), 0u);
}

TEST(EgaMemory, WriteModeTwoTakesColourBitsUnderTheBitMask) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  fill_planes(rig, 0x100, 0xF0F0F0F0);
  rig.peek(0x100);  // latches F0 in every plane
  rig.gc(5, 0x02);
  rig.gc(8, 0x0F);
  rig.poke(0x100, 0x0A);
  EXPECT_EQ(rig.planes(0x100), 0xFFF0FFF0u);
}

TEST(EgaMemory, SetResetFillsEnabledPlanes) {
  EgaRig rig;
  rig.ega.set_mode(0x0D, true);
  fill_planes(rig, 0x40, 0xFFFFFFFF);
  rig.gc(0, 0x05);
  rig.gc(1, 0x07);  // plane 3 keeps the written value
  rig.peek(0x40);
  rig.poke(0x40, 0x81);
  EXPECT_EQ(rig.planes(0x40), 0x81FF00FFu);
}

TEST(EgaMemory, RotateAndLogicOperationsCombineWithTheLatch) {
  struct Case {
    uint8_t gc3;
    uint8_t value;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x04, 0xF0, 0x0F},  // rotate 4, replace
      {0x0C, 0xF0, 0x03},  // AND latch 33h
      {0x14, 0xF0, 0x3F},  // OR
      {0x1C, 0xF0, 0x3C},  // XOR
      {0x01, 0x03, 0x81},  // rotate 1 wraps the low bit to the top
  };
  for (const Case& c : cases) {
    EgaRig rig;
    rig.ega.set_mode(0x0E, true);
    fill_planes(rig, 0x10, 0x33333333);
    rig.peek(0x10);
    rig.gc(3, c.gc3);
    rig.poke(0x10, c.value);
    EXPECT_EQ(rig.planes(0x10), c.expected * 0x01010101u) << "gc3 " << int(c.gc3);
  }
}

TEST(EgaMemory, BitMaskKeepsLatchBitsAndMapMaskKeepsPlanes) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  fill_planes(rig, 0x20, 0xAAAAAAAA);
  rig.peek(0x20);
  rig.gc(8, 0x0F);
  rig.seq(2, 0x05);
  rig.poke(0x20, 0xFF);
  EXPECT_EQ(rig.planes(0x20), 0xAAAFAAAFu);
}

TEST(EgaMemory, WriteModeOneCopiesTheLatches) {
  EgaRig rig;
  rig.ega.set_mode(0x10, true);
  fill_planes(rig, 0x3000, 0x12345678);
  rig.gc(5, 0x01);
  rig.peek(0x3000);
  rig.gc(8, 0x00);  // the bit mask does not apply in write mode 1
  rig.poke(0x7FFF, 0x00);
  EXPECT_EQ(rig.planes(0x7FFF), 0x12345678u);
}

TEST(EgaMemory, ReadModeOneComparesColours) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  // Pixels, left to right: colours 5, 5, 7, 0, 13, 5, 1, 4.
  const uint8_t colours[8] = {5, 5, 7, 0, 13, 5, 1, 4};
  uint32_t word = 0;
  for (int x = 0; x < 8; ++x) {
    for (int n = 0; n < 4; ++n) {
      if ((colours[x] >> n & 1) != 0) word |= 1u << (8 * n + 7 - x);
    }
  }
  fill_planes(rig, 0x50, word);
  rig.gc(2, 0x05);
  rig.gc(7, 0x0F);
  rig.gc(5, 0x08);
  EXPECT_EQ(rig.peek(0x50), 0xC4);  // exactly colour 5
  rig.gc(7, 0x05);
  EXPECT_EQ(rig.peek(0x50), 0xECu);  // planes 0 and 2 set: 5, 5, 7, 13, 5
  rig.gc(7, 0x00);
  EXPECT_EQ(rig.peek(0x50), 0xFF);
}

TEST(EgaMemory, DisabledWindowReadsFFAndKeepsTheLatches) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  fill_planes(rig, 0x60, 0x11111111);
  fill_planes(rig, 0x61, 0x22222222);
  rig.peek(0x60);
  rig.gc(6, 0x0C);
  EXPECT_EQ(rig.peek(0x61), 0xFF);
  rig.poke(0x62, 0x55);  // ignored
  rig.gc(6, 0x05);
  rig.gc(5, 0x01);
  rig.poke(0x63, 0);  // write mode 1 shows the latch still holds offset 60h
  EXPECT_EQ(rig.planes(0x63), 0x11111111u);
  EXPECT_EQ(rig.planes(0x62), 0u);
}

TEST(EgaMemory, OffsetWrapsAt64K) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  rig.ega.vram_write(0x10005, 0x77);
  EXPECT_EQ(rig.planes(5), 0x77777777u);
}

}  // namespace
}  // namespace zolta::host
