// The run loop: budgets, hardware interrupts, the IRQ shadow, the trap flag, HLT,
// interrupt entry and REP string instructions suspended by an interrupt.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/pic.h"
#include "tests/host/cpu_rig.h"

namespace zolta::host::test {
namespace {

using RunTest = CpuRig;

constexpr uint16_t kIf = 0x0200;
constexpr uint16_t kTf = 0x0100;

TEST_F(RunTest, ConstructionState) {
  Memory fresh;
  RecordingBus io;
  Cpu c(fresh, io);
  EXPECT_EQ(c.regs.cs, 0xF000);
  EXPECT_EQ(c.regs.ip, 0xFFF0);
  EXPECT_EQ(c.regs.flags, 2);
  EXPECT_EQ(c.regs.ax | c.regs.sp | c.regs.ds | c.regs.ss, 0);
  EXPECT_EQ(c.cycles, 0u);
  EXPECT_FALSE(c.halted);
  EXPECT_FALSE(c.stop);
  EXPECT_EQ(c.pic, nullptr);
  EXPECT_FALSE(c.escape);
}

TEST_F(RunTest, BudgetsOfZeroOrLessRunNothing) {
  code({0x40});
  EXPECT_EQ(cpu.run(0), 0);
  EXPECT_EQ(cpu.run(-5), 0);
  EXPECT_EQ(cpu.regs.ip, 0);
  EXPECT_EQ(cpu.cycles, 0u);
}

TEST_F(RunTest, RunMayOverrunByTheLastInstruction) {
  code({0xB8, 0x34, 0x12, 0x90, 0x90});  // MOV AX,1234h (2); NOP (3); NOP (3)
  EXPECT_EQ(cpu.run(1), 2);
  EXPECT_EQ(cpu.run(3), 3);
  EXPECT_EQ(cpu.run(1), 3);
  EXPECT_EQ(cpu.cycles, 8u);
}

TEST_F(RunTest, InterruptEntryPushesMaskedFlagsCsIpAndClearsIfTf) {
  poke16(0x21 * 4, 0x5678);
  poke16(0x21 * 4 + 2, 0x1234);
  cpu.regs.flags = 0xFFFF;
  cpu.regs.ip = 0x0042;
  cpu.halted = true;
  const uint64_t before = cpu.cycles;
  cpu.interrupt(0x21);
  EXPECT_EQ(cpu.cycles, before);  // the caller charges the cycles
  EXPECT_EQ(cpu.regs.cs, 0x1234);
  EXPECT_EQ(cpu.regs.ip, 0x5678);
  EXPECT_EQ(cpu.regs.flags & (kIf | kTf), 0);
  EXPECT_FALSE(cpu.halted);
  EXPECT_EQ(cpu.regs.sp, 0x0FFA);
  EXPECT_EQ(peek16(linear(kStack, 0x0FFE)), 0x0FD7);
  EXPECT_EQ(peek16(linear(kStack, 0x0FFC)), kCode);
  EXPECT_EQ(peek16(linear(kStack, 0x0FFA)), 0x0042);
}

TEST_F(RunTest, PushAndPopWrapInsideTheStackSegment) {
  cpu.regs.sp = 1;
  cpu.push16(0xBEEF);
  EXPECT_EQ(cpu.regs.sp, 0xFFFF);
  EXPECT_EQ(memory.data[linear(kStack, 0xFFFF)], 0xEF);
  EXPECT_EQ(memory.data[linear(kStack, 0x0000)], 0xBE);
  EXPECT_EQ(cpu.pop16(), 0xBEEF);
  EXPECT_EQ(cpu.regs.sp, 1);
}

TEST_F(RunTest, HardwareInterruptCosts28AndIsOnlyTakenWithIf) {
  handler(0x08, 0x0500, 0x0000);
  code({0x90, 0x90});
  pic.pending = true;
  cpu.regs.flags = 2 | kIf;
  EXPECT_EQ(step(), 3);  // no controller attached: never taken
  cpu.pic = &pic;
  cpu.regs.flags = 2;
  EXPECT_EQ(step(), 3);  // IF clear: never taken
  EXPECT_EQ(pic.acknowledged, 0);
  cpu.regs.flags = 2 | kIf;
  EXPECT_EQ(step(), 28);
  EXPECT_EQ(pic.acknowledged, 1);
  EXPECT_EQ(cpu.regs.cs, 0x0500);
  EXPECT_EQ(peek16(linear(kStack, cpu.regs.sp)), 2);  // return IP: the next instruction
}

TEST_F(RunTest, RequestRaisedByAPortWriteIsTakenAfterThatInstruction) {
  attach_pic();
  cpu.regs.flags = 2 | kIf;
  bus.on_out = [&](uint16_t, uint8_t) { pic.pending = true; };
  code({0x40, 0xE6, 0x20, 0x40, 0x40});  // INC AX; OUT 20h,AL; INC AX; INC AX
  EXPECT_EQ(cpu.run(2 + 3 + 28), 2 + 3 + 28);
  EXPECT_EQ(cpu.regs.cs, 0x0500);
  EXPECT_EQ(cpu.regs.ax, 1);
  EXPECT_EQ(peek16(linear(kStack, cpu.regs.sp)), 3);
}

TEST_F(RunTest, WatchAddedByAPortWriteRunsAtTheNextInstruction) {
  int calls = 0;
  bus.on_out = [&](uint16_t, uint8_t) { cpu.add_watch(linear(kCode, 3), [&](Cpu&) { ++calls; }); };
  code({0x40, 0xE6, 0x20, 0x40, 0x40});
  EXPECT_EQ(cpu.run(2 + 3 + 2 + 2), 9);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cpu.regs.ax, 3);
}

TEST_F(RunTest, OneMoreInstructionRunsAfterSti) {
  attach_pic();
  code({0xFB, 0x40, 0x40});  // STI; INC AX; INC AX
  pic.pending = true;
  EXPECT_EQ(step(), 2);       // STI
  EXPECT_EQ(step(), 2);       // INC AX, under the shadow
  EXPECT_EQ(cpu.regs.ax, 1);
  EXPECT_EQ(step(), 28);
  EXPECT_EQ(cpu.regs.cs, 0x0500);
}

TEST_F(RunTest, ShadowAfterMovSsAndPopSsSurvivesASliceBoundary) {
  attach_pic();
  cpu.regs.flags = 2 | kIf;
  cpu.regs.ax = kStack;
  code({0x8E, 0xD0, 0x40, 0x16, 0x17, 0x40, 0x40});  // MOV SS,AX; INC AX; PUSH SS; POP SS; INC AX; INC AX
  EXPECT_EQ(step(), 2);  // MOV SS,AX
  pic.pending = true;    // raised at the slice boundary
  EXPECT_EQ(step(), 2);  // INC AX still runs
  EXPECT_EQ(step(), 28);
  // After the handler's IRET: PUSH SS, then POP SS shadows the next INC AX.
  EXPECT_EQ(step(), 19);
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(step(), 5);  // POP SS
  pic.pending = true;
  EXPECT_EQ(step(), 2);  // INC AX under the shadow
  EXPECT_EQ(step(), 28);
  EXPECT_EQ(cpu.regs.ax, kStack + 2);
}

TEST_F(RunTest, TrapFlagRaisesInterrupt1AfterOrdinaryInstructionsOnly) {
  handler(1, 0x0600, 0x0000);
  handler(0x21, 0x0700, 0x0000);
  code({0x40, 0xCD, 0x21, 0x40});  // INC AX; INT 21h; INC AX
  cpu.regs.flags = 2 | kTf;
  EXPECT_EQ(step(), 2 + 25);
  EXPECT_EQ(cpu.regs.cs, 0x0600);
  EXPECT_EQ(cpu.regs.flags & kTf, 0);
  EXPECT_EQ(step(), 19);  // IRET back, TF restored; no trap after IRET itself (TF was clear before it)
  EXPECT_NE(cpu.regs.flags & kTf, 0);
  EXPECT_EQ(step(), 25);  // INT 21h: no single-step trap after it
  EXPECT_EQ(cpu.regs.cs, 0x0700);
}

TEST_F(RunTest, TrapFlagSetByPopfTakesEffectAfterTheNextInstruction) {
  handler(1, 0x0600, 0x0000);
  poke16(linear(kStack, 0x0FFE), 2 | kTf);
  cpu.regs.sp = 0x0FFE;
  code({0x9D, 0x40, 0x40});  // POPF; INC AX
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(step(), 2 + 25);
  EXPECT_EQ(cpu.regs.cs, 0x0600);
}

TEST_F(RunTest, HltSpendsTheBudgetUntilAnInterrupt) {
  attach_pic();
  code({0xF4, 0x40});
  EXPECT_EQ(cpu.run(1000), 1000);
  EXPECT_TRUE(cpu.halted);
  EXPECT_EQ(cpu.cycles, 1000u);
  EXPECT_EQ(cpu.run(50), 50);  // still halted on the next slice
  EXPECT_EQ(cpu.regs.ip, 1);
  pic.pending = true;  // IF clear: stays halted
  EXPECT_EQ(cpu.run(10), 10);
  EXPECT_TRUE(cpu.halted);
  cpu.regs.flags |= kIf;
  EXPECT_EQ(cpu.run(28), 28);
  EXPECT_FALSE(cpu.halted);
  EXPECT_EQ(cpu.regs.cs, 0x0500);
  step();  // IRET to the INC AX after HLT
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(cpu.regs.ax, 1);
}

TEST_F(RunTest, StopEndsRunAfterTheCurrentInstruction) {
  cpu.escape = [](Cpu& c, uint8_t) { c.stop = true; };
  code({0x0F, 0xFF, 0x20, 0x40, 0x40});
  EXPECT_EQ(cpu.run(1000), 20);
  EXPECT_EQ(cpu.regs.ip, 3);
  EXPECT_EQ(cpu.run(4), 4);
  EXPECT_EQ(cpu.regs.ax, 2);
}

TEST_F(RunTest, RepStoswIsSuspendedAtTheSliceEndAndResumes) {
  cpu.regs.ax = 0xA5A5;
  cpu.regs.cx = 100;
  code({0xF3, 0xAB, 0x40});  // REP STOSW; INC AX
  EXPECT_EQ(cpu.run(4 + 3 * 10), 34);  // setup 4, then 3 per word, until the budget is spent
  EXPECT_EQ(cpu.regs.ip, 0);
  EXPECT_EQ(cpu.regs.cx, 90);
  EXPECT_EQ(cpu.regs.di, 20);
  EXPECT_EQ(cpu.run(4 + 3 * 90 + 2), 4 + 3 * 90 + 2);  // restarts with the setup cost again
  EXPECT_EQ(cpu.regs.cx, 0);
  EXPECT_EQ(cpu.regs.di, 200);
  EXPECT_EQ(cpu.regs.ax, 0xA5A6);
}

TEST_F(RunTest, RepStoswIsSuspendedByAnInterruptAndResumes) {
  attach_pic();
  cpu.regs.flags = 2 | kIf;
  cpu.regs.ax = 0xA5A5;
  cpu.regs.cx = 1000;
  code({0x26, 0xF3, 0xAB, 0x40});  // ES: REP STOSW; INC AX
  pic.polls_until_pending = 11;    // the request rises after the tenth word
  EXPECT_EQ(cpu.run(34 + 28), 62);
  EXPECT_EQ(pic.acknowledged, 1);
  EXPECT_EQ(cpu.regs.cs, 0x0500);
  EXPECT_EQ(cpu.regs.cx, 990);
  EXPECT_EQ(cpu.regs.di, 20);
  EXPECT_EQ(peek16(linear(kStack, cpu.regs.sp)), 0);  // returns to the first prefix
  step();                                              // IRET
  cpu.run(4 + 3 * 990 + 2);
  EXPECT_EQ(cpu.regs.cx, 0);
  EXPECT_EQ(cpu.regs.di, 2000);
  EXPECT_EQ(cpu.regs.ip, 4);
  int words = 0;
  for (uint16_t i = 0; i < 2000; i += 2) words += peek16(linear(kData, i)) == 0xA5A5;
  EXPECT_EQ(words, 1000);
  EXPECT_EQ(peek16(linear(kData, 2000)), 0);
}

// A port access inside a stretch of instructions goes on with the stretch unless the
// device stopped the run or raised a request: either must be seen right after the
// instruction, with a steady controller or none.
TEST_F(RunTest, PortAccessInAStretchEndsItForAStopOrARequest) {
  struct Case {
    const char* what;
    bool with_controller;
    bool raise_request;
    bool stop;
    int64_t cycles;  // that run(1000) returns
    uint16_t ax;
    uint16_t cs;
  };
  const Case cases[] = {
      {"stop, no controller", false, false, true, 2 + 3 + 2, 2, kCode},
      {"stop, steady controller", true, false, true, 2 + 3 + 2, 2, kCode},
      {"request of a steady controller (its handler halts)", true, true, false, 1000, 2, 0x0500},
      {"nothing: the stretch goes on to HLT", true, false, false, 1000, 4, kCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_at(0);
    cpu.cycles = 0;
    cpu.regs.flags = 2 | kIf;
    code({0x40, 0x40, 0xE6, 0x20, 0x40, 0x40, 0xF4});  // INC AX x2; OUT 20h,AL; INC AX x2; HLT
    Pic controller;
    cpu.pic = c.with_controller ? &controller : nullptr;
    handler(0x08, 0x0500, 0x0000);
    poke(linear(0x0500, 0), {0xF4});  // the handler halts
    bus.on_out = [&](uint16_t, uint8_t) {
      if (c.raise_request) controller.irr = 0x01;
      if (c.stop) cpu.stop = true;
    };
    EXPECT_EQ(cpu.run(1000), c.cycles);
    EXPECT_EQ(cpu.regs.ax, c.ax);
    EXPECT_EQ(cpu.regs.cs, c.cs);
  }
  cpu.pic = nullptr;
}

TEST_F(RunTest, RepStopsAtStopRequestedByAPort) {
  class StopBus : public IoBus {
   public:
    Cpu* cpu = nullptr;
    int reads = 0;
    uint8_t in8(uint16_t) override {
      if (++reads == 3) cpu->stop = true;
      return 0x11;
    }
    void out8(uint16_t, uint8_t) override {}
  } io;
  Cpu c(memory, io);
  io.cpu = &c;
  c.regs.cs = kCode;
  c.regs.ip = 0;
  c.regs.es = kData;
  c.regs.cx = 10;
  code({0xF3, 0x6C});  // REP INSB
  c.run(1000);
  EXPECT_EQ(io.reads, 3);
  EXPECT_EQ(c.regs.cx, 7);
  EXPECT_EQ(c.regs.ip, 0);
}

// The PC's controller is asked once per stretch of instructions rather than before
// each: a request that becomes due inside a long run is still taken at the same place.
TEST_F(RunTest, SteadyControllerRequestIsTakenWhereItBecomesDue) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t isr;
    std::vector<uint8_t> program;
    uint16_t return_ip;
    uint16_t cx;
  };
  const Case cases[] = {
      {"end of interrupt by a port write", 2 | kIf, 0x01,
       {0x40, 0x40, 0xB0, 0x20, 0xE6, 0x20, 0x40, 0x40}, 6, 10},  // INC AX x2; MOV AL,20h; OUT 20h,AL; INC AX
      {"STI: after one more instruction", 2, 0x00, {0x40, 0x40, 0xFB, 0x40, 0x40, 0x40}, 4, 10},
      {"POPF setting IF", 2, 0x00, {0xB8, 0x02, 0x02, 0x50, 0x41, 0x41, 0x9D, 0x40, 0x40}, 7, 12},
      {"REP STOSW after STI: after the first word", 2, 0x00, {0xFB, 0xF3, 0xAB, 0x40}, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_at(0);
    code_at(0, c.program);
    Pic controller;
    controller.irr = 0x01;
    controller.isr = c.isr;
    bus.on_out = [&](uint16_t port, uint8_t value) { controller.out8(port, value); };
    cpu.pic = &controller;
    handler(0x08, 0x0500, 0x0000);
    cpu.regs.flags = c.flags;
    cpu.regs.cx = 10;
    uint16_t return_ip = 0xFFFF;
    cpu.set_watch(linear(0x0500, 0), [&](Cpu& at) {
      return_ip = peek16(linear(kStack, at.regs.sp));
      at.stop = true;
    });
    cpu.run(100000);
    EXPECT_EQ(return_ip, c.return_ip);
    EXPECT_EQ(cpu.regs.cx, c.cx);
    EXPECT_EQ(controller.isr, 0x01);
    cpu.clear_watch(linear(0x0500, 0));
  }
}

// REP MOVS and REP STOS over plain memory run their items in one go; with a journal
// attached every item takes the one-by-one path. Both must end, or suspend at a slice
// end or for a request, in the same state.
TEST(RepInBulk, SameStateAsItemByItem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> program;
    uint16_t flags;
    uint16_t cx, si, di;
    bool request;  // a steady controller with a request due (IF set)
  };
  constexpr uint16_t kDf = 0x0400;
  const Case cases[] = {
      {"REP MOVSW", {0xF3, 0xA5, 0x40}, 2, 300, 0x0100, 0x0800, false},
      {"REP MOVSB overlapping forward: a repeated pattern", {0xF3, 0xA4, 0x40}, 2, 200, 0x0100, 0x0103, false},
      {"REP MOVSW backward", {0xFD, 0xF3, 0xA5, 0x40}, 2, 100, 0x0300, 0x0302, false},
      {"ES: REP MOVSW with an override", {0x26, 0xF3, 0xA5, 0x40}, 2, 50, 0x0010, 0x0400, false},
      {"REP STOSW backward", {0xF3, 0xAB, 0x40}, kDf | 2, 120, 0, 0x0500, false},
      {"REP STOSB", {0xF3, 0xAA, 0x40}, 2, 77, 0, 0x0001, false},
      {"REP MOVSW across the segment's end", {0xF3, 0xA5, 0x40}, 2, 40, 0xFFC0, 0x0000, false},
      {"REP STOSW with a request due", {0xFB, 0xF3, 0xAB, 0x40}, 2, 30, 0, 0x0200, true},
  };
  struct State {
    Registers regs;
    uint64_t cycles;
    std::vector<uint8_t> data;
    std::vector<int64_t> returned;
  };
  constexpr uint16_t kCode = 0x1000, kData = 0x2000, kStack = 0x3000;
  auto run = [&](const Case& c, int64_t budget, bool journaled) {
    Memory memory;
    RecordingBus bus;
    Cpu cpu(memory, bus);
    std::vector<Memory::JournalEntry> journal;
    if (journaled) memory.journal = &journal;
    for (uint32_t i = 0; i < 0x10000; ++i) memory.data[kData * 16 + i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (size_t i = 0; i < c.program.size(); ++i) memory.data[kCode * 16 + i] = c.program[i];
    memory.data[0x08 * 4 + 2] = 0x00;  // IRQ 0 enters an IRET at 0500:0000
    memory.data[0x08 * 4 + 3] = 0x05;
    memory.data[0x5000] = 0xCF;
    Pic controller;
    if (c.request) {
      controller.irr = 0x01;
      cpu.pic = &controller;
    }
    cpu.regs.cs = kCode;
    cpu.regs.ip = 0;
    cpu.regs.ds = kData;
    cpu.regs.es = kData;
    cpu.regs.ss = kStack;
    cpu.regs.sp = 0x1000;
    cpu.regs.flags = c.flags;
    cpu.regs.cx = c.cx;
    cpu.regs.si = c.si;
    cpu.regs.di = c.di;
    cpu.regs.ax = 0xA55A;
    State state;
    // Slices until the instruction after the string one has run.
    for (int slice = 0; slice < 1000 && cpu.regs.ax == 0xA55A; ++slice) state.returned.push_back(cpu.run(budget));
    state.regs = cpu.regs;
    state.cycles = cpu.cycles;
    state.data.assign(memory.data.begin() + kData * 16, memory.data.begin() + kData * 16 + 0x10000);
    return state;
  };
  for (const Case& c : cases) {
    for (int64_t budget : {1, 7, 13, 40, 100000}) {
      SCOPED_TRACE(std::string(c.what) + ", slices of " + std::to_string(budget));
      const State bulk = run(c, budget, false);
      const State one_by_one = run(c, budget, true);
      EXPECT_EQ(bulk.regs.ax, 0xA55B);
      EXPECT_EQ(bulk.returned, one_by_one.returned);
      EXPECT_EQ(bulk.cycles, one_by_one.cycles);
      EXPECT_EQ(std::memcmp(&bulk.regs, &one_by_one.regs, sizeof(Registers)), 0);
      EXPECT_TRUE(bulk.data == one_by_one.data);
    }
  }
}

// Within a stretch of instructions the decoder keeps the flags of the last ADD, SUB,
// shift and the like as that operation's result and works them out when read; between
// single steps they are always written out. Every flag reader after every flag setter,
// over operands at the carry, overflow, zero and parity edges, must see the same flags
// either way.
TEST(FlagsAcrossInstructions, SameInAStretchAsStepByStep) {
  struct Form {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Form setters[] = {
      {"ADD AX,BX", {0x01, 0xD8}},  {"ADD AL,BL", {0x00, 0xD8}},  {"ADC AX,BX", {0x11, 0xD8}},
      {"SBB AL,BL", {0x18, 0xD8}},  {"SUB AX,BX", {0x29, 0xD8}},  {"SUB AL,BL", {0x28, 0xD8}},
      {"CMP AX,BX", {0x39, 0xD8}},  {"AND AX,BX", {0x21, 0xD8}},  {"OR AL,BL", {0x08, 0xD8}},
      {"XOR AX,BX", {0x31, 0xD8}},  {"TEST AL,BL", {0x84, 0xD8}}, {"INC AX", {0x40}},
      {"DEC AX", {0x48}},           {"INC AL", {0xFE, 0xC0}},     {"DEC BL", {0xFE, 0xCB}},
      {"NEG AX", {0xF7, 0xD8}},     {"NEG AL", {0xF6, 0xD8}},     {"SHL AX,CL", {0xD3, 0xE0}},
      {"SHR AL,CL", {0xD2, 0xE8}},  {"SAR AX,CL", {0xD3, 0xF8}},  {"SHL AX,1", {0xD1, 0xE0}},
      {"MUL BX", {0xF7, 0xE3}},     {"IMUL BL", {0xF6, 0xEB}},    {"IMUL AX,BX,3", {0x6B, 0xC3, 0x03}},
      {"RCR AX,1", {0xD1, 0xD8}},   {"ROL AL,CL", {0xD2, 0xC0}},  {"CMC", {0xF5}},
      {"STC", {0xF9}},              {"CLC", {0xF8}},              {"SAHF", {0x9E}},
      {"DAA", {0x27}},              {"MOV DX,AX", {0x89, 0xC2}},
  };
  // Jcc and LOOPcc skip an INC SI when taken.
  const Form readers[] = {
      {"JO", {0x70, 0x01, 0x46}},   {"JNO", {0x71, 0x01, 0x46}},  {"JB", {0x72, 0x01, 0x46}},
      {"JAE", {0x73, 0x01, 0x46}},  {"JE", {0x74, 0x01, 0x46}},   {"JNE", {0x75, 0x01, 0x46}},
      {"JBE", {0x76, 0x01, 0x46}},  {"JA", {0x77, 0x01, 0x46}},   {"JS", {0x78, 0x01, 0x46}},
      {"JNS", {0x79, 0x01, 0x46}},  {"JP", {0x7A, 0x01, 0x46}},   {"JNP", {0x7B, 0x01, 0x46}},
      {"JL", {0x7C, 0x01, 0x46}},   {"JGE", {0x7D, 0x01, 0x46}},  {"JLE", {0x7E, 0x01, 0x46}},
      {"JG", {0x7F, 0x01, 0x46}},   {"LOOPNZ", {0xE0, 0x01, 0x46}}, {"LOOPZ", {0xE1, 0x01, 0x46}},
      {"ADC AX,BX", {0x11, 0xD8}},  {"SBB AL,BL", {0x18, 0xD8}},  {"LAHF", {0x9F}},
      {"SALC", {0xD6}},             {"CMC", {0xF5}},              {"CLC", {0xF8}},
      {"STC", {0xF9}},              {"RCL AX,1", {0xD1, 0xD0}},   {"RCR AL,CL", {0xD2, 0xD8}},
      {"ROL AX,CL", {0xD3, 0xC0}},  {"ROR AL,1", {0xD0, 0xC8}},   {"SHL AX,CL", {0xD3, 0xE0}},
      {"DAA", {0x27}},              {"DAS", {0x2F}},              {"AAA", {0x37}},
      {"AAS", {0x3F}},              {"INC CX", {0x41}},           {"DEC BX", {0x4B}},
      {"INTO", {0xCE}},             {"PUSHF", {0x9C}},            {"SAHF", {0x9E}},
  };
  struct Operands {
    uint16_t ax, bx, cx, flags;
  };
  const Operands operands[] = {
      {0x0000, 0x0000, 1, 0x0002}, {0x7FFF, 0x0001, 1, 0x08D7}, {0x8000, 0x0001, 3, 0x0002},
      {0xFFFF, 0x0001, 0, 0x08D7}, {0x1234, 0x5678, 4, 0x0003}, {0x0080, 0x0080, 8, 0x0846},
      {0x00FF, 0x0001, 17, 0x0002}, {0x9999, 0x6767, 1, 0x0011}, {0x4F0A, 0x8C06, 9, 0x0002},
  };
  constexpr uint16_t kCode = 0x1000, kStack = 0x3000;
  struct State {
    Registers regs;
    std::vector<uint8_t> stack;
  };
  auto run = [&](const std::vector<uint8_t>& program, const Operands& o, bool step_by_step) {
    Memory memory;
    RecordingBus bus;
    Cpu cpu(memory, bus);
    std::copy(program.begin(), program.end(), memory.data.begin() + kCode * 16);
    memory.data[0x04 * 4 + 2] = 0x00;  // INTO enters an IRET at 0500:0000
    memory.data[0x04 * 4 + 3] = 0x05;
    memory.data[0x5000] = 0xCF;
    cpu.regs.cs = kCode;
    cpu.regs.ip = 0;
    cpu.regs.ss = kStack;
    cpu.regs.sp = 0x1000;
    cpu.regs.flags = o.flags;
    if (step_by_step) {
      for (int i = 0; i < 20 && !cpu.halted; ++i) cpu.run(1);
    } else {
      cpu.run(100000);
    }
    EXPECT_TRUE(cpu.halted);
    return State{cpu.regs, {memory.data.begin() + kStack * 16 + 0xFF0, memory.data.begin() + kStack * 16 + 0x1000}};
  };
  for (const Form& setter : setters) {
    for (const Form& reader : readers) {
      for (const Operands& o : operands) {
        // MOV AX; MOV BX; MOV CX (so that the setter runs in the stretch); setter; reader; PUSHF; HLT
        std::vector<uint8_t> program = {0xB8, static_cast<uint8_t>(o.ax), static_cast<uint8_t>(o.ax >> 8),
                                        0xBB, static_cast<uint8_t>(o.bx), static_cast<uint8_t>(o.bx >> 8),
                                        0xB9, static_cast<uint8_t>(o.cx), static_cast<uint8_t>(o.cx >> 8)};
        program.insert(program.end(), setter.bytes.begin(), setter.bytes.end());
        program.insert(program.end(), reader.bytes.begin(), reader.bytes.end());
        program.insert(program.end(), {0x9C, 0xF4});
        SCOPED_TRACE(std::string(setter.what) + "; " + reader.what + " with AX=" + std::to_string(o.ax) +
                     " BX=" + std::to_string(o.bx) + " CX=" + std::to_string(o.cx) + " FLAGS=" + std::to_string(o.flags));
        const State stretch = run(program, o, false);
        const State steps = run(program, o, true);
        EXPECT_EQ(stretch.regs.flags, steps.regs.flags);
        EXPECT_EQ(std::memcmp(&stretch.regs, &steps.regs, sizeof(Registers)), 0);
        EXPECT_TRUE(stretch.stack == steps.stack);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace zolta::host::test
