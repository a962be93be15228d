// The idle skip on the fake game's retrace loops, and the far freeway spawns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "drive_rig.h"
#include "game/freeway_spawns.h"
#include "game/idle_skip.h"

namespace zolta::game::testing {
namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

TEST(IdleSkip, TargetIsTheEarlierOfRetraceAndEventAndNeverBackwards) {
  struct Case {
    uint64_t now, retrace, event, expect;
  };
  const Case cases[] = {
      {100, 200, 150, 150},      // a timer tick first: only to it
      {100, 150, 200, 150},      // the retrace first
      {100, kNever, 300, 300},   // no retrace: the event
      {100, kNever, kNever, 100},  // nothing due at all: the counter stays
      {100, 50, kNever, 100},    // never backwards
      {100, 100, 400, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idle_skip_target(c.now, c.retrace, c.event), c.expect) << c.now << " " << c.retrace << " " << c.event;
  }
}

// The BIOS's timer handler, where every IRQ 0 enters.
uint32_t irq0_handler(const host::Machine& m) {
  const auto& d = m.memory.data;
  const uint32_t offset = d[0x20] | d[0x21] << 8;
  const uint32_t segment = d[0x22] | d[0x23] << 8;
  return (segment << 4) + offset;
}

struct GameRun {
  uint64_t frames = 0;
  uint64_t polls = 0;
  std::vector<uint64_t> irq0_ticks;
};

GameRun run_game(bool skip, uint64_t ns) {
  DriveGame g;
  GameRun run;
  host::Machine& m = *g.machine;
  m.cpu.add_watch(irq0_handler(m), [&](host::Cpu&) { run.irq0_ticks.push_back(m.pit_now()); });
  if (skip) install_idle_skip(m);
  g.run_to(ns);
  run.frames = static_cast<uint16_t>(g.word(kFrames));
  run.polls = static_cast<uint16_t>(g.word(kPolls)) | static_cast<uint64_t>(static_cast<uint16_t>(g.word(kPolls + 2))) << 16;
  return run;
}

TEST(IdleSkip, RetraceWaitsTakeAFewPollsAndTimerInterruptsStayOnTime) {
  const GameRun plain = run_game(false, 2'000'000'000);
  const GameRun skipped = run_game(true, 2'000'000'000);
  EXPECT_GT(plain.frames, 100u);
  EXPECT_NEAR(static_cast<double>(skipped.frames), static_cast<double>(plain.frames), 2);
  EXPECT_GT(plain.polls, plain.frames * 100);
  EXPECT_LE(skipped.polls, skipped.frames * 3);
  ASSERT_EQ(skipped.irq0_ticks.size(), plain.irq0_ticks.size());
  EXPECT_GT(plain.irq0_ticks.size(), 30u);
  for (size_t i = 0; i < plain.irq0_ticks.size(); ++i) {
    EXPECT_LE(std::llabs(static_cast<long long>(skipped.irq0_ticks[i] - plain.irq0_ticks[i])), 5) << i;
  }
}

TEST(IdleSkip, EachWaitJumpsToTheRetraceOrAnEarlierTimerTick) {
  DriveGame g;
  host::Machine& m = *g.machine;
  struct Probe {
    bool acts;
    uint64_t before, retrace, event, after;
  };
  std::vector<Probe> probes;
  for (const bool at_start : {false, true}) {
    const uint32_t address = at_start ? kRetraceStartLoop : kRetraceEndLoop;
    m.cpu.add_watch(address, [&m, &probes, at_start](host::Cpu& cpu) {
      const bool in = m.ega.in_vertical_retrace();
      const bool acts = in != at_start;
      probes.push_back({acts, cpu.cycles, m.cycle_at_ns(m.ega.next_vertical_retrace_ns(at_start)), m.next_event_cycle(), 0});
    });
  }
  install_idle_skip(m);
  m.cpu.add_watch(kRetraceEndLoop, [&probes](host::Cpu& cpu) { probes.back().after = cpu.cycles; });
  m.cpu.add_watch(kRetraceStartLoop, [&probes](host::Cpu& cpu) { probes.back().after = cpu.cycles; });
  g.run_to(1'000'000'000);

  int before_tick = 0;
  int to_retrace = 0;
  for (const Probe& p : probes) {
    const uint64_t expect = p.acts ? idle_skip_target(p.before, p.retrace, p.event) : p.before;
    ASSERT_EQ(p.after, expect);
    if (p.acts && p.event < p.retrace && p.event > p.before) ++before_tick;
    if (p.acts && p.retrace < p.event && p.retrace > p.before) ++to_retrace;
  }
  EXPECT_GT(before_tick, 5);   // waits cut short at a timer tick
  EXPECT_GT(to_retrace, 50);   // and waits that reach the retrace
}

TEST(FarFreewaySpawns, ChangeCxAtBothPlaces) {
  struct NullBus final : host::IoBus {
    uint8_t in8(uint16_t) override { return 0xFF; }
    void out8(uint16_t, uint8_t) override {}
  } bus;
  struct Case {
    uint32_t address;
    uint16_t cx, expect;
  };
  const Case cases[] = {
      {kSpawnDistance, 0x0010, 0x0019}, {kSpawnDistance, 0xFFFA, 0x0003},
      {kSpawnSlot, 0x00F3, 0x0007},     {kSpawnSlot, 0x0000, 0x0006},
  };
  for (const Case& c : cases) {
    host::Memory memory;
    host::Cpu cpu(memory, bus);
    install_far_freeway_spawns(cpu);
    memory.data[c.address] = 0x90;  // nop
    cpu.regs.cs = static_cast<uint16_t>(c.address >> 4);
    cpu.regs.ip = static_cast<uint16_t>(c.address & 0xF);
    cpu.regs.cx = c.cx;
    cpu.run(1);
    EXPECT_EQ(cpu.regs.cx, c.expect) << std::hex << c.address;
  }
  // The same code without the watches leaves CX alone.
  host::Memory memory;
  host::Cpu cpu(memory, bus);
  memory.data[kSpawnSlot] = 0x90;
  cpu.regs.cs = static_cast<uint16_t>(kSpawnSlot >> 4);
  cpu.regs.ip = static_cast<uint16_t>(kSpawnSlot & 0xF);
  cpu.regs.cx = 0x00F3;
  cpu.run(1);
  EXPECT_EQ(cpu.regs.cx, 0x00F3);
}

}  // namespace
}  // namespace zolta::game::testing
