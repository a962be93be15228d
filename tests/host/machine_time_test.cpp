// The machine's time base: exact conversions for any clock, run_for's targets, and
// the calendar clock that runs with emulated time.
#include <gtest/gtest.h>

#include <random>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

// The product of a 64-bit cycle count and 1'000'000'000 needs up to 94 bits, so the reference
// values are worked out in 128 bits. __extension__ keeps pedantic builds quiet about the
// non-standard type.
__extension__ typedef unsigned __int128 U128;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(MachineTime, ConversionsAreExactForEveryClock) {
  const uint64_t clocks[] = {1, 1'193'182, 12'000'000, 140'000'000, 4'000'000'007ull, 1'000'000'000'000ull, kMax};
  std::mt19937_64 random(7);
  for (uint64_t hz : clocks) {
    const timebase::Rates rates(hz);  // the machine's reduced, cached form of the same conversions
    for (int i = 0; i < 2000; ++i) {
      // The first four values sit around zero and one full second. The random ones are shifted by
      // 0 to 59 bits, so that small counts turn up as well as huge ones.
      const uint64_t cycles = i < 4 ? std::array<uint64_t, 4>{0, 1, hz - 1, hz}[i] : random() >> (i % 60);
      const U128 ns = static_cast<U128>(cycles) * kNsPerSecond / hz;
      const U128 ticks = static_cast<U128>(cycles) * kPitHz / hz;
      // Results too big for 64 bits saturate: at 1 Hz, 20'000'000'000 cycles would be 2e19 ns, so
      // kMax is expected.
      EXPECT_EQ(timebase::ns_of_cycles(cycles, hz), ns > kMax ? kMax : static_cast<uint64_t>(ns)) << hz;
      EXPECT_EQ(timebase::pit_of_cycles(cycles, hz), ticks > kMax ? kMax : static_cast<uint64_t>(ticks)) << hz;
      EXPECT_EQ(rates.ns_per_cycle.floor(cycles), timebase::ns_of_cycles(cycles, hz)) << hz;
      EXPECT_EQ(rates.pit_per_cycle.floor(cycles), timebase::pit_of_cycles(cycles, hz)) << hz;
      EXPECT_EQ(rates.cycle_per_pit.first_after(cycles), timebase::cycle_of_pit(cycles, hz)) << hz;
      // cycle_at_ns gives the first cycle at which that nanosecond has passed.
      const uint64_t n = random() >> (i % 64);
      const uint64_t c = timebase::cycle_at_ns(n, hz);
      EXPECT_EQ(rates.cycle_per_ns.first_after(n), c) << hz;
      // A saturated result has no exact cycle behind it, so the two checks below would not hold.
      if (c == kMax) continue;
      EXPECT_GE(timebase::ns_of_cycles(c, hz), n) << hz;
      // The result is floor(n * hz / 1e9) + 1, strictly after n: at 12 MHz, 1000 ns is exactly 12
      // cycles and gives 13.
      EXPECT_EQ(c - 1, static_cast<uint64_t>(static_cast<U128>(n) * hz / kNsPerSecond)) << hz;
    }
  }
  EXPECT_EQ(timebase::cycle_at_ns(0, 12'000'000), 1u);
  // kNever has to map to itself, or an event that is not planned would get a real cycle.
  EXPECT_EQ(timebase::cycle_at_ns(kNever, 12'000'000), kNever);
  EXPECT_EQ(timebase::cycle_of_pit(0, 12'000'000), 1u);
  EXPECT_EQ(timebase::cycle_of_pit(kNever, 12'000'000), kNever);
  EXPECT_EQ(timebase::cycle_of_pit(1'193'182, 12'000'000), 12'000'001u);
}

TEST(MachineTime, DividerIsExactForEveryDivisorAndDividend) {
  const uint64_t divisors[] = {1, 2, 3, 7, 4400, 1'193'182, 70'000'000, 1ull << 32, (1ull << 63) + 1, kMax - 1, kMax};
  std::mt19937_64 random(11);
  for (uint64_t d : divisors) {
    const Divider divider(d);
    for (int i = 0; i < 2000; ++i) {
      // Around d the quotient steps from 0 to 1. For d = kMax, d + 1 wraps to 0, which is still a
      // valid dividend.
      const uint64_t n = i < 6 ? std::array<uint64_t, 6>{0, 1, d - 1, d, d + 1, kMax}[i] : random() >> (i % 64);
      EXPECT_EQ(divider.quotient(n), n / d) << n << " / " << d;
    }
  }
}

TEST(MachineTime, RunForTargetsKeepTheRemainder) {
  uint64_t target = 0, remainder = 0;
  timebase::advance_target(1'000'000'000, 12'000'000, target, remainder);
  EXPECT_EQ(target, 12'000'000u);
  EXPECT_EQ(remainder, 0u);

  target = remainder = 0;
  const uint64_t steps[] = {3'999'999, 7'999'999, 11'999'999};
  for (uint64_t expected : steps) {
    // The remainder counts billionths of a cycle. Each step adds 3'999'999 cycles and 996'000'000;
    // the second and third carry one cycle over, leaving 992'000'000 and then 988'000'000.
    timebase::advance_target(333'333'333, 12'000'000, target, remainder);
    EXPECT_EQ(target, expected);
  }
  EXPECT_EQ(remainder, 988'000'000u);
  uint64_t one_target = 0, one_remainder = 0;
  // One call over the whole span must land where the three did, so slicing run_for never changes
  // the timing.
  timebase::advance_target(999'999'999, 12'000'000, one_target, one_remainder);
  EXPECT_EQ(one_target, target);
  EXPECT_EQ(one_remainder, remainder);

  // A huge clock and span neither overflow nor lose the remainder.
  target = remainder = 0;
  timebase::advance_target(250'000'000, 1'000'000'000'000'000ull, target, remainder);
  EXPECT_EQ(target, 250'000'000'000'000ull);
}

TEST(MachineTime, CalendarRunsWithEmulatedTime) {
  MachineConfig config;
  config.fixed_clock = RealTime{1989, 10, 23, 12, 0, 0, 0};
  Machine machine(config);
  RealTime t = machine.wall_clock();
  EXPECT_EQ(t.year, 1989);
  EXPECT_EQ(t.month, 10);
  EXPECT_EQ(t.day, 23);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.second, 0);
  // Setting the counter is enough to move the calendar; no instruction has to run.
  machine.cpu.cycles = 18'000'000;  // 1.5 s at 12 MHz
  t = machine.wall_clock();
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(machine.emulated_ns(), 1'500'000'000u);
  EXPECT_EQ(machine.pit_now(), 1'789'773u);

  config.cpu_hz = 0;
  EXPECT_THROW(Machine bad(config), std::invalid_argument);
}

}  // namespace
}  // namespace zolta::host::testing
