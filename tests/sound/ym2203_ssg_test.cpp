// The YM2203's SSG part through FmChip: tone pitch and levels, noise rate, the
// mixer, and the envelope shapes and period.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/fm_chip.h"
#include "sound/signal_analysis.h"

namespace zolta::sound {
namespace {

using test::Samples;

constexpr double kClock = 3993600.0;
constexpr double kFull = 10922.0 / 32768;  // one channel at its loudest
const int kNativeRate = static_cast<int>(FmChip::native_rate_of(FmChip::Type::YM2203));

struct Write {
  uint8_t reg, value;
};

Samples play(const std::vector<Write>& writes, int rate, int count) {
  FmChip chip(FmChip::Type::YM2203, rate);
  for (const Write& w : writes) chip.write(w.reg, w.value);
  return test::render(chip, count);
}

// Share of samples above the midpoint between silence and `level`.
double on_share(const Samples& s, double level) {
  size_t on = 0;
  for (float v : s) on += v > level / 2;
  return static_cast<double>(on) / static_cast<double>(s.size());
}

TEST(Ym2203Ssg, TonePitchOnEachChannel) {
  struct Case {
    int channel, period;
  };
  const Case cases[] = {{0, 284}, {1, 100}, {2, 1000}, {0, 4095}, {2, 37}};
  for (const Case& c : cases) {
    const uint8_t mixer = static_cast<uint8_t>(0x3F & ~(1 << c.channel));  // tone of that channel only
    const Samples out = play({{static_cast<uint8_t>(2 * c.channel), static_cast<uint8_t>(c.period & 0xFF)},
                              {static_cast<uint8_t>(2 * c.channel + 1), static_cast<uint8_t>(c.period >> 8)},
                              {0x07, mixer},
                              {static_cast<uint8_t>(8 + c.channel), 15}},
                             48000, 96000);
    EXPECT_NEAR(test::zero_crossing_hz(out, 48000), kClock / (64.0 * c.period), 1.0)
        << "channel " << c.channel << " period " << c.period;
  }
}

TEST(Ym2203Ssg, FixedLevelsFall3dBAStep) {
  for (int level = 0; level <= 15; ++level) {
    const Samples out = play({{0x00, 100}, {0x07, 0x3E}, {0x08, static_cast<uint8_t>(level)}}, 48000, 4800);
    double lo = 1, hi = -1;
    for (float v : out) {
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
    const double expected = level == 0 ? 0.0 : kFull * std::pow(10.0, -3.0 * (15 - level) / 20);
    EXPECT_NEAR(hi - lo, expected, 0.002) << "level " << level;
    EXPECT_NEAR(lo, 0.0, 1e-6) << "level " << level;  // the square runs between silence and its level
  }
  // All three channels at full level fill the 16-bit range.
  const Samples all = play({{0x07, 0x3F}, {0x08, 15}, {0x09, 15}, {0x0A, 15}}, 48000, 480);
  EXPECT_NEAR(all.back(), 3 * kFull, 1e-4);
}

TEST(Ym2203Ssg, NoiseShiftsAtItsPeriod) {
  // The noise generator shifts clock / (64 x period) times a second; its output
  // changes at about half of those shifts.
  for (int period : {1, 5, 16, 31}) {
    const Samples out = play({{0x06, static_cast<uint8_t>(period)}, {0x07, 0x37}, {0x08, 15}}, kNativeRate, kNativeRate);
    int changes = 0;
    for (size_t i = 1; i < out.size(); ++i) changes += (out[i] > kFull / 2) != (out[i - 1] > kFull / 2);
    const double shifts = kClock / (64.0 * period);
    EXPECT_NEAR(changes, shifts / 2, shifts * 0.03) << "period " << period;
  }
}

TEST(Ym2203Ssg, MixerCombinesToneAndNoise) {
  struct Case {
    uint8_t mixer;
    double share;  // of the time the channel is at its level
  };
  const Case cases[] = {{0x3E, 0.5}, {0x37, 0.5}, {0x36, 0.25}, {0x3F, 1.0}, {0x3D, 1.0}};
  for (const Case& c : cases) {
    const Samples out = play({{0x00, 50}, {0x06, 3}, {0x07, c.mixer}, {0x08, 15}}, kNativeRate, kNativeRate / 2);
    EXPECT_NEAR(on_share(out, kFull), c.share, 0.03) << "mixer " << int{c.mixer};
  }
}

TEST(Ym2203Ssg, EnvelopeShapesAndPeriod) {
  // Period 100: one ramp of 32 steps lasts 256 x 100 x 4 clocks = 25.64 ms.
  const double ramp_s = 256.0 * 100 * 4 / kClock;
  enum Ending { kRepeat, kSilent, kLoud };
  struct Case {
    uint8_t shape;
    bool rising;  // the first ramp goes up
    Ending ending;
    double cycle_s;  // repeating shapes: the envelope's period
  };
  const Case cases[] = {
      {0x00, false, kSilent, 0},  {0x04, true, kSilent, 0},           {0x08, false, kRepeat, ramp_s},
      {0x09, false, kSilent, 0},  {0x0A, false, kRepeat, 2 * ramp_s}, {0x0B, false, kLoud, 0},
      {0x0C, true, kRepeat, ramp_s}, {0x0D, true, kLoud, 0},          {0x0E, true, kRepeat, 2 * ramp_s},
      {0x0F, true, kSilent, 0},
  };
  const int rate = 48000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << int{c.shape});
    // Tone and noise off: the channel shows its level, here the envelope's.
    const Samples out = play({{0x07, 0x3F}, {0x08, 0x10}, {0x0B, 100}, {0x0C, 0}, {0x0D, c.shape}}, rate, rate / 2);
    const size_t ramp = static_cast<size_t>(ramp_s * rate);
    const double early = test::mean(test::slice(out, ramp / 8, ramp / 4));
    const double late = test::mean(test::slice(out, ramp * 3 / 4, ramp * 7 / 8));
    EXPECT_EQ(late > early, c.rising);
    const Samples after = test::slice(out, ramp * 2 + 10, out.size());
    switch (c.ending) {
      case kSilent: EXPECT_LT(test::peak(after), 1e-6); break;
      case kLoud: EXPECT_NEAR(test::mean(after), kFull, 1e-4); break;
      case kRepeat:
        EXPECT_NEAR(test::autocorrelation_hz(after, rate, 10, 100), 1.0 / c.cycle_s, 0.2);
        EXPECT_GT(test::peak(after), 0.9 * kFull);
        break;
    }
  }
}

}  // namespace
}  // namespace zolta::sound
