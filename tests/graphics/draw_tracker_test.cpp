// The draw tracker's shadow operations called directly, the routine readers over guest
// memory laid out by the test, and the per-frame overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/draw_tracker.h"
#include "host/machine.h"

namespace zolta::graphics {
namespace {

using Rect = DrawTracker::Rect;

// Calls the tracker's methods directly, with registers and memory set by hand and no guest code
// running. The machine is declared before the tracker because the tracker is built on it and must
// be destroyed first. The log callback holds a pointer to the rig, so a rig has to stay where it
// was made.
struct TrackerRig {
  std::unique_ptr<host::Machine> machine = std::make_unique<host::Machine>(host::MachineConfig{});
  DrawTracker tracker{*machine};
  std::vector<std::string> log;

  TrackerRig() {
    tracker.draw_log = [this](const std::string& line) { log.push_back(line); };
  }
  // The shadow has eight tags for each page byte, and pixel 0 is the byte's highest bit.
  uint8_t tag(size_t byte, size_t pixel) const { return tracker.tags[byte * 8 + pixel]; }
  void poke8(uint32_t linear, uint8_t v) { machine->memory.data[linear] = v; }
  void poke16(uint32_t linear, uint16_t v) {
    poke8(linear, static_cast<uint8_t>(v));
    poke8(linear + 1, static_cast<uint8_t>(v >> 8));
  }
  // The loop runs one step past the text to write the zero that ends the string.
  void poke_text(uint32_t linear, const std::string& text) {
    for (size_t i = 0; i <= text.size(); ++i) poke8(linear + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
  }
  host::Registers& regs() { return machine->cpu.regs; }
};

TEST(DrawTracker, WatchAddressesAreTheCodeSegmentsOffsets) {
  const uint32_t offsets[] = {0x88EB, 0xF3E1, 0x5D55, 0x858F, 0x8666, 0,      0x8820, 0x88AF, 0x886E, 0xCD22,
                              0xC9A5, 0x884B, 0xF318, 0xE600, 0x7FE7, 0x8285, 0x82B1, 0x8F00, 0x8F25};
  for (int i = 0; i < DrawTracker::kWatchCount; ++i) {
    // A linear address is the segment times 16 plus the offset, and segment 4009h gives the
    // 0x40090. Index 5 lies in another segment, so its 0 in the table is not used.
    const uint32_t expected = i == 5 ? 0x51E9u * 16 + 6 : 0x40090u + offsets[i];
    EXPECT_EQ(DrawTracker::kWatchAddresses[i], expected) << "watch " << i + 1;
  }
  EXPECT_EQ(DrawTracker::page_offset(0xA000, 0x1234), 0x1234);
  // A8000h + 7FFFh is AFFFFh, the last byte of the 64 KB page. One byte more, or 9FFF:000F just
  // below A0000h, is outside.
  EXPECT_EQ(DrawTracker::page_offset(0xA800, 0x7FFF), 0xFFFF);
  EXPECT_EQ(DrawTracker::page_offset(0xA800, 0x8000), DrawTracker::kOutside);
  EXPECT_EQ(DrawTracker::page_offset(0x9FFF, 0x000F), DrawTracker::kOutside);
  EXPECT_EQ(DrawTracker::page_offset(0xB000, 0), DrawTracker::kOutside);
}

TEST(DrawTracker, StartsEmpty) {
  TrackerRig rig;
  EXPECT_EQ(rig.tracker.watch_ids.size(), 19u);
  EXPECT_FALSE(rig.tracker.drawn);
  EXPECT_EQ(rig.tracker.transition_page, DrawTracker::kOutside);
  // 0x80000 tags are eight for each of the 0x10000 page bytes. 0xFF means no tag, while an
  // unmarked byte is 0.
  EXPECT_EQ(rig.tracker.tags, std::vector<uint8_t>(0x80000, 0xFF));
  EXPECT_EQ(rig.tracker.marks, std::vector<uint8_t>(0x10000, 0));
}

// Tags follow the glyph's set bits, but marks cover each of its rows, blank ones included: row 1
// is empty here and still gets 0x92. A mark is 0x91 plus the row for 10-row glyphs and 0x61 plus
// the row for 7-row ones.
TEST(DrawTracker, GlyphTagsItsBitsAndMarksItsRows) {
  TrackerRig rig;
  uint8_t rows[10] = {0x81, 0x00};
  rig.tracker.glyph(0x100, 80, rows, 10, 12);
  EXPECT_TRUE(rig.tracker.drawn);
  EXPECT_EQ(rig.tag(0x100, 0), 12);
  EXPECT_EQ(rig.tag(0x100, 7), 12);
  EXPECT_EQ(rig.tag(0x100, 1), 0xFF);
  EXPECT_EQ(rig.tracker.marks[0x100], 0x91);
  EXPECT_EQ(rig.tracker.marks[0x150], 0x92);
  EXPECT_EQ(rig.tracker.marks[0x100 + 9 * 80], 0x9A);
  // A 7-row glyph wraps at the page's end.
  rig.tracker.glyph(0xFFD8, 40, rows, 7, 3);
  // Row 1 would start at 0xFFD8 + 40 = 0x10000, which comes round to byte 0.
  EXPECT_EQ(rig.tracker.marks[0xFFD8], 0x61);
  EXPECT_EQ(rig.tracker.marks[0x0000], 0x62);
  // Outside the page nothing happens.
  TrackerRig outside;
  // Only later rows wrap; a start that is itself beyond the page is refused.
  outside.tracker.glyph(0x10000, 80, rows, 10, 12);
  EXPECT_FALSE(outside.tracker.drawn);
}

TEST(DrawTracker, FillClearAndXor) {
  TrackerRig rig;
  // An area is its start, bytes per row, rows and row step, so this one covers 0x200, 0x201, 0x250
  // and 0x251. Only the low four bits of the colour count: 0x1C becomes 12.
  rig.tracker.fill({0x200, 2, 2, 80}, 0x1C);
  EXPECT_TRUE(rig.tracker.drawn);
  for (size_t byte : {0x200u, 0x201u, 0x250u, 0x251u}) EXPECT_EQ(rig.tag(byte, 3), 12) << byte;
  EXPECT_EQ(rig.tag(0x202, 0), 0xFF);
  rig.tracker.clear({0x200, 2, 2, 80}, "unpack");
  EXPECT_EQ(rig.tag(0x251, 7), 0xFF);
  // Clearing removes tags but does not take back that something was drawn.
  EXPECT_TRUE(rig.tracker.drawn);
  EXPECT_EQ(rig.log.back(), "unpack 512 2x2");

  rig.tracker.tags[0x300 * 8 + 0] = 3;
  rig.tracker.tags[0x300 * 8 + 1] = 0xFE;
  // Only colour tags are changed, 3 ^ 15 = 12. 0xFE and 0xFF are not colours and must come through
  // as they are.
  rig.tracker.xor_colour({0x300, 1, 1, 80}, 15);
  EXPECT_EQ(rig.tag(0x300, 0), 12);
  EXPECT_EQ(rig.tag(0x300, 1), 0xFE);
  EXPECT_EQ(rig.tag(0x300, 2), 0xFF);
}

TEST(DrawTracker, CopyGathersBeforeWriting) {
  TrackerRig rig;
  for (int r = 0; r < 3; ++r) {
    rig.tracker.tags[static_cast<size_t>(0x400 + 80 * r) * 8] = static_cast<uint8_t>(r + 1);
    rig.tracker.marks[static_cast<size_t>(0x400 + 80 * r)] = static_cast<uint8_t>(0x91 + r);
  }
  // Source rows 0x400, 0x450 and 0x4A0 overlap target rows 0x450, 0x4A0 and 0x4F0. Copying row by
  // row would overwrite row 1 before it was read and spread the value 1 downwards, so the whole
  // source is read first.
  rig.tracker.copy({0x400, 1, 3, 80}, {0x450, 1, 3, 80}, true);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(rig.tag(static_cast<size_t>(0x450 + 80 * r), 0), r + 1);
    EXPECT_EQ(rig.tracker.marks[static_cast<size_t>(0x450 + 80 * r)], 0x91 + r);
  }
  EXPECT_EQ(rig.log.back(), "copy 1024 -> 1104 1x3");
  // The tags were planted directly, and a copy alone does not count as drawing.
  EXPECT_FALSE(rig.tracker.drawn);
}

TEST(DrawTracker, AreasBeyondThePageAreCutToOnePass) {
  TrackerRig rig;
  rig.tracker.tags[0x10 * 8] = 7;
  // A damaged row count: 65535 rows of 255 bytes (the game's own BP gone wrong).
  rig.tracker.copy({0x10, 255, 65535, 80}, {0x8010, 255, 65535, 80}, false);
  EXPECT_EQ(rig.tag(0x8010, 0), 7);
  rig.tracker.fill({0, 255, 65535, 40}, 4);
  EXPECT_EQ(rig.tag(0xFFFF, 7), 4);
  // Row 0 covers 0 to 0xFFFE and row 1 starts at 0xFFFF, so the last byte is reached only from the
  // second row. Without the cut the area would be over four billion bytes.
  rig.tracker.clear({0, 65535, 65535, 65535}, "fillF318");
  EXPECT_EQ(rig.tag(0xFFFF, 7), 0xFF);
}

// Both readers take the string from DS:SI, the position from DI and the colour from the high byte
// of AX. They differ in where the page segment comes from: a word in memory for the 8x10 text, DX
// for the 8x7 text.
TEST(DrawTracker, TextsReadTheirStringsAndFonts) {
  TrackerRig rig;
  auto& r = rig.regs();
  // 8x10 text: "A " at A000:0010 in colour 12; glyph rows of 'A' are 0x80 >> row.
  for (int k = 0; k < 10; ++k) rig.poke8(0x3187E + (0x41 - 0x20) * 10 + k, static_cast<uint8_t>(0x80 >> (k % 8)));
  rig.poke16(0x48E3B, 0xA000);
  r.ds = 0x2000;
  r.si = 0x0100;
  rig.poke_text(0x20100, "A ");
  r.di = 0x0010;
  r.ax = 0x0C00;
  rig.tracker.text_88eb(rig.machine->cpu);
  EXPECT_EQ(rig.tag(0x10, 0), 12);
  // Row 1 of the glyph is 0x40, so its tag is at pixel 1, one 80-byte row further down.
  EXPECT_EQ(rig.tag(0x10 + 80, 1), 12);
  EXPECT_EQ(rig.tracker.marks[0x11], 0x91);  // the space: marks without tags
  EXPECT_EQ(rig.tag(0x11, 0), 0xFF);
  EXPECT_EQ(rig.log.back(), "text88EB page A000 di 0010 colour 12: A ");

  // 8x7 text: lower case folds to the upper-case glyph.
  for (int k = 0; k < 7; ++k) rig.poke8(0x337AE + 0x48 * 7 + k, 0x01);
  rig.poke_text(0x20100, "h");
  r.dx = 0xA000;
  r.di = 0x0020;
  r.ax = 0x0500;
  rig.tracker.text_5d55(rig.machine->cpu);
  // 'h' is 68h and folds to 48h, the glyph filled above. Rows are 40 bytes apart here, and the
  // font byte 0x01 sets only pixel 7.
  EXPECT_EQ(rig.tag(0x20 + 40 * 6, 7), 5);
  EXPECT_EQ(rig.tracker.marks[0x20 + 40 * 6], 0x67);
  EXPECT_EQ(rig.log.back(), "text5D55 page A000 di 0020 colour 5: h");

  // Outside the page: nothing changes, the string is still logged.
  TrackerRig outside;
  outside.regs().ds = 0x2000;
  outside.regs().si = 0x0100;
  outside.poke_text(0x20100, "X");
  outside.regs().dx = 0xB800;
  outside.tracker.text_5d55(outside.machine->cpu);
  EXPECT_FALSE(outside.tracker.drawn);
  EXPECT_EQ(outside.tracker.marks, std::vector<uint8_t>(0x10000, 0));
  ASSERT_EQ(outside.log.size(), 1u);
  EXPECT_EQ(outside.log[0], "text5D55 page B800 di 0000 colour 0: X");
}

TEST(DrawTracker, PatternedTextUsesItsRowTableAndPattern) {
  TrackerRig rig;
  auto& r = rig.regs();
  r.ds = 0x2000;
  r.si = 0x0100;
  // This string starts with its length and has no closing zero.
  rig.poke8(0x20100, 2);
  rig.poke8(0x20101, 'Z');
  rig.poke8(0x20102, 0x05);  // below 20h: nothing drawn, the cell still advances
  rig.poke8(0x20000 + 0x7763, 80);
  // The font rows are all set, so the tags that result show the pattern itself.
  for (int k = 0; k < 10; ++k) rig.poke8(0x3173E + 'Z' * 10 + k, 0xFF);
  rig.poke16(0x4E68E, 0xF00F);
  rig.poke16(0x48E39, 0xA000);
  // BX picks the word in the row table, here entry 3. Its 0x0A00 is halved to 0x0500 and CX adds 4
  // bytes, which gives the position checked below.
  rig.poke16(0x48FDA + 2 * 3, 0x0A00);
  rig.poke8(0x492FA, 1);  // the 320-pixel screens halve the row start
  r.bx = 3;
  r.cx = 4;
  r.ax = 0x0900;
  rig.tracker.text_f3e1(rig.machine->cpu);
  const size_t at = 0x0500 + 4;
  EXPECT_EQ(rig.tag(at, 4), 9);       // row 0: low byte 0Fh
  EXPECT_EQ(rig.tag(at, 0), 0xFF);
  EXPECT_EQ(rig.tag(at + 80, 0), 9);  // row 1: high byte F0h
  EXPECT_EQ(rig.tag(at + 80, 4), 0xFF);
  // The skipped character leaves no marks either, unlike the space in the 8x10 text.
  EXPECT_EQ(rig.tracker.marks[at + 1], 0);
  EXPECT_EQ(rig.log.back(), "textF3E1");

  TrackerRig negative;
  negative.regs().ds = 0x2000;
  negative.regs().si = 0x0100;
  // The length is a signed byte, so 0x80 is negative: nothing is drawn and nothing is logged.
  negative.poke8(0x20100, 0x80);
  negative.poke8(0x20101, 'Z');
  negative.tracker.text_f3e1(negative.machine->cpu);
  EXPECT_FALSE(negative.tracker.drawn);
  EXPECT_TRUE(negative.log.empty());
}

TEST(DrawTracker, SpriteMaskOnlyFromItsCallSite) {
  // Lays out what the sprite routine finds on entry: the return address on top of the stack at
  // SS:SP, the mask bytes at DS:SI and the sprite's variables in memory. Clear mask bits are the
  // drawn pixels, so the zero bytes make the whole sprite solid and only the edge masks limit it.
  auto setup = [](TrackerRig& rig, uint16_t return_address, uint16_t width) {
    auto& r = rig.regs();
    r.ss = 0x3000;
    r.sp = 0x0100;
    rig.poke16(0x30100, return_address);
    r.ds = 0x2000;
    r.si = 0x0010;
    rig.poke16(0x48E3B, 0xA000);
    rig.poke16(0x48047, 0x0300);
    rig.poke8(0x48031, 2);       // first byte: pixels 2-7
    rig.poke16(0x48035, 4);      // last byte: pixels 0-4
    rig.poke16(0x4803B, 0);
    rig.poke16(0x4804B, 2);      // rows
    rig.poke16(0x48049, width);  // columns
    // Added after the two bytes of a row, this leads to the next one: 0x300 + 2 + 78 = 0x350.
    rig.poke16(0x48043, 80 - 2);
    rig.poke16(0x48041, 0);
    rig.poke16(0x48045, 0);
    for (int i = 0; i < 4; ++i) rig.poke8(0x20010 + static_cast<uint32_t>(i), 0x00);
  };
  TrackerRig elsewhere;
  setup(elsewhere, 0x1234, 2);
  elsewhere.tracker.sprite_mask(elsewhere.machine->cpu);
  EXPECT_FALSE(elsewhere.tracker.drawn);

  TrackerRig two;
  // 0x854F is the one return address tried here that makes the tracker follow the sprite.
  setup(two, 0x854F, 2);
  two.tracker.sprite_mask(two.machine->cpu);
  EXPECT_TRUE(two.tracker.drawn);
  EXPECT_EQ(two.tag(0x300, 1), 0xFF);
  EXPECT_EQ(two.tag(0x300, 2), 0xFE);
  EXPECT_EQ(two.tag(0x301, 4), 0xFE);
  EXPECT_EQ(two.tag(0x301, 5), 0xFF);
  EXPECT_EQ(two.tag(0x350, 2), 0xFE);

  TrackerRig one;
  setup(one, 0x854F, 1);
  one.tracker.sprite_mask(one.machine->cpu);
  // Pixel 7 is outside the last-byte range 0-4, so its tag shows that the last-byte mask is not
  // applied to a single column.
  EXPECT_EQ(one.tag(0x300, 7), 0xFE);  // only the first-byte mask
  EXPECT_EQ(one.tag(0x301, 0), 0xFF);
}

TEST(DrawTracker, TransitionsAndModeSets) {
  TrackerRig rig;
  auto& r = rig.regs();
  r.ax = 0xA400;
  // AX holds the segment of the page being revealed, A400h, which is offset 0x4000. Starting a
  // transition already counts as drawing.
  rig.tracker.transition_start(rig.machine->cpu);
  EXPECT_EQ(rig.tracker.transition_page, 0x4000);
  EXPECT_TRUE(rig.tracker.drawn);
  rig.tracker.tags[(0x8000 + 0x3F60) * 8] = 6;
  r.ds = 0xA800;
  r.es = 0xA400;
  r.si = 0x3F60;
  // One step copies the shadow from DS:SI to ES:SI and reveals two bytes 80 apart, 0x3F60 and
  // 0x3FB0.
  rig.tracker.transition_step(rig.machine->cpu);
  EXPECT_EQ(rig.tag(0x4000 + 0x3F60, 0), 6);
  EXPECT_EQ(rig.tracker.revealed[0x3F60], 1);
  EXPECT_EQ(rig.tracker.revealed[0x3FB0], 1);
  EXPECT_EQ(std::count(rig.tracker.revealed.begin(), rig.tracker.revealed.end(), 1), 2);
  rig.tracker.transition_end();
  EXPECT_EQ(rig.tracker.transition_page, DrawTracker::kOutside);
  // The end only forgets the page; the record of revealed bytes stays.
  EXPECT_EQ(rig.tracker.revealed[0x3F60], 1);

  rig.tracker.mode_set();
  EXPECT_FALSE(rig.tracker.drawn);
  EXPECT_EQ(rig.tag(0x4000 + 0x3F60, 0), 0xFF);
  std::vector<uint8_t> frame(640 * 200, 6), tags = {1, 2}, marks = {3};
  // After a mode set nothing counts as drawn, so the overlay refuses and must leave the caller's
  // buffers as they were.
  EXPECT_FALSE(rig.tracker.overlay(frame.data(), 640, 200, tags, marks));
  EXPECT_EQ(tags, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(marks, std::vector<uint8_t>{3});
  EXPECT_EQ(rig.log, (std::vector<std::string>{"transition start", "transition end", "mode set"}));
}

TEST(DrawTracker, OverlayKeepsColourTagsTheFrameStillShows) {
  TrackerRig rig;
  std::vector<uint8_t> frame(640 * 200, 0);
  std::vector<uint8_t> tags, marks;
  EXPECT_FALSE(rig.tracker.overlay(frame.data(), 640, 200, tags, marks));  // nothing drawn yet
  uint8_t rows[10] = {0xC0};
  // Byte 80 * 3 + 2 of the page is row 3, pixel 16 of a 640-pixel frame. 0xC0 tags pixels 16 and
  // 17, and the frame then agrees with only the first.
  rig.tracker.glyph(80 * 3 + 2, 80, rows, 10, 12);  // row 3, pixels 16 and 17
  frame[3 * 640 + 16] = 12;
  frame[3 * 640 + 17] = 4;
  EXPECT_FALSE(rig.tracker.overlay(frame.data(), 400, 200, tags, marks));
  EXPECT_FALSE(rig.tracker.overlay(nullptr, 640, 200, tags, marks));
  ASSERT_TRUE(rig.tracker.overlay(frame.data(), 640, 200, tags, marks));
  ASSERT_EQ(tags.size(), 640u * 200u);
  EXPECT_EQ(tags[3 * 640 + 16], 12);
  EXPECT_EQ(tags[3 * 640 + 17], DrawTracker::kNone);  // drawn over since
  // Marks do not depend on the frame's colours, so the mark stays where the tag was dropped.
  EXPECT_EQ(marks[3 * 640 + 17], 0x91);
  EXPECT_EQ(marks[4 * 640 + 23], 0x92);
  EXPECT_EQ(marks[3 * 640 + 24], 0);

  // While a transition reveals the page on display, unrevealed bytes keep the frame.
  rig.regs().ax = 0xA000;
  // A000h is the page the frame shows, so the overlay has to take the revealed bytes into account.
  rig.tracker.transition_start(rig.machine->cpu);
  rig.regs().ds = 0xA800;
  rig.regs().es = 0xA000;
  rig.regs().si = 0;
  rig.tracker.transition_step(rig.machine->cpu);
  ASSERT_TRUE(rig.tracker.overlay(frame.data(), 640, 200, tags, marks));
  EXPECT_EQ(tags[0], DrawTracker::kNone);       // byte 0 revealed, its shadow copied (empty)
  EXPECT_EQ(tags[1 * 640 + 0], DrawTracker::kNone);  // byte 80 revealed
  // 0xFE keeps the frame's pixel whatever its colour, so a byte not yet revealed goes on showing
  // the old screen.
  EXPECT_EQ(tags[8], 0xFE);                      // byte 1 not yet
  EXPECT_EQ(tags[199 * 640 + 639], 0xFE);
}

}  // namespace
}  // namespace zolta::graphics
