// BIOS install, timer tick, time, video, equipment answers and the fatal vectors.
#include <gtest/gtest.h>

#include "host/bios_guest.h"
#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

using hle::peek16;
using hle::peek32;
using hle::peek8;

// Checks the emulated BIOS through a ServiceRig: a test calls an interrupt with a chosen AX, then
// reads the registers, the carry flag and the BIOS data area in guest memory. Registers last from
// one call to the next, so CX and DX written beforehand act as arguments. The helper reads one
// four-byte entry of the interrupt vector table, segment in the high half: F0000108h means
// F000:0108.
uint32_t vector_of(const Memory& m, uint8_t v) { return peek32(m, v * 4u); }

TEST(BiosInstall, RomVectorsAndDataArea) {
  ServiceRig rig;
  Memory& m = rig.memory;
  // CFh is IRET. Vector 1Ch points here, so an unhooked user tick returns at once.
  EXPECT_EQ(peek8(m, 0xF0100), 0xCF);
  m.write8(0xF0100, 0x90);  // the ROM is read-only from now on
  EXPECT_EQ(peek8(m, 0xF0100), 0xCF);
  EXPECT_EQ(peek8(m, 0xFFFFE), 0xFC);
  // The date is eight characters with no terminator checked, hence the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m.data[0xFFFF5]), 8), "01/10/88");

  EXPECT_EQ(vector_of(m, 0x08), 0xF0000108u);
  EXPECT_EQ(vector_of(m, 0x09), 0xF0000115u);
  EXPECT_EQ(vector_of(m, 0x0B), 0xF0000101u);
  EXPECT_EQ(vector_of(m, 0x1C), 0xF0000100u);
  EXPECT_EQ(vector_of(m, 0x24), 0xF000015Du);
  // Escape stubs in ROM order: 00h first, 21h the 13th, 33h the last.
  EXPECT_EQ(vector_of(m, 0x00), 0xF0000121u);
  // Stubs are four bytes apart: 21h starts at 0121h + 48 = 0151h and 33h at 0159h. The last one
  // ends right before the 24h handler at 015Dh.
  EXPECT_EQ(vector_of(m, 0x21), 0xF0000121u + 4 * 12);
  EXPECT_EQ(vector_of(m, 0x33), 0xF0000121u + 4 * 14);
  const uint32_t stub21 = 0xF0121 + 4 * 12;
  // A stub is the escape opcode 0F FF, the interrupt number handed to the host callback, then
  // IRET.
  EXPECT_EQ(peek8(m, stub21), 0x0F);
  EXPECT_EQ(peek8(m, stub21 + 1), 0xFF);
  EXPECT_EQ(peek8(m, stub21 + 2), 0x21);
  EXPECT_EQ(peek8(m, stub21 + 3), 0xCF);

  EXPECT_EQ(peek16(m, 0x410), 0x0001);
  // Base memory in KiB: 0280h is 640.
  EXPECT_EQ(peek16(m, 0x413), 0x0280);
  EXPECT_EQ(peek16(m, 0x41A), 0x001E);
  EXPECT_EQ(peek16(m, 0x482), 0x003E);
  EXPECT_EQ(peek16(m, 0x463), 0x03D4);
  EXPECT_EQ(peek8(m, 0x449), 0x03);

  ServiceRig with_stick({}, {.mouse = true, .joystick = true});
  // Bit 12 of the equipment word reports the game port, so 0001h becomes 1001h.
  EXPECT_EQ(peek16(with_stick.memory, 0x410), 0x1001);
}

TEST(BiosTimer, TickCountWrapsAtMidnightAndInt1AReportsIt) {
  ServiceRig rig;
  // Two ticks short of the wrap: the first reaches the last valid count, the second returns it to
  // 0 and sets the midnight flag at 470h.
  hle::poke32(rig.memory, 0x46C, Bios::kTicksPerDay - 2);
  rig.bios_call(0x08, 0);
  EXPECT_EQ(peek32(rig.memory, 0x46C), Bios::kTicksPerDay - 1);
  EXPECT_EQ(peek8(rig.memory, 0x470), 0);
  rig.bios_call(0x08, 0);
  EXPECT_EQ(peek32(rig.memory, 0x46C), 0u);
  EXPECT_EQ(peek8(rig.memory, 0x470), 1);

  // Reading the count hands over the midnight flag in AL and clears it, so one midnight is
  // reported once.
  rig.bios_call(0x1A, 0x0000);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 1);
  EXPECT_EQ(rig.cpu.regs.cx, 0);
  EXPECT_EQ(rig.cpu.regs.dx, 0);
  EXPECT_EQ(peek8(rig.memory, 0x470), 0);

  // CX is the high word and DX the low word of the new count.
  rig.cpu.regs.cx = 0x0012;
  rig.cpu.regs.dx = 0x3456;
  rig.bios_call(0x1A, 0x0100);
  EXPECT_EQ(peek32(rig.memory, 0x46C), 0x00123456u);
}

TEST(BiosTime, CalendarInBcd) {
  ServiceRig rig;
  rig.bios.clock = [] { return RealTime{1989, 10, 23, 12, 34, 56, 78}; };
  rig.frame(0x0203);  // carry set on entry
  rig.bios_call(0x1A, 0x0400);
  EXPECT_EQ(rig.cpu.regs.cx, 0x1989);
  EXPECT_EQ(rig.cpu.regs.dx, 0x1023);
  EXPECT_FALSE(rig.carry());
  // Hour and minute come back in CX and the second in DH, as BCD digits: 12:34 reads 1234h.
  rig.bios_call(0x1A, 0x0200);
  EXPECT_EQ(rig.cpu.regs.cx, 0x1234);
  EXPECT_EQ(rig.cpu.regs.dx, 0x5600);
}

TEST(BiosServices, EquipmentDiskSerialAndExtendedMemory) {
  ServiceRig rig;
  rig.bios_call(0x11, 0);
  EXPECT_EQ(rig.cpu.regs.ax, 0x0001);
  rig.bios_call(0x12, 0);
  EXPECT_EQ(rig.cpu.regs.ax, 0x0280);
  rig.bios_call(0x13, 0x0000);
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 0);
  EXPECT_FALSE(rig.carry());
  // Only the reset above succeeds; a sector read fails with AH=1 and carry set.
  rig.bios_call(0x13, 0x0201);
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 1);
  EXPECT_TRUE(rig.carry());
  rig.bios_call(0x14, 0x0300);
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 0x80);
  rig.bios_call(0x15, 0x8800);
  EXPECT_EQ(rig.cpu.regs.ax, 0);
  EXPECT_FALSE(rig.carry());
  rig.bios_call(0x15, 0xC000);
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 0x86);
  EXPECT_TRUE(rig.carry());
  rig.bios_call(0x17, 0x0200);
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 0x08);
}

TEST(BiosServices, DivideErrorAndInvalidOpcodeAreFatalWithTheFaultingAddress) {
  ServiceRig rig;
  rig.bios_call(0x00, 0);
  rig.bios_call(0x06, 0);
  // Stops the test here if an entry is absent, because the next lines index the vector.
  ASSERT_EQ(rig.fatals.size(), 2u);
  EXPECT_EQ(rig.fatals[0], "divide error at 4009:0123");
  EXPECT_EQ(rig.fatals[1], "invalid opcode at 4009:0123");

  rig.bios.on_fatal = nullptr;  // without a sink the fault is ignored
  rig.bios_call(0x00, 0);
}

TEST(BiosServices, UnhandledRequestsAreLoggedOnceEach) {
  ServiceRig rig;
  const Registers before = rig.cpu.regs;
  // The repeated call must add no log line. Numbers are logged in decimal, so AH=13h appears as 19
  // and callback 42h as 66.
  rig.bios_call(0x10, 0x1300);
  rig.bios_call(0x10, 0x1300);
  rig.bios_call(0x16, 0x0300);
  rig.bios_call(0x33, 0x0010);
  rig.bios.handle(rig.cpu, 0x42);
  EXPECT_EQ(rig.logs, (std::vector<std::string>{"unhandled INT 10h AH=19", "unhandled INT 16h AH=3",
                                                "unhandled INT 33h AX=16", "unhandled BIOS callback 66"}));
  EXPECT_EQ(rig.cpu.regs.bx, before.bx);
}

TEST(BiosVideo, ModeSetPagesAndPalette) {
  ServiceRig rig;
  rig.bios_call(0x10, 0x000D);
  EXPECT_EQ(rig.ega.mode(), 0x0D);
  EXPECT_EQ(peek8(rig.memory, 0x449), 0x0D);
  EXPECT_EQ(peek16(rig.memory, 0x44A), 40);
  // A 320x200 plane takes 8000 bytes (1F40h), and the page size is rounded up to 2000h.
  EXPECT_EQ(peek16(rig.memory, 0x44C), 0x2000);

  rig.bios_call(0x10, 0x0F00);
  // AH holds the 40 columns (28h), AL the mode.
  EXPECT_EQ(rig.cpu.regs.ax, 0x280D);
  EXPECT_EQ(rig.cpu.regs.bx >> 8, 0);

  rig.bios_call(0x10, 0x0501);
  EXPECT_EQ(peek16(rig.memory, 0x44E), 0x2000);
  EXPECT_EQ(peek8(rig.memory, 0x462), 1);
  EXPECT_EQ(rig.ega.display_start(), 0x2000);  // no time source: the registers at once

  rig.cpu.regs.bx = 0x3F01;  // palette register 1 = white
  rig.bios_call(0x10, 0x1000);
  // The palette is read back through a rendered frame, which also covers the conversion to RGB.
  Ega::Frame frame;
  rig.ega.render(frame);
  EXPECT_EQ(frame.palette[1], 0xFFFFFFu);

  rig.bios_call(0x10, 0x000E);
  EXPECT_EQ(peek16(rig.memory, 0x44C), 0x4000);
  rig.bios_call(0x10, 0x0010);
  EXPECT_EQ(peek16(rig.memory, 0x44A), 80);
  // 640x350 needs 28000 bytes (6D60h) per plane, more than the 4000h of the previous mode.
  EXPECT_EQ(peek16(rig.memory, 0x44C), 0x8000);  // pages of 640x350 must not overlap
  rig.cpu.regs.bx = 0x0010;
  rig.bios_call(0x10, 0x1200);
  EXPECT_EQ(rig.cpu.regs.bx, 0x0003);
  EXPECT_EQ(rig.cpu.regs.cx, 0x0009);

  rig.cpu.regs.bx = 0x0200;
  rig.cpu.regs.dx = 0x0506;
  rig.bios_call(0x10, 0x0200);
  rig.bios_call(0x10, 0x0300);
  EXPECT_EQ(rig.cpu.regs.dx, 0x0506);
}

}  // namespace
}  // namespace zolta::host::testing
