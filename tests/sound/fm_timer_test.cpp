// Timers of both FM chips: expiry after exactly the chip clocks they were set to,
// status flags, the interrupt line, periodic reloads and reset().
#include <gtest/gtest.h>

#include <vector>

#include "sound/fm_chip.h"
#include "sound/fm_timers.h"

namespace zolta::sound {
namespace {

struct Write {
  uint8_t reg, value;
};

// Renders one sample at a time until a status bit in `mask` shows; the count of
// samples rendered, or -1 after `limit`.
int samples_until(FmChip& chip, uint8_t mask, int limit) {
  float sample;
  for (int n = 1; n <= limit; ++n) {
    chip.render(&sample, 1);
    if (chip.status() & mask) return n;
  }
  return -1;
}

TEST(FmTimers, ExpireWhenTheRemainingClocksReachZero) {
  FmTimers timers;
  timers.set(0, 1000);
  int expired_at = -1, steps = 0;
  while (expired_at < 0 && steps < 1000) {
    ++steps;
    timers.advance(4, [&](int tnum) { expired_at = tnum == 0 ? steps : -2; });
  }
  EXPECT_EQ(expired_at, 250);
  EXPECT_FALSE(timers.running(0));
  timers.set(5, 10);  // not a timer
  EXPECT_FALSE(timers.running(1));

  // A restarted timer keeps its period even when it doesn't divide the step.
  int count = 0;
  timers.set(1, 10);
  for (int i = 0; i < 100; ++i) {
    timers.advance(4, [&](int tnum) {
      ++count;
      timers.set(tnum, 10);
    });
  }
  EXPECT_EQ(count, 40);
}

struct TimerCase {
  const char* name;
  FmChip::Type type;
  FmChip::Fidelity fidelity;
  std::vector<Write> setup;  // loads the count and starts the timer
  uint8_t flag;              // status bit of the timer
  std::vector<Write> clear;  // clears the flag, timer still running
  int samples;               // native samples to expiry
};

const TimerCase kTimerCases[] = {
    // YM3812: timer 1 counts 288 clocks (4 native samples) a step, timer 2 1152.
    {"opl2 t1 x1", FmChip::Type::YM3812, FmChip::Fidelity::max, {{0x02, 255}, {0x04, 0x01}}, 0x40, {{0x04, 0x80}}, 4},
    {"opl2 t1 x250", FmChip::Type::YM3812, FmChip::Fidelity::max, {{0x02, 6}, {0x04, 0x01}}, 0x40, {{0x04, 0x80}}, 1000},
    {"opl2 t2 x10", FmChip::Type::YM3812, FmChip::Fidelity::max, {{0x03, 246}, {0x04, 0x02}}, 0x20, {{0x04, 0x80}}, 160},
    // YM2203: timer A counts 72 clocks a step at the first prescaler, B 1152; a
    // native sample is 4 clocks.
    {"opn a x1", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x24, 0xFF}, {0x25, 3}, {0x27, 0x05}}, 0x01, {{0x27, 0x15}}, 18},
    {"opn a x125", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x24, 899 >> 2}, {0x25, 899 & 3}, {0x27, 0x05}}, 0x01, {{0x27, 0x15}}, 2250},
    {"opn b x1", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x26, 255}, {0x27, 0x0A}}, 0x02, {{0x27, 0x2A}}, 288},
    {"opn b x6", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x26, 250}, {0x27, 0x0A}}, 0x02, {{0x27, 0x2A}}, 1728},
    // Prescaler 1/2 (2Fh): 24 clocks a step; 1/3 (2Dh, 2Eh): 36.
    {"opn a 2f", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x2F, 0}, {0x24, 899 >> 2}, {0x25, 899 & 3}, {0x27, 0x05}}, 0x01, {{0x27, 0x15}}, 750},
    {"opn a 2d2e", FmChip::Type::YM2203, FmChip::Fidelity::max, {{0x2D, 0}, {0x2E, 0}, {0x24, 899 >> 2}, {0x25, 899 & 3}, {0x27, 0x05}}, 0x01, {{0x27, 0x15}}, 1125},
    // Coarser stepping: 12 clocks a native sample.
    {"opn a medium", FmChip::Type::YM2203, FmChip::Fidelity::medium, {{0x24, 899 >> 2}, {0x25, 899 & 3}, {0x27, 0x05}}, 0x01, {{0x27, 0x15}}, 750},
};

TEST(FmChipTimers, ExpireAfterTheirClocksRaiseFlagAndInterruptAndReload) {
  for (const TimerCase& c : kTimerCases) {
    SCOPED_TRACE(c.name);
    FmChip chip(c.type, static_cast<int>(FmChip::native_rate_of(c.type, 0, c.fidelity)), 0, c.fidelity);
    for (const Write& w : c.setup) chip.write(w.reg, w.value);
    EXPECT_EQ(samples_until(chip, c.flag, c.samples - 1), -1);
    EXPECT_FALSE(chip.irq());
    float sample;
    chip.render(&sample, 1);
    EXPECT_EQ(chip.status() & c.flag, c.flag);
    EXPECT_EQ(chip.status() & 0x80, c.type == FmChip::Type::YM3812 ? 0x80 : 0);  // OPL2's IRQ bit; OPN's busy
    EXPECT_TRUE(chip.irq());

    for (const Write& w : c.clear) chip.write(w.reg, w.value);
    EXPECT_EQ(chip.status() & c.flag, 0);
    EXPECT_FALSE(chip.irq());
    // The timer reloaded itself at expiry and runs the same span again.
    EXPECT_EQ(samples_until(chip, c.flag, 3 * c.samples), c.samples);
    EXPECT_TRUE(chip.irq());
  }
}

TEST(FmChipTimers, MaskedOrDisabledTimerRaisesNothing) {
  FmChip opl(FmChip::Type::YM3812, 49715);
  opl.write(0x02, 255);
  opl.write(0x04, 0x41);  // timer 1 started but masked
  EXPECT_EQ(samples_until(opl, 0xE0, 100), -1);
  EXPECT_FALSE(opl.irq());

  FmChip opn(FmChip::Type::YM2203, static_cast<int>(FmChip::native_rate_of(FmChip::Type::YM2203)));
  opn.write(0x24, 0xFF);
  opn.write(0x25, 3);
  opn.write(0x27, 0x01);  // timer A loaded, its flag not enabled
  EXPECT_EQ(samples_until(opn, 0x03, 100), -1);
  EXPECT_FALSE(opn.irq());
}

TEST(FmChipTimers, ResetStopsBothTimers) {
  struct Case {
    FmChip::Type type;
    std::vector<Write> start;
    uint8_t flags;
    int period;  // native samples of the shorter timer
  };
  const Case cases[] = {
      {FmChip::Type::YM3812, {{0x02, 250}, {0x03, 250}, {0x04, 0x03}}, 0x60, 24},
      {FmChip::Type::YM2203, {{0x24, 0xFF}, {0x25, 0}, {0x26, 255}, {0x27, 0x0F}}, 0x03, 72},
  };
  for (const Case& c : cases) {
    FmChip chip(c.type, static_cast<int>(FmChip::native_rate_of(c.type)));
    for (const Write& w : c.start) chip.write(w.reg, w.value);
    std::vector<float> buffer(static_cast<size_t>(c.period / 2));
    chip.render(buffer.data(), static_cast<int>(buffer.size()));
    chip.reset();
    EXPECT_EQ(samples_until(chip, c.flags, 20 * c.period), -1);
    EXPECT_FALSE(chip.irq());
    // Started again, they run their full span from the start.
    for (const Write& w : c.start) chip.write(w.reg, w.value);
    const int first = samples_until(chip, c.flags, 20 * c.period);
    EXPECT_GE(first, c.period);
    EXPECT_LE(first, 4 * c.period);
  }
}

TEST(FmChipTimers, Ym3812TimerAtOutputRateFollowsNativeSamples) {
  FmChip chip(FmChip::Type::YM3812, 48000);
  chip.write(0x02, 6);  // 250 steps = 1000 native samples
  chip.write(0x04, 0x01);
  const int n = samples_until(chip, 0x40, 2000);
  // 1000 native samples at 49715 a second are 965.5 output samples at 48000.
  EXPECT_GE(n, 965);
  EXPECT_LE(n, 967);
}

}  // namespace
}  // namespace zolta::sound
