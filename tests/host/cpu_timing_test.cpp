// Cycle costs: one table of instructions with their exact charge, and the costs
// that depend on a run-time value.
#include <vector>

#include "host/cpu_timing.h"
#include "tests/host/cpu_rig.h"

namespace zolta::host::test {
namespace {

// Measures cost through the return value of cpu.run, the cycles actually spent, which may exceed
// the budget passed in. The table test runs one instruction per row, each from a fresh start. The
// other two tests cover charges made outside an instruction and the flag lookup table. The
// constructor's interrupt vectors matter to the rows that fault or call an interrupt.
class TimingTest : public CpuRig {
 protected:
  TimingTest() {
    // All 256 vectors get the same target, so a row may raise any interrupt number, such as a
    // divide error or INT 21h, without a setup of its own.
    for (int v = 0; v < 256; ++v) handler(static_cast<uint8_t>(v), 0x0800, 0x0000);
  }
};

struct CostCase {
  const char* what;
  std::vector<uint8_t> bytes;
  // The whole charge, including interrupt entry where the instruction raises one: DIV by zero is
  // 14 + 25 = 39.
  int64_t cycles;
  // Doubles as the shift count in CL and the repeat or loop count. LOOP decrements before testing,
  // so its not-taken row needs 1, not 0.
  uint16_t cx = 0;
  // Bit 1 reads as set on x86. With 2 alone ZF and OF are clear, so JZ falls through; 0x42 adds ZF
  // and 0x0802 adds OF.
  uint16_t flags = 2;
};

TEST_F(TimingTest, InstructionCosts) {
  // Repeated string rows are a base plus a charge per element: REP MOVSW with CX=100 is 5 + 4 *
  // 100 = 405. Shift counts and ENTER levels are taken modulo 32, so CL=33 costs 5 + 1 = 6 and
  // level 33 costs the same as level 1.
  const std::vector<CostCase> cases = {
      {"MOV AX,[BX+SI+4]", {0x8B, 0x40, 0x04}, 6},
      {"MOV AX,[BX+4]", {0x8B, 0x47, 0x04}, 5},
      {"MOV AX,[BX+SI]", {0x8B, 0x00}, 5},
      {"MOV AX,[BP+DI+1234h]", {0x8B, 0x83, 0x34, 0x12}, 6},
      {"MOV AX,BX", {0x8B, 0xC3}, 2},
      {"ADD WORD [BX],1", {0x83, 0x07, 0x01}, 7},
      {"ADD AX,1 (83)", {0x83, 0xC0, 0x01}, 3},
      {"CMP WORD [BX],1", {0x83, 0x3F, 0x01}, 6},
      {"ADD [BX],AL", {0x00, 0x07}, 7},
      {"CMP AX,[BX]", {0x3B, 0x07}, 6},
      {"SHL AX,CL with CL=33", {0xD3, 0xE0}, 6, 33},
      {"SHL AX,CL with CL=0", {0xD3, 0xE0}, 5, 0},
      {"SHL AX,1", {0xD1, 0xE0}, 3},
      {"SHL WORD [BX],1", {0xD1, 0x27}, 8},
      {"SHL WORD [BX],3", {0xC1, 0x27, 0x03}, 11},
      {"ROR AL,7", {0xC0, 0xC8, 0x07}, 12},
      {"JZ taken", {0x74, 0x10}, 9, 0, 0x42},
      {"JZ not taken", {0x74, 0x10}, 3},
      {"JCXZ taken", {0xE3, 0x10}, 10},
      {"JCXZ not taken", {0xE3, 0x10}, 4, 1},
      {"LOOP taken", {0xE2, 0x10}, 10, 2},
      {"LOOP not taken", {0xE2, 0x10}, 4, 1},
      {"REP MOVSW with CX=100", {0xF3, 0xA5}, 405, 100},
      {"REP MOVSW with CX=0", {0xF3, 0xA5}, 5, 0},
      {"REP STOSB with CX=3", {0xF3, 0xAA}, 4 + 9, 3},
      {"REPE CMPSW with CX=2 (equal)", {0xF3, 0xA7}, 5 + 18, 2},
      {"REP LODSB with CX=2", {0xF3, 0xAC}, 5 + 8, 2},
      {"REPNE SCASB with CX=1", {0xF2, 0xAE}, 5 + 8, 1},
      {"REP INSB with CX=2", {0xF3, 0x6C}, 5 + 8, 2},
      {"REP OUTSW with CX=2", {0xF3, 0x6F}, 5 + 8, 2},
      {"MOVSB", {0xA4}, 5},
      {"CMPSB", {0xA6}, 8},
      {"SCASW", {0xAF}, 7},
      {"LODSW", {0xAD}, 5},
      {"STOSW", {0xAB}, 3},
      {"INSB", {0x6C}, 5},
      {"OUTSB", {0x6E}, 5},
      {"DIV BL with BL=0", {0xF6, 0xF3}, 14 + 25},
      {"MUL BX", {0xF7, 0xE3}, 21},
      {"IMUL WORD [BX]", {0xF7, 0x2F}, 24},
      {"IMUL AX,BX,7", {0x6B, 0xC3, 0x07}, 21},
      {"NOT BYTE [BX+SI+1]", {0xF6, 0x50, 0x01}, 7 + 1},
      {"TEST AL,1 (F6)", {0xF6, 0xC0, 0x01}, 3},
      {"INC BYTE [BX]", {0xFE, 0x07}, 7},
      {"CALL [BX]", {0xFF, 0x17}, 13},
      {"CALL FAR [BX]", {0xFF, 0x1F}, 18},
      {"JMP FAR [BX]", {0xFF, 0x2F}, 17},
      {"PUSH WORD [BX]", {0xFF, 0x37}, 5},
      {"FE /2 (invalid)", {0xFE, 0x17}, 13 + 25},
      {"ENTER 10,0", {0xC8, 0x0A, 0x00, 0x00}, 11},
      {"ENTER 10,1", {0xC8, 0x0A, 0x00, 0x01}, 15},
      {"ENTER 10,3", {0xC8, 0x0A, 0x00, 0x03}, 20},
      {"ENTER 10,33 (level 1)", {0xC8, 0x0A, 0x00, 0x21}, 15},
      {"opcode 63h", {0x63}, 25},
      {"INTO with OF clear", {0xCE}, 3},
      {"INTO with OF set", {0xCE}, 26, 0, 0x0802},
      {"INT 21h", {0xCD, 0x21}, 25},
      {"INT 3", {0xCC}, 25},
      {"IRET", {0xCF}, 19},
      {"CALL rel16", {0xE8, 0x00, 0x00}, 9},
      {"RETF", {0xCB}, 17},
      {"PUSHA", {0x60}, 17},
      {"POPA", {0x61}, 19},
      {"ESC with [BX+SI+1]", {0xD8, 0x40, 0x01}, 10},
      {"LES AX,[BX]", {0xC4, 0x07}, 7},
      {"AAM 10", {0xD4, 0x0A}, 16},
      {"CLTS", {0x0F, 0x06}, 2},
      {"SMSW AX", {0x0F, 0x01, 0xE0}, 2},
      {"SMSW [BX]", {0x0F, 0x01, 0x27}, 3},
      {"LMSW [BX]", {0x0F, 0x01, 0x37}, 6},
      {"SGDT [BX]", {0x0F, 0x01, 0x07}, 11},
      {"SGDT AX (invalid)", {0x0F, 0x01, 0xC0}, 11 + 25},
      {"0F 0B", {0x0F, 0x0B}, 25},
      {"0F FF 20 without callback", {0x0F, 0xFF, 0x20}, 25},
      {"ten prefixes", {0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x90}, 25},
      {"nine prefixes and NOP", {0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x90}, 3},
      {"HLT", {0xF4}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_at(0x100);
    // Set for every row, defaults included, so that no count or flag left by the previous
    // instruction reaches this one.
    cpu.regs.cx = c.cx;
    cpu.regs.flags = c.flags;
    code_at(0x100, c.bytes);
    // With the expected cost as the budget, a cheaper instruction would run on into
    // the next one and a dearer one would overrun: either shows.
    EXPECT_EQ(cpu.run(c.cycles), c.cycles);
  }
}

TEST_F(TimingTest, OutsideInstructions) {
  cpu.pic = &pic;
  code({0x90});
  // IF is set, so the pending request is taken before the NOP. Its charge already exceeds the
  // budget of 1, so the NOP adds nothing to the total.
  cpu.regs.flags = 0x0202;
  pic.pending = true;
  EXPECT_EQ(cpu.run(1), timing::kHardwareInterrupt);
  // Interrupt entry moved CS:IP to the handler; point it back at the NOP.
  cpu.regs.cs = kCode;
  cpu.regs.ip = 0;
  // TF set and IF clear: the NOP's 3 cycles are followed by the single-step trap, with no hardware
  // interrupt mixed in.
  cpu.regs.flags = 0x0102;
  EXPECT_EQ(cpu.run(1), 3 + timing::kSingleStep);
}

// Each entry combines SF (0x80), ZF (0x40) and PF (0x04, set for an even number of one bits). Thus
// 0x00 gives 0x40 + 0x04 = 0x44, and 0xFF, negative with eight ones, gives 0x84.
TEST_F(TimingTest, SzpTable) {
  EXPECT_EQ(timing::kSzp[0x00], 0x44);
  EXPECT_EQ(timing::kSzp[0x01], 0x00);
  EXPECT_EQ(timing::kSzp[0x03], 0x04);
  EXPECT_EQ(timing::kSzp[0x80], 0x80);
  EXPECT_EQ(timing::kSzp[0xFF], 0x84);
}

}  // namespace
}  // namespace zolta::host::test
