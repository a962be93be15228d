// INT 21h: console input and output, date and time, vectors, program end and
// the answers to the small queries.
#include <gtest/gtest.h>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

TEST(DosConsole, ExtendedKeysTakeTwoReads) {
  ServiceRig rig;
  // An extended key has character 0 in the low byte and its scan code, 0x48, in the high byte. The
  // first read returns the 0 and the second the scan code.
  rig.bios.push_key(0x4800);
  rig.bios.push_key(0x1E61);
  rig.int21(0x0700);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0x00);
  EXPECT_FALSE(rig.zero());
  rig.int21(0x0B00);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0xFF);  // the scan code still waits
  rig.int21(0x0700);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0x48);
  rig.int21(0x0100);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 'a');
  EXPECT_EQ(rig.console, "a");  // AH=01h echoes

  rig.int21(0x0B00);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0x00);
  // DL = FFh turns AH=06h into a read that never waits; the zero flag reports that no key was
  // there.
  rig.cpu.regs.dx = 0x00FF;
  rig.int21(0x0600);
  EXPECT_TRUE(rig.zero());
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 0);
  rig.int21(0x0800);  // waits: the guest runs its INT 21h again
  // INT 21h is two bytes long, so moving the stacked return address back by 2 makes the guest
  // issue the call again.
  EXPECT_EQ(rig.saved_ip(), ServiceRig::kCallerIp - 2);

  // Renews the stacked return address, which the waiting read moved back, so that the next wait is
  // again measured from kCallerIp.
  rig.frame();
  rig.bios.push_key(0x1E61);
  rig.int21(0x0C08);  // flush, then read: nothing left, so it waits
  EXPECT_EQ(rig.saved_ip(), ServiceRig::kCallerIp - 2);
  // AH now holds the read function alone. If the repeated call were still 0Ch, it would flush the
  // key it was waiting for.
  EXPECT_EQ(rig.cpu.regs.ax >> 8, 0x08);
}

TEST(DosConsole, OutputCharactersAndDollarStrings) {
  ServiceRig rig;
  rig.cpu.regs.dx = 'x';
  rig.int21(0x0200);
  // Any DL but FFh makes AH=06h write the character.
  rig.cpu.regs.dx = 'y';
  rig.int21(0x0600);
  rig.cpu.regs.ds = 0x5000;
  rig.cpu.regs.dx = 0xFFFE;  // the string wraps within the segment
  // A and B fill offsets FFFEh and FFFFh, the dollar sign lands at 0 and C at 1. C must not be
  // printed.
  const uint8_t text[] = {0x41, 0x42, 0x24, 0x43};
  for (int i = 0; i < 4; ++i) rig.memory.write8(hle::linear(0x5000, static_cast<uint16_t>(0xFFFE + i)), text[i]);
  rig.int21(0x0900);
  EXPECT_EQ(rig.console, "xyAB");

  ServiceRig no_dollar;  // a segment without '$' ends after one turn
  no_dollar.cpu.regs.ds = 0x5000;
  no_dollar.int21(0x0900);
  EXPECT_EQ(no_dollar.console.size(), 0x10000u);
}

TEST(DosServices, DateTimeAndWeekday) {
  ServiceRig rig;
  rig.int21(0x2A00);  // no clock: 1989-10-23 12:00:00.00, a Monday
  EXPECT_EQ(rig.cpu.regs.cx, 1989);
  // Month 10 in the high byte, day 23 in the low byte.
  EXPECT_EQ(rig.cpu.regs.dx, 0x0A17);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 1);
  // A leap day in a century year divisible by 400; the weekday rule has to accept it.
  rig.dos.clock = [] { return RealTime{2000, 2, 29, 23, 59, 58, 99}; };
  rig.int21(0x2C00);
  EXPECT_EQ(rig.cpu.regs.cx, (23 << 8) | 59);
  EXPECT_EQ(rig.cpu.regs.dx, (58 << 8) | 99);
  rig.int21(0x2A00);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 2);  // a Tuesday
  EXPECT_EQ(weekday(2026, 1, 1), 4);
  // 1900 was no leap year. Counting a 29 February would give 5 instead of 4.
  EXPECT_EQ(weekday(1900, 3, 1), 4);
}

TEST(DosServices, VectorsDtaAndQueries) {
  ServiceRig rig;
  rig.cpu.regs.ds = 0x1234;
  rig.cpu.regs.dx = 0x5678;
  rig.int21(0x251C);
  rig.int21(0x351C);
  EXPECT_EQ(rig.cpu.regs.es, 0x1234);
  EXPECT_EQ(rig.cpu.regs.bx, 0x5678);
  // DS:DX still holds 1234:5678, so the transfer area gets the same pointer as the vector.
  rig.int21(0x1A00);
  rig.int21(0x2F00);
  EXPECT_EQ(rig.cpu.regs.es, 0x1234);
  EXPECT_EQ(rig.cpu.regs.bx, 0x5678);

  rig.int21(0x3000);
  EXPECT_EQ(rig.cpu.regs.ax, 0x0005);
  rig.int21(0x1900);
  // Drive C: is 2 here, counted from 0, but 3 in the AX=3305h answer below, counted from 1.
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 2);
  rig.int21(0x0E00);
  EXPECT_EQ(rig.cpu.regs.ax & 0xFF, 5);
  rig.int21(0x3305);
  EXPECT_EQ(rig.cpu.regs.dx & 0xFF, 3);
  rig.cpu.regs.bx = 2;
  rig.int21(0x4400);
  // Bit 7 marks a character device. It is clear in the answer for handle 7, which is described as
  // a file on drive 2, C:.
  EXPECT_EQ(rig.cpu.regs.dx, 0x80D3);
  rig.cpu.regs.bx = 7;
  rig.int21(0x4400);
  EXPECT_EQ(rig.cpu.regs.dx, 0x0002);
  rig.int21(0x4408);
  EXPECT_EQ(rig.cpu.regs.ax, 1);
  rig.cpu.regs.si = 0x10;
  // The X makes the check meaningful: only a call that writes an empty path, the root directory,
  // turns it into 0.
  rig.memory.write8(hle::linear(0x1234, 0x10), 'X');
  rig.int21(0x4700);
  EXPECT_EQ(rig.memory.data[hle::linear(0x1234, 0x10)], 0);
  rig.cpu.regs.bx = 0x2000;
  rig.int21(0x5000);
  rig.int21(0x6200);
  EXPECT_EQ(rig.cpu.regs.bx, 0x2000);
}

TEST(DosServices, ProgramEndAndUnknownFunctions) {
  ServiceRig rig;
  rig.int21(0x4C03);
  EXPECT_TRUE(rig.dos.exited);
  EXPECT_TRUE(rig.cpu.stop);
  rig.int21(0x4D00);
  // The exit code is in AL, and AH = 0 means a normal end. INT 20h below carries no code, so it
  // replaces the 3 with 0.
  EXPECT_EQ(rig.cpu.regs.ax, 3);
  rig.dos.int20(rig.cpu);
  EXPECT_EQ(rig.dos.exit_code, 0u);

  rig.frame();
  rig.int21(0x4B00);
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kInvalidFunction);
  // The repeated call adds no second log line: three calls leave two messages. The log prints AH
  // in decimal, 4Bh as 75 and 57h as 87.
  rig.int21(0x4B00);
  rig.int21(0x5700);
  EXPECT_EQ(rig.logs, (std::vector<std::string>{"unhandled INT 21h AH=75", "unhandled INT 21h AH=87"}));
}

}  // namespace
}  // namespace zolta::host::testing
