// Code hooks and watches: order, skipping, cost, removal and address forms.
#include <stdexcept>
#include <string>

#include "tests/host/cpu_rig.h"

namespace zolta::host::test {
namespace {

using HooksTest = CpuRig;

// Pins down what the CPU does with callbacks tied to a linear address. On arrival a pending
// interrupt goes first, then the watches in order, then the code hook or, without one, the
// instruction. Watches add no cycles of their own, while a hook stands in for the instruction and
// costs one. A watch that changes CS or IP ends the arrival at once. Tests place a few opcodes and
// compare the cycles returned by a step or run, which tell what was executed.
constexpr uint8_t kNop = 0x90;       // 3 cycles
constexpr uint8_t kIncAx = 0x40;     // 2 cycles

TEST_F(HooksTest, WatchRunsForEverySegmentOffsetFormOfItsAddress) {
  int calls = 0;
  cpu.add_watch(0x40100, [&](Cpu&) { ++calls; });
  // All three pairs give the same linear address, for example 4009:0070 is 40090h + 70h = 40100h.
  for (auto [segment, offset] : {std::pair<uint16_t, uint16_t>{0x4009, 0x0070}, {0x4010, 0x0000}, {0x4000, 0x0100}}) {
    poke(linear(segment, offset), {kNop});
    cpu.regs.cs = segment;
    cpu.regs.ip = offset;
    EXPECT_EQ(step(), 3);
  }
  EXPECT_EQ(calls, 3);
  // Addresses are taken modulo 1 MiB.
  int wrapped = 0;
  cpu.add_watch(0x100010, [&](Cpu&) { ++wrapped; });
  cpu.regs.cs = 0x0000;
  cpu.regs.ip = 0x0010;
  poke(0x10, {kNop});
  step();
  EXPECT_EQ(wrapped, 1);
}

TEST_F(HooksTest, WatchesInOtherSegmentsFireAfterFarTransfers) {
  std::string trace;
  cpu.add_watch(linear(0x5000, 0x0010), [&](Cpu&) { trace += "j"; });
  cpu.add_watch(linear(0x6000, 0x0000), [&](Cpu&) { trace += "i"; });
  cpu.add_watch(0xFFFF0 + 0x20, [&](Cpu&) { trace += "w"; });  // FFFF:0020 wraps to 00010h
  handler(0x60, 0x6000, 0x0000);
  code({0x40, 0x40, 0xEA, 0x10, 0x00, 0x00, 0x50});  // INC AX; INC AX; JMP FAR 5000:0010
  poke(linear(0x5000, 0x0010), {0xCD, 0x60, 0xEA, 0x20, 0x00, 0xFF, 0xFF});  // INT 60h; JMP FAR FFFF:0020
  poke(0x00010, {0x40});
  // The budget adds up the whole path: two INCs, the far jump, INT 60h at 25, the handler at 19,
  // the second jump and the last INC. The watches contribute nothing to the 76.
  EXPECT_EQ(cpu.run(2 + 2 + 13 + 25 + 19 + 13 + 2), 76);
  EXPECT_EQ(trace, "jiw");
  EXPECT_EQ(cpu.regs.ax, 3);
}

TEST_F(HooksTest, WatchesRunInOrderBeforeTheInstructionAndCostNothing) {
  std::string trace;
  // Recording AX shows the timing: both watches see 0, so they ran before the INC.
  cpu.add_watch(linear(kCode, 0), [&](Cpu& c) { trace += "a" + std::to_string(c.regs.ax); });
  cpu.add_watch(linear(kCode, 0), [&](Cpu& c) { trace += "b" + std::to_string(c.regs.ax); });
  code({kIncAx});
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(trace, "a0b0");
  EXPECT_EQ(cpu.regs.ax, 1);
}

TEST_F(HooksTest, WatchThatMovesIpSkipsTheRestAndTheInstructionForFree) {
  bool second = false;
  bool hook = false;
  cpu.add_watch(linear(kCode, 0), [](Cpu& c) { c.regs.ip = 0x10; });
  // Neither this watch nor the hook may run, since the first watch has already left the address
  // they belong to.
  cpu.add_watch(linear(kCode, 0), [&](Cpu&) { second = true; });
  cpu.set_code_hook(linear(kCode, 0), [&](Cpu&) { hook = true; });
  code({kIncAx});
  poke(linear(kCode, 0x10), {kIncAx});
  // The skip itself costs nothing: the run goes on to the instruction at 10h.
  EXPECT_EQ(step(), 2);
  EXPECT_FALSE(second);
  EXPECT_FALSE(hook);
  EXPECT_EQ(cpu.regs.ax, 1);
  EXPECT_EQ(cpu.regs.ip, 0x11);
}

TEST_F(HooksTest, WatchThatMovesCsSkipsToo) {
  cpu.add_watch(linear(kCode, 0), [](Cpu& c) {
    // IP stays 0 here, so a check that compared IP alone would miss the move and run the INC at
    // the old address.
    c.regs.cs = static_cast<uint16_t>(kCode + 1);  // same linear address is not the point: CS changed
    c.regs.ip = 0x0000;
  });
  code({kIncAx});
  poke(linear(kCode + 1, 0), {kNop});
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(cpu.regs.ax, 0);
}

TEST_F(HooksTest, CodeHookReplacesTheInstructionForOneCycle) {
  int watch_calls = 0;
  cpu.add_watch(linear(kCode, 0), [&](Cpu&) { ++watch_calls; });
  cpu.set_code_hook(linear(kCode, 0), [](Cpu& c) {
    c.regs.bx = 0x1234;
    c.regs.ip = 1;  // the hook does the instruction's work and moves on itself
  });
  code({kIncAx, kIncAx});
  // One cycle and an unchanged AX show that the INC was replaced; the watch at the same address
  // still ran.
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(watch_calls, 1);
  EXPECT_EQ(cpu.regs.ax, 0);
  EXPECT_EQ(cpu.regs.bx, 0x1234);
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(cpu.regs.ax, 1);
}

TEST_F(HooksTest, CodeHookThatStaysIsCalledAgainUntilTheBudgetEnds) {
  int calls = 0;
  // This hook leaves IP alone, so it is reached again each time. The one-cycle charge is what lets
  // the run end: a budget of 5 gives 5 calls.
  cpu.set_code_hook(linear(kCode, 0), [&](Cpu&) { ++calls; });
  code({kIncAx});
  EXPECT_EQ(cpu.run(5), 5);
  EXPECT_EQ(calls, 5);
}

TEST_F(HooksTest, ReplacingAndClearingTheCodeHook) {
  int first = 0;
  int second = 0;
  cpu.set_code_hook(linear(kCode, 0), [&](Cpu& c) { ++first, ++c.regs.ip; });
  // An address holds a single code hook, so this one displaces the first, whereas added watches
  // accumulate.
  cpu.set_code_hook(linear(kCode, 0), [&](Cpu& c) { ++second, ++c.regs.ip; });
  code({kIncAx});
  step();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  cpu.clear_code_hook(linear(kCode, 0));
  cpu.regs.ip = 0;
  // Two cycles mean the real INC is back. It runs once here and once after the second removal,
  // giving AX = 2.
  EXPECT_EQ(step(), 2);
  cpu.set_code_hook(linear(kCode, 0), [&](Cpu& c) { ++first, ++c.regs.ip; });
  cpu.set_code_hook(linear(kCode, 0), Cpu::Hook{});  // an empty function removes it
  cpu.regs.ip = 0;
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(cpu.regs.ax, 2);
}

TEST_F(HooksTest, WatchThatRemovesItselfLetsTheOthersOfThatArrivalRun) {
  std::string trace;
  // The id must exist before the lambda that captures it by reference; it is filled in when
  // add_watch returns, well before the watch can fire.
  uint64_t self = 0;
  self = cpu.add_watch(linear(kCode, 0), [&](Cpu& c) {
    trace += "s";
    c.remove_watch(self);
  });
  cpu.add_watch(linear(kCode, 0), [&](Cpu&) { trace += "o"; });
  code({kNop});
  step();
  cpu.regs.ip = 0;
  step();
  // The first arrival gives "so" and the second only "o": removal during an arrival must not make
  // the loop skip the next watch.
  EXPECT_EQ(trace, "soo");
}

TEST_F(HooksTest, WatchAddedDuringAnArrivalRunsFromTheNextOne) {
  std::string trace;
  cpu.add_watch(linear(kCode, 0), [&](Cpu& c) {
    trace += "a";
    // The size test limits the addition to the first arrival. The new watch stays silent then and
    // joins on the second, after the one that added it.
    if (trace.size() == 1) c.add_watch(linear(kCode, 0), [&](Cpu&) { trace += "n"; });
  });
  code({kNop});
  step();
  cpu.regs.ip = 0;
  step();
  EXPECT_EQ(trace, "aan");
}

TEST_F(HooksTest, RemovingWatchesStopsThemAndStaleIdsAreIgnored) {
  int calls = 0;
  const uint64_t a = cpu.add_watch(linear(kCode, 0), [&](Cpu&) { ++calls; });
  const uint64_t b = cpu.add_watch(linear(kCode, 0), [&](Cpu&) { ++calls; });
  EXPECT_NE(a, b);
  cpu.remove_watch(a);
  // Removing an id twice, or one that was not handed out, does nothing; the watch under b must
  // survive both.
  cpu.remove_watch(a);
  cpu.remove_watch(999999);
  code({kNop});
  step();
  EXPECT_EQ(calls, 1);
  cpu.remove_watch(b);
  cpu.regs.ip = 0;
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(calls, 1);
  // Ids are never reused.
  EXPECT_GT(cpu.add_watch(linear(kCode, 0), [](Cpu&) {}), b);
}

TEST_F(HooksTest, NamedWatchIsReplacedAndClearedWithoutTouchingOthers) {
  std::string trace;
  cpu.add_watch(linear(kCode, 0), [&](Cpu&) { trace += "x"; });
  cpu.set_watch(linear(kCode, 0), [&](Cpu&) { trace += "1"; });
  // set_watch keeps one replaceable watch per address, separate from those of add_watch, so "1"
  // disappears while "x" stays.
  cpu.set_watch(linear(kCode, 0), [&](Cpu&) { trace += "2"; });
  code({kNop});
  step();
  EXPECT_EQ(trace, "x2");
  // An empty function clears the named watch here.
  cpu.set_watch(linear(kCode, 0), Cpu::Hook{});
  cpu.regs.ip = 0;
  step();
  EXPECT_EQ(trace, "x2x");
  cpu.set_watch(linear(kCode, 0), [&](Cpu&) { trace += "3"; });
  cpu.clear_watch(linear(kCode, 0));
  cpu.clear_watch(linear(kCode, 0));
  cpu.regs.ip = 0;
  step();
  EXPECT_EQ(trace, "x2xx");
}

// Unlike set_watch, where an empty function means removal, add_watch throws.
TEST_F(HooksTest, EmptyWatchIsRefused) { EXPECT_THROW(cpu.add_watch(0x100, Cpu::Hook{}), std::invalid_argument); }

TEST_F(HooksTest, HookMayStopTheRunAndMoveTheClock) {
  // The run totals 3 for the first NOP, 100 added by the watch and 3 for the second NOP, which
  // still executes because stop takes effect after the instruction.
  cpu.add_watch(linear(kCode, 1), [](Cpu& c) {
    c.cycles += 100;
    c.stop = true;
  });
  code({kNop, kNop, kNop});
  // The watch at the second NOP stops the run after that NOP.
  EXPECT_EQ(cpu.run(1000), 106);
  EXPECT_EQ(cpu.regs.ip, 2);
  EXPECT_FALSE(cpu.halted);
  // A new run clears stop.
  EXPECT_EQ(cpu.run(3), 3);
}

TEST_F(HooksTest, ExceptionFromAHookLeavesRun) {
  cpu.set_code_hook(linear(kCode, 0), [](Cpu& c) {
    c.regs.ax = 7;
    throw std::runtime_error("hook failed");
  });
  code({kNop});
  EXPECT_THROW(cpu.run(100), std::runtime_error);
  // Changes made before the throw remain, and once the hook is cleared the CPU carries on normally
  // from the same IP.
  EXPECT_EQ(cpu.regs.ax, 7);
  cpu.clear_code_hook(linear(kCode, 0));
  EXPECT_EQ(step(), 3);
}

TEST_F(HooksTest, PendingInterruptIsTakenBeforeTheHooksOfTheAddress) {
  attach_pic();
  // Bit 9 of the flags enables interrupts; the pending request is accepted only with it set.
  cpu.regs.flags = 0x0202;
  pic.pending = true;
  std::string trace;
  cpu.add_watch(linear(kCode, 0), [&](Cpu&) { trace += "w"; });
  cpu.add_watch(linear(0x0500, 0), [&](Cpu&) { trace += "h"; });
  code({kNop});
  // Accepting the interrupt is a step of its own, 28 cycles. No watch fires in it, neither at the
  // interrupted address nor at the handler's first instruction.
  EXPECT_EQ(step(), 28);
  EXPECT_EQ(trace, "");
  step();  // the handler's IRET, after its watch
  EXPECT_EQ(trace, "h");
  // Back from the handler, the interrupted address is reached properly and its watch fires for the
  // first time.
  step();
  EXPECT_EQ(trace, "hw");
}

TEST_F(HooksTest, ResetKeepsHooksAndTheClock) {
  int calls = 0;
  // FFFF0h is the linear form of the reset address F000:FFF0, so this watch fires only if it
  // outlives the reset.
  cpu.add_watch(0xFFFF0, [&](Cpu& c) {
    ++calls;
    c.stop = true;
  });
  code({kNop});
  step();
  const uint64_t before = cpu.cycles;
  cpu.reset();
  EXPECT_EQ(cpu.cycles, before);
  EXPECT_EQ(cpu.regs.cs, 0xF000);
  EXPECT_EQ(cpu.regs.ip, 0xFFF0);
  EXPECT_EQ(cpu.regs.flags, 2);
  poke(0xFFFF0, {kNop});
  step();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zolta::host::test
