// The YM2203's SSG part through FmChip: tone pitch, the prescaler, the measured
// level table, noise rate, the mixer, and the envelope shapes and periods.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/fm_chip.h"
#include "sound/signal_analysis.h"

namespace zolta::sound {
namespace {

using test::Samples;

constexpr double kClock = 3993600.0;
constexpr double kSsgClock = kClock / 2;  // the SSG's input clock at the first prescaler
constexpr double kFull = 16382.0 / 32768;  // one channel at its loudest
const int kNativeRate = static_cast<int>(FmChip::native_rate_of(FmChip::Type::YM2203));

struct Write {
  uint8_t reg, value;
};

Samples play(const std::vector<Write>& writes, int rate, int count, FmChip::Fidelity fidelity = FmChip::Fidelity::max) {
  FmChip chip(FmChip::Type::YM2203, rate, 0, fidelity);
  for (const Write& w : writes) chip.write(w.reg, w.value);
  return test::render(chip, count);
}

// A tone on one channel alone at its loudest fixed level.
std::vector<Write> tone(int channel, int period) {
  return {{static_cast<uint8_t>(2 * channel), static_cast<uint8_t>(period & 0xFF)},
          {static_cast<uint8_t>(2 * channel + 1), static_cast<uint8_t>(period >> 8)},
          {0x07, static_cast<uint8_t>(0x3F & ~(1 << channel))},
          {static_cast<uint8_t>(8 + channel), 15}};
}

// Share of samples above the midpoint between silence and `level`.
double on_share(const Samples& s, double level) {
  size_t on = 0;
  for (float v : s) on += v > level / 2;
  return static_cast<double>(on) / static_cast<double>(s.size());
}

// The smallest lag at which the samples from `from` on repeat exactly, or 0.
size_t exact_period(const Samples& s, size_t from) {
  for (size_t lag = 1; from + 2 * lag <= s.size(); ++lag) {
    size_t i = from;
    while (i + lag < s.size() && s[i] == s[i + lag]) ++i;
    if (i + lag == s.size()) return lag;
  }
  return 0;
}

TEST(Ym2203Ssg, TonePitchOnEachChannel) {
  // f = SSG clock / (16 x period); period 284 is the A at 440 Hz.
  struct Case {
    int channel, period;
    double hz;
  };
  const Case cases[] = {{0, 284, 439.44}, {1, 100, 1248.0}, {2, 1000, 124.8}, {0, 4095, 30.476}, {2, 37, 3372.97}};
  for (const Case& c : cases) {
    EXPECT_NEAR(kSsgClock / (16.0 * c.period), c.hz, 0.01);
    const Samples out = play(tone(c.channel, c.period), 48000, 96000);
    EXPECT_NEAR(test::zero_crossing_hz(out, 48000), c.hz, c.hz * 1e-4 + 0.01)
        << "channel " << c.channel << " period " << c.period;
  }
}

TEST(Ym2203Ssg, PrescalerSetsTheSsgClock) {
  // The SSG runs at the chip clock / 2 from reset and after 2Dh, at the chip clock
  // after 2Dh then 2Eh, and at twice the chip clock after 2Fh, at every fidelity.
  struct Case {
    const char* name;
    std::vector<uint8_t> addresses;
    FmChip::Fidelity fidelity;
    double ssg_clock;
  };
  const Case cases[] = {
      {"reset", {}, FmChip::Fidelity::max, kClock / 2},
      {"2Dh", {0x2D}, FmChip::Fidelity::max, kClock / 2},
      {"2Dh 2Eh", {0x2D, 0x2E}, FmChip::Fidelity::max, kClock},
      {"2Fh", {0x2F}, FmChip::Fidelity::max, kClock * 2},
      {"2Fh then 2Dh", {0x2F, 0x2D}, FmChip::Fidelity::max, kClock / 2},
      {"medium fidelity 2Dh 2Eh", {0x2D, 0x2E}, FmChip::Fidelity::medium, kClock},
      {"lowest fidelity", {}, FmChip::Fidelity::min, kClock / 2},
      {"lowest fidelity 2Fh", {0x2F}, FmChip::Fidelity::min, kClock * 2},
  };
  for (const Case& c : cases) {
    std::vector<Write> writes;
    for (uint8_t a : c.addresses) writes.push_back({a, 0});
    for (const Write& w : tone(0, 284)) writes.push_back(w);
    const Samples out = play(writes, 48000, 48000, c.fidelity);
    const double hz = c.ssg_clock / (16.0 * 284);
    EXPECT_NEAR(test::zero_crossing_hz(out, 48000), hz, hz * 1e-4 + 0.01) << c.name;
  }
}

TEST(Ym2203Ssg, LevelsFollowTheMeasuredTable) {
  // The envelope walks the 32 steps: shape 0Dh rises from step 0 and holds step 31.
  // Period 100: each step lasts 8 x 100 SSG clocks, 400 native samples.
  struct Step {
    int step;
    int32_t level;
  };
  const Step steps[] = {{0, 0}, {1, 32}, {15, 1112}, {31, 16382}};
  const Samples ramp = play({{0x07, 0x3F}, {0x08, 0x10}, {0x0B, 100}, {0x0C, 0}, {0x0D, 0x0D}}, kNativeRate, 40 * 400);
  for (const Step& s : steps) {
    EXPECT_FLOAT_EQ(ramp[static_cast<size_t>(s.step) * 400 + 200] * 32768.0f, static_cast<float>(s.level)) << "step " << s.step;
  }
  EXPECT_FLOAT_EQ(ramp.back() * 32768.0f, 16382.0f);

  // A fixed level L sounds step 2L + 1; level 0 is silent.
  struct Fixed {
    int level;
    int32_t amplitude;
  };
  for (const Fixed& f : {Fixed{0, 0}, Fixed{1, 141}, Fixed{7, 1112}, Fixed{15, 16382}}) {
    // Tone and noise off: the channel shows its level.
    const Samples out = play({{0x07, 0x3F}, {0x09, static_cast<uint8_t>(f.level)}}, 48000, 48);
    EXPECT_FLOAT_EQ(out.back() * 32768.0f, static_cast<float>(f.amplitude)) << "level " << f.level;
  }

  // A tone runs between silence and its level.
  const Samples square = play(tone(1, 100), 48000, 4800);
  EXPECT_NEAR(test::peak(square), kFull, 1e-6);
  double low = 1;
  for (float v : square) low = std::min(low, static_cast<double>(v));
  EXPECT_NEAR(low, 0.0, 1e-6);

  // The three channels at full level add up.
  const Samples all = play({{0x07, 0x3F}, {0x08, 15}, {0x09, 15}, {0x0A, 15}}, 48000, 480);
  EXPECT_NEAR(all.back(), 3 * kFull, 1e-4);
}

TEST(Ym2203Ssg, NoiseShiftsAtItsPeriod) {
  // The noise generator shifts SSG clock / (16 x period) times a second (a period of
  // 0 acts as 1). At the native rate a shift lasts a whole number of samples: the
  // shortest run of the output is one shift, and the output changes at about half
  // of the shifts.
  struct Case {
    int period;
    double shifts_per_s;
  };
  for (const Case& c : {Case{0, 124800}, Case{1, 124800}, Case{8, 15600}, Case{31, 4025.8}}) {
    EXPECT_NEAR(kSsgClock / (16.0 * std::max(c.period, 1)), c.shifts_per_s, 0.1);
    const Samples out = play({{0x06, static_cast<uint8_t>(c.period)}, {0x07, 0x37}, {0x08, 15}}, kNativeRate, kNativeRate);
    int changes = 0;
    size_t shortest = out.size(), last_change = 0;
    // From the second sample: the first is the resampler's starting silence.
    for (size_t i = 2; i < out.size(); ++i) {
      if ((out[i] > kFull / 2) == (out[i - 1] > kFull / 2)) continue;
      ++changes;
      if (last_change > 0) shortest = std::min(shortest, i - last_change);
      last_change = i;
    }
    EXPECT_NEAR(static_cast<double>(shortest), kNativeRate / c.shifts_per_s, 1.0) << "period " << c.period;
    EXPECT_NEAR(changes, c.shifts_per_s / 2, c.shifts_per_s * 0.03) << "period " << c.period;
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

TEST(Ym2203Ssg, EnvelopePeriods) {
  // One envelope step every 8 x period SSG clocks, 32 steps a ramp: the saw (08h)
  // repeats every ramp, the triangle (0Eh) every two.
  struct Case {
    uint8_t shape;
    int period;
    double cycle_ms;
  };
  for (const Case& c : {Case{0x0E, 200, 51.28}, Case{0x08, 50, 6.41}, Case{0x0C, 50, 6.41}, Case{0x0A, 1, 0.2564}}) {
    const double ramps = c.shape == 0x0E || c.shape == 0x0A ? 2 : 1;
    EXPECT_NEAR(ramps * 32 * 8 * c.period / kSsgClock * 1000, c.cycle_ms, 0.005);
    const Samples out = play({{0x07, 0x3F}, {0x08, 0x10}, {0x0B, static_cast<uint8_t>(c.period)}, {0x0C, 0}, {0x0D, c.shape}},
                             kNativeRate, kNativeRate / 4);
    const size_t period = exact_period(out, 16);
    EXPECT_NEAR(period * 1000.0 / kNativeRate, c.cycle_ms, 0.005) << "shape " << int{c.shape};
  }
}

TEST(Ym2203Ssg, EnvelopeShapes) {
  // Period 200: one ramp of 32 steps lasts 32 x 8 x 200 SSG clocks = 25.64 ms.
  const double ramp_s = 32.0 * 8 * 200 / kSsgClock;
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
    const Samples out = play({{0x07, 0x3F}, {0x08, 0x10}, {0x0B, 200}, {0x0C, 0}, {0x0D, c.shape}}, rate, rate / 2);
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
