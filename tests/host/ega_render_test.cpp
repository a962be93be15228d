#include <gtest/gtest.h>

#include <string>

#include "ega_rig.h"

namespace zolta::host {
namespace {

using testing::EgaRig;

constexpr uint32_t kStandardPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct ModeSize {
  uint8_t number;
  int width, height;
};
constexpr ModeSize kGraphicsModes[] = {{0x0D, 320, 200}, {0x0E, 640, 200}, {0x10, 640, 350}};

uint8_t pixel(const Ega::Frame& f, int x, int y) { return f.pixels[static_cast<size_t>(y * f.width + x)]; }

// Sets one pixel as drawing code does: write mode 2 under a one-bit mask.
void put_pixel(EgaRig& rig, int bytes_per_row, int x, int y, uint8_t colour, uint32_t page = 0) {
  const uint32_t offset = page + static_cast<uint32_t>(y * bytes_per_row + x / 8);
  rig.gc(5, 0x02);
  rig.gc(8, static_cast<uint8_t>(0x80 >> (x % 8)));
  rig.peek(offset);
  rig.poke(offset, colour);
  rig.gc(8, 0xFF);
  rig.gc(5, 0x00);
}

TEST(EgaRender, NewAdapterRendersNothing) {
  EgaRig rig;
  EXPECT_EQ(rig.ega.mode(), 3);
  const Ega::Frame f = rig.frame();
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.height, 0);
  EXPECT_TRUE(f.pixels.empty());
}

TEST(EgaRender, EachModeStartsBlackWithTheStandardPalette) {
  for (const ModeSize& m : kGraphicsModes) {
    EgaRig rig;
    rig.ega.set_mode(m.number, true);
    const Ega::Frame f = rig.frame();
    ASSERT_EQ(f.width, m.width);
    ASSERT_EQ(f.height, m.height);
    ASSERT_EQ(f.pixels.size(), static_cast<size_t>(m.width * m.height));
    for (uint8_t p : f.pixels) ASSERT_EQ(p, 0);
    // 200-line IRGB with brown, and 350-line rgbRGB from mode 10h's own registers.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.palette[i], kStandardPalette[i]) << int(m.number) << " colour " << i;
  }
}

TEST(EgaRender, Mode10UsesSixBitColours) {
  EgaRig rig;
  rig.ega.set_mode(0x10, true);
  rig.attr(0x01, 0x3E);  // rgbRGB 111110
  rig.attr(0x20, 0x00);
  EXPECT_EQ(rig.frame().palette[1], 0xFFFF55u);
}

// Pixels drawn through the CPU window land where the frame shows them, in each mode.
TEST(EgaRender, PixelsDrawnInEachGraphicsMode) {
  for (const ModeSize& m : kGraphicsModes) {
    EgaRig rig;
    rig.ega.set_mode(m.number, true);
    const int row = m.width / 8;
    const struct {
      int x, y;
      uint8_t colour;
    } dots[] = {{0, 0, 15}, {1, 0, 1}, {7, 0, 2}, {8, 0, 4}, {m.width - 1, 0, 8},
                {13, 1, 6}, {m.width / 2, m.height / 2, 9}, {m.width - 1, m.height - 1, 12}};
    for (const auto& d : dots) put_pixel(rig, row, d.x, d.y, d.colour);
    // A run of set/reset colour 3 over the whole of row 5.
    rig.gc(0, 0x03);
    rig.gc(1, 0x0F);
    for (int b = 0; b < row; ++b) rig.poke(static_cast<uint32_t>(5 * row + b), 0);
    rig.gc(1, 0x00);

    const Ega::Frame f = rig.frame();
    ASSERT_EQ(f.width, m.width);
    ASSERT_EQ(f.height, m.height);
    int lit = 0;
    for (uint8_t p : f.pixels) lit += p != 0;
    EXPECT_EQ(lit, 8 + m.width) << "mode " << int(m.number);
    for (const auto& d : dots) EXPECT_EQ(pixel(f, d.x, d.y), d.colour) << "mode " << int(m.number) << " at " << d.x;
    for (int x = 0; x < m.width; ++x) ASSERT_EQ(pixel(f, x, 5), 3);
  }
}

TEST(EgaRender, PagesStrideAndPlaneEnable) {
  EgaRig rig(false);  // without a clock the start registers apply at once
  rig.ega.set_mode(0x0D, true);
  put_pixel(rig, 40, 3, 2, 7, 0x2000);
  Ega::Frame f;
  rig.ega.render_page(0x2000, f);
  EXPECT_EQ(pixel(f, 3, 2), 7);
  EXPECT_EQ(pixel(rig.frame(), 3, 2), 0);
  rig.crtc(0x0C, 0x20);
  rig.crtc(0x0D, 0x00);
  EXPECT_EQ(rig.ega.display_start(), 0x2000);
  EXPECT_EQ(pixel(rig.frame(), 3, 2), 7);

  rig.attr(0x32, 0x05);  // colour plane enable: planes 0 and 2 only (bit 5 keeps the picture on)
  EXPECT_EQ(pixel(rig.frame(), 3, 2), 5);
  rig.attr(0x32, 0x0F);

  rig.crtc(0x13, 0x28);  // 80 bytes a row: byte 80 of the page now starts row 1
  f = rig.frame();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(pixel(f, 3, 1), 7);
  EXPECT_EQ(pixel(f, 3, 2), 0);
}

TEST(EgaRender, AttributeControllerPorts) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  rig.attr(0x23, 0x3F);  // palette source on: palette registers are locked
  EXPECT_EQ(rig.frame().palette[3], 0x00AAAAu);

  rig.attr(0x03, 0x7F);  // index with bit 5 clear: stored as 3Fh, picture off
  Ega::Frame f = rig.frame();
  for (uint32_t c : f.palette) EXPECT_EQ(c, 0x000000u);  // all the overscan colour
  rig.attr(0x31, 0x06);  // overscan register, picture on again
  f = rig.frame();
  EXPECT_EQ(f.palette[3], 0xFFFFFFu);
  EXPECT_EQ(f.palette[0], 0x000000u);

  // An index written, then 3DAh read: the next write is an index again.
  rig.ega.out8(0x3C0, 0x04);
  rig.ega.in8(0x3DA);
  rig.ega.out8(0x3C0, 0x05);  // index 5, palette source off
  rig.ega.out8(0x3C0, 0x01);
  rig.ega.out8(0x3C0, 0x20);
  f = rig.frame();
  EXPECT_EQ(f.palette[4], 0xAA0000u);
  EXPECT_EQ(f.palette[5], 0x0000AAu);

  rig.ega.in8(0x3DA);
  rig.ega.out8(0x3C0, 0x11);  // palette source off again: the overscan shows
  f = rig.frame();
  for (uint32_t c : f.palette) EXPECT_EQ(c, 0xAA5500u);  // attr 11h = 06h: brown
}

TEST(EgaRender, BiosPaletteCallsBypassTheLock) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  rig.ega.out8(0x3C0, 0x02);  // leaves the flip-flop expecting data and the picture off
  rig.ega.set_palette_register(2, 0xC4);
  rig.ega.set_palette_register(0x20, 0x3F);  // no such register
  Ega::Frame f = rig.frame();
  EXPECT_EQ(f.palette[2], 0xAA0000u);
  rig.ega.set_border(0x41);
  rig.ega.out8(0x3C0, 0x00);  // an index: the BIOS call reset the flip-flop
  f = rig.frame();
  for (uint32_t c : f.palette) EXPECT_EQ(c, 0x0000AAu);
}

TEST(EgaRender, ModeChangesAndClearing) {
  EgaRig rig;
  rig.ega.set_mode(0x0D, true);
  put_pixel(rig, 40, 0, 0, 9);
  rig.ega.set_mode(0x8D, true);  // bit 7: keep video memory
  EXPECT_EQ(rig.ega.mode(), 0x0D);
  EXPECT_EQ(pixel(rig.frame(), 0, 0), 9);
  rig.ega.set_mode(0x0D, false);
  EXPECT_EQ(pixel(rig.frame(), 0, 0), 9);
  rig.ega.set_mode(0x03, true);  // a text mode is only recorded
  EXPECT_EQ(rig.ega.mode(), 3);
  EXPECT_EQ(rig.frame().width, 0);
  rig.ega.set_mode(0x0D, true);
  EXPECT_EQ(pixel(rig.frame(), 0, 0), 0);
}

TEST(EgaRender, RegisterReadsAndPortOwnership) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  for (uint16_t port : {0x3C0, 0x3C5, 0x3CF, 0x3D4, 0x3D5, 0x3DA}) EXPECT_TRUE(Ega::handles(port)) << port;
  for (uint16_t port : {0x3BF, 0x3D0, 0x3D6, 0x3D9, 0x3DB, 0x3B4}) EXPECT_FALSE(Ega::handles(port)) << port;
  rig.crtc(0x0E, 0x12);
  EXPECT_EQ(rig.ega.in8(0x3D5), 0x12);
  rig.ega.out8(0x3D4, 0x10);
  EXPECT_EQ(rig.ega.in8(0x3D5), 0x00);
  rig.ega.out8(0x3D4, 0x01);
  EXPECT_EQ(rig.ega.in8(0x3D5), 0xFF);
  EXPECT_EQ(rig.ega.in8(0x3C5), 0xFF);
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x10, 0x10);  // clock select 0: switch sense 1
  rig.ega.set_mode(0x10, true);
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x10, 0x00);
}

TEST(EgaRender, CopyStateKeepsEachTimeSourceAndDiffListsChanges) {
  EgaRig live;
  EgaRig scratch;
  live.now_ns = 5'000'000;
  scratch.now_ns = 0;
  live.ega.set_mode(0x0D, true);
  put_pixel(live, 40, 10, 10, 11);
  live.crtc(0x0C, 0x20);
  scratch.ega.copy_state_from(live.ega);
  EXPECT_EQ(scratch.ega.diff_state(live.ega, 10), "");
  EXPECT_EQ(pixel(scratch.frame(), 10, 10), 11);
  // Each follows its own clock: the scratch adapter is still before the first retrace.
  EXPECT_FALSE(scratch.ega.in_vertical_retrace());
  live.now_ns = 14'400'000;  // mode 0Dh: retrace from line 225
  EXPECT_TRUE(live.ega.in_vertical_retrace());
  EXPECT_FALSE(scratch.ega.in_vertical_retrace());

  live.gc(8, 0x12);  // gc index 8, gc[8]: two differences
  live.seq(3, 0x01);  // seq index 3, seq[3]: two more
  live.ega.vram_write(0x10, 0xFF);  // under bit mask 12h: one plane word
  EXPECT_EQ(live.ega.diff_state(scratch.ega, 2), "seq_index[0]: 3 vs 0\ngc_index[0]: 8 vs 5\n... 3 more\n");
  const std::string all = live.ega.diff_state(scratch.ega, 100);
  EXPECT_NE(all.find("seq[3]: 1 vs 0\n"), std::string::npos) << all;
  EXPECT_NE(all.find("gc[8]: 12 vs FF\n"), std::string::npos) << all;
  EXPECT_NE(all.find("vram(planes 3210)[10]: 12121212 vs 0\n"), std::string::npos) << all;
}

}  // namespace
}  // namespace zolta::host
