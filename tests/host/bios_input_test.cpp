// BIOS keyboard translation and buffer, INT 16h, and the INT 33h mouse driver.
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

// Each byte goes in AL to its own INT 09h call, so a prefix such as 0xE0 or a held Shift has to be
// remembered by the Bios between calls.
void press(ServiceRig& rig, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) {
    rig.cpu.regs.ax = b;
    rig.bios.handle(rig.cpu, 0x09);
  }
}

// Reads with removal until a negative result reports an empty buffer. Word 0 counts as a key,
// which is why the test is >= 0.
std::vector<int> drain(Bios& bios) {
  std::vector<int> words;
  for (int w; (w = bios.read_key(true)) >= 0;) words.push_back(w);
  return words;
}

TEST(BiosKeyboard, TranslatesScanCodes) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::vector<int> words;
  };
  // A word holds the scan code in its high byte and the character in its low byte, 0 where there
  // is none: 0x1E61 is scan code 0x1E with 'a'. Break codes, the make code plus 0x80, add no word.
  const Case cases[] = {
      {{0x1E, 0x9E}, {0x1E61}},                    // a
      {{0x2A, 0x1E, 0x9E, 0xAA, 0x1E}, {0x1E41, 0x1E61}},  // Shift+A, then a
      {{0x3A, 0xBA, 0x1E, 0x2A, 0x1E}, {0x1E41, 0x1E61}},  // Caps Lock: A; with Shift: a
      {{0x1D, 0x1E, 0x03, 0x9D}, {0x1E01, 0x0300}},  // Ctrl+A, Ctrl+2
      {{0x38, 0x1E, 0xB8}, {0x1E00}},               // Alt+A
      {{0xE0, 0x2A, 0x1E}, {0x1E61}},               // a fake shift changes nothing
      {{0xE0, 0x48, 0xE0, 0xC8}, {0x4800}},         // grey arrow up
      {{0xE0, 0x1C, 0xE0, 0x35}, {0x1C0D, 0x352F}},  // keypad Enter and slash
      {{0x4A, 0x4E, 0x3B, 0x01, 0x39}, {0x4A2D, 0x4E2B, 0x3B00, 0x011B, 0x3920}},
  };
  for (const Case& c : cases) {
    ServiceRig rig;
    for (uint8_t b : c.bytes) press(rig, {b});
    EXPECT_EQ(drain(rig.bios), c.words) << "first byte " << int(c.bytes[0]);
  }
}

TEST(BiosKeyboard, ShiftFlagsFollowMakeAndBreak) {
  ServiceRig rig;
  press(rig, {0x36, 0x1D, 0x45});
  // Right Shift is bit 0, Ctrl bit 2 and Num Lock bit 5, together 0x25.
  EXPECT_EQ(hle::peek8(rig.memory, 0x417), 0x01 | 0x04 | 0x20);
  press(rig, {0xB6, 0x9D, 0xC5});  // releases; Num Lock stays toggled
  EXPECT_EQ(hle::peek8(rig.memory, 0x417), 0x20);
  rig.bios_call(0x16, 0x0200);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0x20);
}

TEST(BiosKeyboard, BufferHoldsFifteenKeys) {
  ServiceRig rig;
  // One press more than fits: the extra key is dropped and the others stay readable.
  for (int i = 0; i < 16; ++i) press(rig, {0x10});
  EXPECT_EQ(drain(rig.bios).size(), 15u);
  // The buffer wraps around its end.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(rig.bios.push_key(static_cast<uint16_t>(i)));
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    EXPECT_EQ(drain(rig.bios), expected);
  }
}

TEST(BiosKeyboard, Int16WaitsInTheGuestPeeksAndStores) {
  ServiceRig rig;
  rig.cpu.regs.bx = 0x1111;
  // A blocking read can't wait inside the handler. It moves the saved IP back by 2, the length of
  // the INT instruction, and leaves AX alone so that the repeated call asks for the same function.
  rig.bios_call(0x16, 0x0000);  // empty: run the INT again
  EXPECT_EQ(rig.cpu.regs.ax, 0x0000);
  EXPECT_EQ(rig.saved_ip(), ServiceRig::kCallerIp - 2);

  rig.frame();
  // Function 01h only peeks: the zero flag reports an empty buffer, and the call returns without
  // waiting.
  rig.bios_call(0x16, 0x0100);
  EXPECT_TRUE(rig.zero());
  EXPECT_EQ(rig.cpu.regs.ax, 0x0100);

  rig.cpu.regs.cx = 0x2C7A;
  // Function 05h stores CX as a key, and AL 0 reports success.
  rig.bios_call(0x16, 0x0500);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0);
  // The peek must leave the key in place, since the read after it expects the same word.
  rig.bios_call(0x16, 0x1100);
  EXPECT_FALSE(rig.zero());
  EXPECT_EQ(rig.cpu.regs.ax, 0x2C7A);
  rig.bios_call(0x16, 0x1000);
  EXPECT_EQ(rig.cpu.regs.ax, 0x2C7A);
  EXPECT_EQ(rig.saved_ip(), ServiceRig::kCallerIp);
  EXPECT_EQ(rig.bios.read_key(false), -1);
}

TEST(BiosMouse, ResetShowMotionButtonsAndRanges) {
  ServiceRig rig;
  rig.bios_call(0x33, 0x0000);
  EXPECT_EQ(rig.cpu.regs.ax, 0xFFFF);
  EXPECT_EQ(rig.cpu.regs.bx, 2);
  rig.bios_call(0x33, 0x0001);
  rig.bios_call(0x33, 0x0001);
  // A second show doesn't lift the level above 0, and the message is logged just once.
  EXPECT_EQ(rig.bios.mouse.cursor_level, 0);
  EXPECT_EQ(rig.logs, std::vector<std::string>{"mouse cursor shown (driver cursor is not drawn yet)"});

  // One count moves x by a whole pixel but y by half. The half is kept, so y stays at 100 after
  // the first motion and reaches 101 after the second.
  rig.bios.mouse_motion(1, 1);
  rig.bios_call(0x33, 0x0003);
  EXPECT_EQ(rig.cpu.regs.cx, 321);
  EXPECT_EQ(rig.cpu.regs.dx, 100);
  rig.bios.mouse_motion(1, 1);
  rig.bios_call(0x33, 0x0003);
  EXPECT_EQ(rig.cpu.regs.cx, 322);
  EXPECT_EQ(rig.cpu.regs.dx, 101);
  // Function 0Bh gives the raw counts, 2 and 2, though y moved by only one pixel.
  rig.bios_call(0x33, 0x000B);
  EXPECT_EQ(rig.cpu.regs.cx, 2);
  EXPECT_EQ(rig.cpu.regs.dx, 2);

  // The button goes down at x 322 and up at 242. Functions 05h and 06h must report those places,
  // not where the pointer is now. BX carries the button number in and the count out, so it is set
  // again before each call.
  rig.bios.mouse_buttons(1);
  rig.bios.mouse_motion(-80, 0);
  rig.bios.mouse_buttons(0);
  rig.cpu.regs.bx = 0;
  rig.bios_call(0x33, 0x0005);
  EXPECT_EQ(rig.cpu.regs.bx, 1);
  EXPECT_EQ(rig.cpu.regs.cx, 322);
  rig.cpu.regs.bx = 0;
  rig.bios_call(0x33, 0x0006);
  EXPECT_EQ(rig.cpu.regs.bx, 1);
  EXPECT_EQ(rig.cpu.regs.cx, 242);
  rig.cpu.regs.bx = 0;
  rig.bios_call(0x33, 0x0005);
  EXPECT_EQ(rig.cpu.regs.bx, 0);  // the count was reset by the read

  // The limits come in reverse order and must be swapped.
  rig.cpu.regs.cx = 300;
  rig.cpu.regs.dx = 100;
  rig.bios_call(0x33, 0x0007);  // x in 100..300
  rig.bios.mouse_motion(1000, 0);
  rig.bios_call(0x33, 0x0003);
  EXPECT_EQ(rig.cpu.regs.cx, 300);
  // The position is taken as signed: -5 clamps to the lower limit 100, where 65531 would clamp to
  // 300.
  rig.cpu.regs.cx = static_cast<uint16_t>(-5);
  rig.cpu.regs.dx = 50;
  rig.bios_call(0x33, 0x0004);
  rig.bios_call(0x33, 0x0003);
  EXPECT_EQ(rig.cpu.regs.cx, 100);
  EXPECT_EQ(rig.cpu.regs.dx, 50);

  ServiceRig without({}, {.mouse = false, .joystick = false});
  without.bios_call(0x33, 0x0000);
  EXPECT_EQ(without.cpu.regs.ax, 0);
}

}  // namespace
}  // namespace zolta::host::testing
