// Decoding rules the reference vectors do not reach: prefix limits, the 0F page and
// the escape opcode, faults, offset wrap-around, and the video window.
#include <vector>

#include "tests/host/cpu_rig.h"

namespace zolta::host::test {
namespace {

class DecodeTest : public CpuRig {
 protected:
  DecodeTest() {
    for (uint8_t v : {0, 5, 6, 13}) handler(v, 0x0800, static_cast<uint16_t>(v * 16));
  }
  // The vector of the fault just taken, from the handler CS:IP, or -1.
  int fault_taken() const {
    if (cpu.regs.cs != 0x0800) return -1;
    return cpu.regs.ip / 16;
  }
  uint16_t pushed_ip() const { return peek16(linear(cpu.regs.ss, cpu.regs.sp)); }
};

TEST_F(DecodeTest, NinePrefixesAreAcceptedTheTenthFaults) {
  code({0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF1, 0xF2, 0xF3, 0x26, 0x40});
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(cpu.regs.ax, 1);
  EXPECT_EQ(cpu.regs.ip, 10);

  cpu.regs.ip = 0x20;
  code({0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF1, 0xF2, 0xF3, 0x26, 0x3E, 0x40});
  EXPECT_EQ(step(), 25);
  EXPECT_EQ(fault_taken(), 13);
  EXPECT_EQ(pushed_ip(), 0x20);
  EXPECT_EQ(cpu.regs.ax, 1);
}

TEST_F(DecodeTest, InvalidOpcodesFaultWithIpAtTheFirstPrefix) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x63},             {0x64},       {0x67},
      {0x0F, 0x0B},       {0x0F, 0x00, 0xC0},  // 0F 00: no protected-mode instructions
      {0xFF, 0xF8},       // FF /7
      {0xFE, 0xD0},       // FE /2
      {0x8E, 0xC8},       // MOV CS,AX
      {0x8E, 0xE0},       // MOV Sreg 4
      {0x8C, 0xE0},       // MOV AX,Sreg 4
      {0x8D, 0xC3},       // LEA AX,BX
      {0xC4, 0xC3},       // LES AX,BX
      {0xC5, 0xC3},       // LDS AX,BX
      {0x62, 0xC3},       // BOUND AX,BX
      {0xFF, 0xD8},       // CALL far register
      {0xFF, 0xE8},       // JMP far register
      {0x8F, 0xC8},       // POP r/m with reg 1
      {0xC6, 0xC8, 0x00}, // MOV r/m8,imm with reg 1
      {0xC7, 0xC8, 0x00, 0x00},
      {0x0F, 0x01, 0xC0},  // SGDT with a register operand
      {0x0F, 0x01, 0xD8},  // LIDT with a register operand
      {0x0F, 0x01, 0x28},  // 0F 01 /5
      {0x0F, 0x01, 0x38},  // 0F 01 /7
      {0x0F, 0xFF, 0x21},  // escape without a callback
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    start_at(0x100);
    poke(linear(kCode, 0x100), {0x2E});  // a prefix in front of every case
    code_at(0x101, bytes);
    cpu.run(1);
    EXPECT_EQ(fault_taken(), 6);
    EXPECT_EQ(pushed_ip(), 0x100);
  }
}

TEST_F(DecodeTest, EscapeCallsTheCallbackAfterItsThreeBytes) {
  std::vector<std::pair<uint8_t, uint16_t>> calls;
  cpu.escape = [&](Cpu& c, uint8_t n) {
    calls.emplace_back(n, c.regs.ip);
    c.regs.ax = 0x4C00;
    c.cycles += 100;
  };
  code({0x3E, 0x0F, 0xFF, 0x21, 0x40});
  EXPECT_EQ(step(), 120);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, 0x21);
  EXPECT_EQ(calls[0].second, 4);
  EXPECT_EQ(cpu.regs.ax, 0x4C00);
  // The callback may move IP itself.
  cpu.escape = [](Cpu& c, uint8_t) { c.regs.ip = 0x40; };
  cpu.regs.ip = 0;
  step();
  EXPECT_EQ(cpu.regs.ip, 0x40);
}

TEST_F(DecodeTest, DescriptorTableAndMachineStatusInstructions) {
  // SGDT [0]: reset values, limit 0 and base 0, then FFh.
  code({0x0F, 0x01, 0x06, 0x00, 0x00,         // SGDT [0000]
        0x0F, 0x01, 0x0E, 0x10, 0x00,         // SIDT [0010]
        0x0F, 0x01, 0x16, 0x20, 0x00,         // LGDT [0020]
        0x0F, 0x01, 0x06, 0x30, 0x00,         // SGDT [0030]
        0x0F, 0x01, 0xE0,                     // SMSW AX
        0xB9, 0x0E, 0x00,                     // MOV CX,000Eh
        0x0F, 0x01, 0xF1,                     // LMSW CX
        0x0F, 0x01, 0xE2,                     // SMSW DX
        0x0F, 0x06,                           // CLTS
        0x0F, 0x01, 0xE3,                     // SMSW BX
        0x0F, 0x01, 0x1E, 0x40, 0x00});       // LIDT [0040]
  poke(linear(kData, 0x0000), {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
  poke(linear(kData, 0x0020), {0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC});
  poke(linear(kData, 0x0040), {0xFF, 0x03, 0x00, 0x00, 0x00, 0x00});
  for (int i = 0; i < 11; ++i) step();
  EXPECT_EQ(std::vector<uint8_t>(memory.data.begin() + linear(kData, 0), memory.data.begin() + linear(kData, 6)),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(memory.data.begin() + linear(kData, 0x10), memory.data.begin() + linear(kData, 0x16)),
            (std::vector<uint8_t>{0xFF, 0x03, 0x00, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(memory.data.begin() + linear(kData, 0x30), memory.data.begin() + linear(kData, 0x36)),
            (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0x9A, 0xFF}));
  EXPECT_EQ(cpu.regs.ax, 0xFFF0);
  EXPECT_EQ(cpu.regs.dx, 0xFFFE);
  EXPECT_EQ(cpu.regs.bx, 0xFFF6);
  EXPECT_EQ(fault_taken(), -1);
}

TEST_F(DecodeTest, ProtectedModeAndMovedVectorTableAreRefused) {
  poke(linear(kData, 0x0040), {0xFF, 0x03, 0x00, 0x10, 0x00, 0x00});
  code({0x0F, 0x01, 0x1E, 0x40, 0x00});  // LIDT [0040]: base 001000h
  step();
  EXPECT_EQ(fault_taken(), 6);
  EXPECT_EQ(pushed_ip(), 0);

  cpu.regs.cs = kCode;
  cpu.regs.ip = 0x10;
  cpu.regs.ax = 1;
  poke(linear(kCode, 0x10), {0x0F, 0x01, 0xF0});  // LMSW AX with PE
  step();
  EXPECT_EQ(fault_taken(), 6);
  EXPECT_EQ(pushed_ip(), 0x10);
}

TEST_F(DecodeTest, DivideFaultsLeaveRegistersAndPointAtThePrefix) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t ax, dx, bx;
  };
  const std::vector<Case> cases = {
      {{0x26, 0xF6, 0xF3}, 0x1234, 0x5678, 0x0000},  // DIV BL, BL = 0
      {{0xF6, 0xF3}, 0x1234, 0x0000, 0x0012},        // quotient 102h > FFh
      {{0xF7, 0xF3}, 0x0000, 0x0001, 0x0001},        // DIV BX: 10000h / 1
      {{0xF7, 0xFB}, 0x8000, 0xFFFF, 0xFFFF},        // IDIV BX: -32768 / -1
      {{0xF6, 0xFB}, 0x8000, 0x0000, 0x00FF},        // IDIV BL: -32768 / -1
      {{0xD4, 0x00}, 0x0005, 0x0000, 0x0000},        // AAM 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    start_at(0x200);
    cpu.regs.ax = c.ax;
    cpu.regs.dx = c.dx;
    cpu.regs.bx = c.bx;
    code_at(0x200, c.bytes);
    step();
    EXPECT_EQ(fault_taken(), 0);
    EXPECT_EQ(pushed_ip(), 0x200);
    EXPECT_EQ(cpu.regs.dx, c.dx);
    EXPECT_EQ(cpu.regs.bx, c.bx);
    EXPECT_EQ(cpu.regs.ax, c.ax);
  }
}

TEST_F(DecodeTest, AamZeroSetsFlagsFromHalfOfAl) {
  cpu.regs.ax = 0x0001;  // AL >> 1 = 0: ZF and PF set
  cpu.regs.flags = 0x0803;
  code({0xD4, 0x00});
  step();
  const uint16_t pushed = peek16(linear(cpu.regs.ss, static_cast<uint16_t>(cpu.regs.sp + 4)));
  EXPECT_EQ(pushed & 0x08D5, 0x0044);
}

TEST_F(DecodeTest, SignedDivisionEdges) {
  cpu.regs.dx = 0xFFFF;
  cpu.regs.ax = 0x8000;
  cpu.regs.bx = 1;
  code({0xF7, 0xFB});  // IDIV BX: -32768 / 1
  step();
  EXPECT_EQ(cpu.regs.ax, 0x8000);
  EXPECT_EQ(cpu.regs.dx, 0);
  EXPECT_EQ(fault_taken(), -1);
}

TEST_F(DecodeTest, BoundRaisesVector5OutsideTheRange) {
  poke16(linear(kData, 0x10), static_cast<uint16_t>(-5));
  poke16(linear(kData, 0x12), 10);
  code({0x62, 0x06, 0x10, 0x00});  // BOUND AX,[0010]
  for (int16_t value : {-5, 0, 10}) {
    cpu.regs.ax = static_cast<uint16_t>(value);
    cpu.regs.ip = 0;
    EXPECT_EQ(step(), 13);
    EXPECT_EQ(cpu.regs.ip, 4);
  }
  for (int16_t value : {-6, 11}) {
    cpu.regs.cs = kCode;
    cpu.regs.ax = static_cast<uint16_t>(value);
    cpu.regs.ip = 0;
    EXPECT_EQ(step(), 25);
    EXPECT_EQ(fault_taken(), 5);
    EXPECT_EQ(pushed_ip(), 0);
  }
}

TEST_F(DecodeTest, WordsAtOffsetFfffWrapInsideTheSegment) {
  // MOV AX,[FFFF]: high byte from DS:0000.
  poke(linear(kData, 0xFFFF), {0x34});
  poke(linear(kData, 0x0000), {0x12});
  code({0xA1, 0xFF, 0xFF});
  step();
  EXPECT_EQ(cpu.regs.ax, 0x1234);
  // MOV [FFFF],BX writes both ends of the segment.
  cpu.regs.bx = 0xBEEF;
  cpu.regs.ip = 0x10;
  poke(linear(kCode, 0x10), {0x89, 0x1E, 0xFF, 0xFF});
  step();
  EXPECT_EQ(memory.data[linear(kData, 0xFFFF)], 0xEF);
  EXPECT_EQ(memory.data[linear(kData, 0x0000)], 0xBE);
  // PUSH with SP = 1, and PUSH SP pushing the old value.
  cpu.regs.sp = 1;
  cpu.regs.ip = 0x20;
  poke(linear(kCode, 0x20), {0x53, 0x54});  // PUSH BX; PUSH SP
  step();
  EXPECT_EQ(cpu.regs.sp, 0xFFFF);
  EXPECT_EQ(memory.data[linear(kStack, 0xFFFF)], 0xEF);
  EXPECT_EQ(memory.data[linear(kStack, 0x0000)], 0xBE);
  step();
  EXPECT_EQ(cpu.regs.sp, 0xFFFD);
  EXPECT_EQ(peek16(linear(kStack, 0xFFFD)), 0xFFFF);
  // An instruction whose bytes run past IP FFFFh continues at offset 0 of CS.
  cpu.regs.ip = 0xFFFF;
  poke(linear(kCode, 0xFFFF), {0xB8});
  poke(linear(kCode, 0x0000), {0x78, 0x56});
  step();
  EXPECT_EQ(cpu.regs.ax, 0x5678);
  EXPECT_EQ(cpu.regs.ip, 2);
}

TEST_F(DecodeTest, AddressesWrapAtOneMegabyte) {
  cpu.regs.ds = 0xFFFF;
  poke(0x0000F, {0x42});
  code({0xA0, 0x1F, 0x00});  // MOV AL,[001F] at linear 10000Fh
  step();
  EXPECT_EQ(cpu.regs.ax & 0xFF, 0x42);
  // Code that runs across the top of memory.
  cpu.regs.cs = 0xFFFF;
  cpu.regs.ip = 0x000F;
  poke(0xFFFFF, {0xB8});
  poke(0x00000, {0x22, 0x11});
  step();
  EXPECT_EQ(cpu.regs.ax, 0x1122);
}

TEST_F(DecodeTest, SegmentOverridesApplyToSourcesOnly) {
  cpu.regs.bx = 0x10;
  poke(linear(kCode, 0x10), {0xCD, 0xAB});
  code({0x2E, 0x8B, 0x07});  // MOV AX,CS:[BX]
  step();
  EXPECT_EQ(cpu.regs.ax, 0xABCD);

  cpu.regs.es = 0x4000;
  cpu.regs.si = 0x20;
  cpu.regs.di = 0x30;
  poke(linear(0x4000, 0x20), {0x77});
  poke(linear(kData, 0x20), {0x66});
  cpu.regs.ip = 0x40;
  poke(linear(kCode, 0x40), {0x26, 0xA4});  // ES: MOVSB
  step();
  EXPECT_EQ(memory.data[linear(0x4000, 0x30)], 0x77);
  EXPECT_EQ(memory.data[linear(kData, 0x30)], 0);

  // BP-based operands default to SS; a prefix changes that; pushes ignore it.
  cpu.regs.bp = 0x50;
  poke(linear(kStack, 0x50), {0x01});
  poke(linear(kData, 0x50), {0x02});
  cpu.regs.ip = 0x50;
  poke(linear(kCode, 0x50), {0x8A, 0x46, 0x00, 0x3E, 0x8A, 0x66, 0x00, 0x26, 0x50});  // MOV AL,[BP]; DS: MOV AH,[BP]; ES: PUSH AX
  const uint16_t sp = cpu.regs.sp;
  step();
  step();
  step();
  EXPECT_EQ(cpu.regs.ax, 0x0201);
  EXPECT_EQ(peek16(linear(kStack, static_cast<uint16_t>(sp - 2))), 0x0201);
}

TEST_F(DecodeTest, CoprocessorEscapesConsumeTheirOperand) {
  code({0xDB, 0x86, 0x34, 0x12, 0x40});  // ESC with [BP+1234h]; INC AX
  EXPECT_EQ(step(), 9);
  EXPECT_EQ(cpu.regs.ip, 4);
  EXPECT_EQ(cpu.regs.flags, 2);
  step();
  EXPECT_EQ(cpu.regs.ax, 1);
}

TEST_F(DecodeTest, FlagsImagesAreMasked) {
  poke16(linear(kStack, 0x0FFE), 0xFFFF);
  cpu.regs.sp = 0x0FFE;
  code({0x9D, 0x9C});  // POPF; PUSHF
  step();
  EXPECT_EQ(cpu.regs.flags, 0x0FD7);
  cpu.regs.flags = 0xF002;
  step();
  EXPECT_EQ(peek16(linear(kStack, 0x0FFE)), 0x0002);
}

TEST_F(DecodeTest, ShiftEdges) {
  // SHL AX,0 changes neither AX nor the flags.
  cpu.regs.ax = 0x8001;
  cpu.regs.flags = 0x08D5 | 2;
  code({0xC1, 0xE0, 0x00});
  step();
  EXPECT_EQ(cpu.regs.ax, 0x8001);
  EXPECT_EQ(cpu.regs.flags, 0x08D7);
  // ROL AL,8 of 81h: 81h, CF 1, OF 0.
  cpu.regs.ax = 0x0081;
  cpu.regs.flags = 0x0802;
  cpu.regs.ip = 0x10;
  poke(linear(kCode, 0x10), {0xC0, 0xC0, 0x08});
  step();
  EXPECT_EQ(cpu.regs.ax, 0x0081);
  EXPECT_EQ(cpu.regs.flags & 0x0801, 0x0001);
  // RCL AX by 17 gives the operand back; SHL AX by 16 gives 0.
  cpu.regs.ax = 0x1234;
  cpu.regs.cx = 17;
  cpu.regs.ip = 0x20;
  poke(linear(kCode, 0x20), {0xD3, 0xD0, 0xB1, 0x10, 0xD3, 0xE0});  // RCL AX,CL; MOV CL,16; SHL AX,CL
  step();
  EXPECT_EQ(cpu.regs.ax, 0x1234);
  step();
  step();
  EXPECT_EQ(cpu.regs.ax, 0);
}

TEST_F(DecodeTest, RepStringEdges) {
  // REP MOVSB with CX = 0 moves nothing.
  cpu.regs.si = 0x10;
  cpu.regs.di = 0x20;
  poke(linear(kData, 0x10), {1, 2, 3, 4});
  code({0xF3, 0xA4});
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(cpu.regs.si, 0x10);
  EXPECT_EQ(memory.data[linear(kData, 0x20)], 0);
  // REPE CMPSB stops at the first unequal byte, counting it.
  poke(linear(kData, 0x20), {1, 2, 9, 4});
  cpu.regs.cx = 4;
  cpu.regs.ip = 0x10;
  poke(linear(kCode, 0x10), {0xF3, 0xA6});
  EXPECT_EQ(cpu.run(5 + 3 * 9), 5 + 3 * 9);
  EXPECT_EQ(cpu.regs.cx, 1);
  EXPECT_EQ(cpu.regs.si, 0x13);
  EXPECT_EQ(cpu.regs.flags & 0x40, 0);
  // REPNE SCASB stops at the first equal byte.
  cpu.regs.ax = 4;
  cpu.regs.di = 0x20;
  cpu.regs.cx = 10;
  cpu.regs.ip = 0x20;
  poke(linear(kCode, 0x20), {0xF2, 0xAE});
  EXPECT_EQ(cpu.run(5 + 4 * 8), 5 + 4 * 8);
  EXPECT_EQ(cpu.regs.di, 0x24);
  EXPECT_EQ(cpu.regs.cx, 6);
  EXPECT_NE(cpu.regs.flags & 0x40, 0);
  // A REP prefix on another instruction is ignored.
  cpu.regs.cx = 5;
  cpu.regs.ip = 0x30;
  poke(linear(kCode, 0x30), {0xF3, 0x40});
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(cpu.regs.cx, 5);
  EXPECT_EQ(cpu.regs.ax, 5);
}

class FakeVideo : public VideoMemory {
 public:
  uint8_t vram_read(uint32_t offset) override {
    reads.push_back(offset);
    return static_cast<uint8_t>(offset & 0xFF);
  }
  void vram_write(uint32_t offset, uint8_t value) override { writes.emplace_back(offset, value); }
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint8_t>> writes;
};

TEST_F(DecodeTest, VideoWindowGoesToTheDevice) {
  FakeVideo video;
  memory.video = &video;
  cpu.regs.es = 0xA000;
  cpu.regs.di = 0x1234;
  cpu.regs.ax = 0x5566;
  code({0xAB, 0x26, 0x8A, 0x05});  // STOSW; MOV AL,ES:[DI]
  step();
  ASSERT_EQ(video.writes.size(), 2u);
  EXPECT_EQ(video.writes[0], (std::pair<uint32_t, uint8_t>{0x1234, 0x66}));
  EXPECT_EQ(video.writes[1], (std::pair<uint32_t, uint8_t>{0x1235, 0x55}));
  EXPECT_EQ(memory.data[0xA1234], 0);
  step();
  EXPECT_EQ(video.reads, std::vector<uint32_t>{0x1236});
  EXPECT_EQ(cpu.regs.ax & 0xFF, 0x36);
  // Code in the window is fetched from the device, byte by byte, also after a far jump.
  video.reads.clear();
  cpu.regs.ax = 0;
  cpu.regs.ip = 0x10;
  poke(linear(kCode, 0x10), {0xEA, 0x40, 0x00, 0x00, 0xA0});  // JMP FAR A000:0040
  EXPECT_EQ(cpu.run(13 + 2 + 2), 17);  // the device answers 40h (INC AX), then 41h (INC CX)
  EXPECT_EQ(video.reads, (std::vector<uint32_t>{0x0040, 0x0041}));
  EXPECT_EQ(cpu.regs.ax, 1);
  EXPECT_EQ(cpu.regs.cx, 1);
}

TEST_F(DecodeTest, WritesAboveTheLimitAreDroppedAndJournalled) {
  std::vector<Memory::JournalEntry> journal;
  memory.journal = &journal;
  memory.write_limit = 0xF0000;
  cpu.regs.es = 0xEFFF;
  cpu.regs.di = 0x000E;
  cpu.regs.ax = 0x1122;
  poke(0xEFFFE, {0x77});
  code({0xAB});  // STOSW at EFFFEh and EFFFFh
  step();
  cpu.regs.ip = 0;
  step();  // at F0000h: dropped
  EXPECT_EQ(memory.data[0xEFFFE], 0x22);
  EXPECT_EQ(memory.data[0xEFFFF], 0x11);
  EXPECT_EQ(memory.data[0xF0000], 0);
  ASSERT_EQ(journal.size(), 2u);
  memory.undo_journal();
  EXPECT_EQ(memory.data[0xEFFFE], 0x77);
  EXPECT_EQ(memory.data[0xEFFFF], 0);
}

}  // namespace
}  // namespace zolta::host::test
