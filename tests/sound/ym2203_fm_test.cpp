// The YM2203's FM part through FmChip: every algorithm's carriers and
// modulators, pitch with multiple and detune, envelope rates with key scaling and
// sustain level, SSG-EG, channel 3's special and CSM modes, prescaler, fidelity.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sound/fm_chip.h"
#include "sound/signal_analysis.h"

namespace zolta::sound {
namespace {

using test::Samples;

constexpr int kRate = 48000;
constexpr double kFmRate = 3993600.0 / 72;  // FM samples a second at the first prescaler
constexpr int kFnum = 1040;                 // with block 4: about 440 Hz
constexpr int kBlock = 4;

// The phase step is the F-number shifted by the block, added once per FM sample to a 20-bit phase.
// For 1040 at block 4 it is 1040 x 8 = 8320, and 8320 x 55466.7 / 1048576 gives 440.1 Hz.
double fm_hz(int fnum, int block, double multiple = 1.0, double fm_rate = kFmRate) {
  return fnum * std::ldexp(1.0, block - 1) * fm_rate / (1 << 20) * multiple;
}

// One operator's registers.
struct OpnOp {
  uint8_t detune_multiple = 0x01;  // 30h
  uint8_t level = 0;               // 40h, total level 0-127
  uint8_t scale_attack = 0x1F;     // 50h
  uint8_t decay = 0;               // 60h
  uint8_t sustain_rate = 0;        // 70h
  uint8_t sustain_release = 0x0F;  // 80h
  uint8_t ssg_eg = 0;              // 90h
};

// The two differ only in total level: 127 is the strongest attenuation, 0 is none. Both use the
// fastest attack and no decay, so a held note keeps one level and tests can measure any stretch
// after the start.
constexpr OpnOp kSilent = {0x01, 127, 0x1F, 0, 0, 0x0F, 0};
constexpr OpnOp kFull = {0x01, 0, 0x1F, 0, 0, 0x0F, 0};

// ops in the order S1, S2, S3, S4 (register offsets 0, 8, 4, C).
void load_channel(FmChip& chip, int ch, const std::array<OpnOp, 4>& ops, int algorithm, int feedback = 0) {
  // The register order swaps the middle operators: S2 sits at offset 8 and S3 at offset 4. Callers
  // index by operator number, so this table is the one place that knows about the swap.
  constexpr int kOffset[4] = {0, 8, 4, 12};
  for (int s = 0; s < 4; ++s) {
    const int base = ch + kOffset[s];
    chip.write(static_cast<uint8_t>(0x30 + base), ops[s].detune_multiple);
    chip.write(static_cast<uint8_t>(0x40 + base), ops[s].level);
    chip.write(static_cast<uint8_t>(0x50 + base), ops[s].scale_attack);
    chip.write(static_cast<uint8_t>(0x60 + base), ops[s].decay);
    chip.write(static_cast<uint8_t>(0x70 + base), ops[s].sustain_rate);
    chip.write(static_cast<uint8_t>(0x80 + base), ops[s].sustain_release);
    chip.write(static_cast<uint8_t>(0x90 + base), ops[s].ssg_eg);
  }
  // Feedback fills bits 3-5 and the algorithm bits 0-2, so both must stay within 0-7 to keep out
  // of each other's bits.
  chip.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(feedback << 3 | algorithm));
}

void set_frequency(FmChip& chip, int ch, int fnum, int block) {
  // The high byte goes first because the chip latches it and applies both when the low byte
  // arrives. For 1040 at block 4 the writes are 24h, then 10h.
  chip.write(static_cast<uint8_t>(0xA4 + ch), static_cast<uint8_t>(block << 3 | fnum >> 8));
  chip.write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
}

// The upper four bits key the four operators together and the low bits pick the channel; with them
// clear, the same write releases the note.
void key(FmChip& chip, int ch, bool on) { chip.write(0x28, static_cast<uint8_t>((on ? 0xF0 : 0) | ch)); }

// Each call builds its own chip, so no envelope or phase carries over between renders. Key-on
// comes last, after the patch and pitch, which makes sample 0 the start of the note. The length is
// in milliseconds: the default 300 gives 14400 samples.
Samples play(const std::array<OpnOp, 4>& ops, int algorithm, int seconds_ms = 300, int feedback = 0) {
  FmChip chip(FmChip::Type::YM2203, kRate);
  load_channel(chip, 1, ops, algorithm, feedback);
  set_frequency(chip, 1, kFnum, kBlock);
  key(chip, 1, true);
  return test::render(chip, kRate * seconds_ms / 1000);
}

// Which of S1-S4 are heard in each algorithm.
constexpr std::array<std::array<bool, 4>, 8> kCarriers = {{
    {false, false, false, true},
    {false, false, false, true},
    {false, false, false, true},
    {false, false, false, true},
    {false, true, false, true},
    {false, true, true, true},
    {false, true, true, true},
    {true, true, true, true},
}};

TEST(Ym2203Fm, EachAlgorithmSoundsItsCarriersAtThePitchAndLevel) {
  const double hz = fm_hz(kFnum, kBlock);
  for (int alg = 0; alg < 8; ++alg) {
    int carriers = 0;
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(testing::Message() << "algorithm " << alg << " operator S" << s + 1);
      std::array<OpnOp, 4> ops = {kSilent, kSilent, kSilent, kSilent};
      ops[s] = kFull;
      // Skips the first 50 ms, so the measurement covers only the settled note, up to the end of
      // the default render.
      const Samples out = test::slice(play(ops, alg), 2400, 14400);
      if (kCarriers[alg][s]) {
        ++carriers;
        EXPECT_NEAR(test::zero_crossing_hz(out, kRate), hz, 1.0);
        EXPECT_NEAR(test::peak(out), 8191.0 / 32768, 0.01);  // one full operator
      } else {
        // A modulator on its own only shifts the phase of carriers that are fully attenuated, so
        // nothing should reach the output.
        EXPECT_LT(test::rms(out), 1e-4);
      }
    }
    // All carriers together, in phase: their levels add up.
    std::array<OpnOp, 4> all = {kSilent, kSilent, kSilent, kSilent};
    for (int s = 0; s < 4; ++s) {
      if (kCarriers[alg][s]) all[s] = kFull;
    }
    // Peaks add only because one key-on starts all operators at the same phase and pitch. With
    // four carriers the sum is 4 x 0.25, about full scale, and the tolerance grows with the count.
    const Samples out = test::slice(play(all, alg), 2400, 14400);
    EXPECT_NEAR(test::peak(out), carriers * 8191.0 / 32768, 0.01 * carriers) << "algorithm " << alg;
  }
}

TEST(Ym2203Fm, ModulatorsAndFeedbackShapeTheToneButKeepItsPitch) {
  const double hz = fm_hz(kFnum, kBlock);
  for (int alg = 0; alg < 8; ++alg) {
    SCOPED_TRACE(testing::Message() << "algorithm " << alg);
    std::array<OpnOp, 4> plain = {kSilent, kSilent, kSilent, kSilent};
    std::array<OpnOp, 4> modulated;
    for (int s = 0; s < 4; ++s) {
      if (kCarriers[alg][s]) plain[s] = kFull;
      modulated[s] = kFull;
      if (!kCarriers[alg][s]) modulated[s].level = 0x10;  // modulators 12 dB down
    }
    // Algorithm 7 has no modulator: S1's feedback makes the overtones there.
    const int feedback = alg == 7 ? 6 : 0;
    const Samples a = test::slice(play(plain, alg), 4800, 14400);
    const Samples b = test::slice(play(modulated, alg, 300, feedback), 4800, 14400);
    EXPECT_LT(test::goertzel_amplitude(a, kRate, 2 * hz), 0.003);
    // The second and third harmonics are summed so that an algorithm which favours one of them
    // still passes; the plain version must show almost none of the second.
    EXPECT_GT(test::goertzel_amplitude(b, kRate, 2 * hz) + test::goertzel_amplitude(b, kRate, 3 * hz), 0.02);
    // Overtones can add zero crossings within a period, so pitch comes from autocorrelation here.
    // The limits allow lags of 24 to 240 samples around the expected 109; twice the period, 218,
    // is also in range, but the first strong lag wins.
    EXPECT_NEAR(test::autocorrelation_hz(b, kRate, 200, 2000), hz, 1.0);
  }
}

TEST(Ym2203Fm, MultipleAndDetuneSetThePitch) {
  // The phase step at block 4 is 8320; key code 18 detunes by 3 (DT 1) or 9 (DT 3).
  struct Case {
    uint8_t detune_multiple;
    double expected;
  };
  const double hz = fm_hz(kFnum, kBlock);
  const Case cases[] = {
      {0x01, hz}, {0x00, hz / 2}, {0x02, hz * 2}, {0x05, hz * 5},
      {0x31, hz * (8320 + 9) / 8320}, {0x71, hz * (8320 - 9) / 8320}, {0x11, hz * (8320 + 3) / 8320},
  };
  for (const Case& c : cases) {
    std::array<OpnOp, 4> ops = {kSilent, kSilent, kSilent, kFull};
    ops[3].detune_multiple = c.detune_multiple;
    // A full second is measured because the detunes are tiny: 3 steps in 8320 move 440.1 Hz by
    // only 0.16 Hz, and 9 steps by 0.48 Hz. The 0.1 Hz tolerance has to stay below the smaller
    // shift.
    const Samples out = test::slice(play(ops, 0, 1100), 4800, 52800);
    EXPECT_NEAR(test::zero_crossing_hz(out, kRate), c.expected, 0.1) << "30h = " << int{c.detune_multiple};
  }
}

// Envelope slope in dB per second between -6 dB and -40 dB of the start level,
// on windows of one period of the note.
double decay_db_per_second(const Samples& s, double note_hz) {
  // Windows of a whole period keep the RMS from rippling with the waveform; at 440.1 Hz that is
  // 109 samples.
  const size_t window = static_cast<size_t>(std::lround(kRate / note_hz));
  const std::vector<double> env = test::envelope(s, window);
  // The reference is the second window, because the first contains the onset. The loop below
  // starts there too.
  const double top = env.empty() ? 0 : env[1];
  std::vector<double> t, level;
  for (size_t i = 1; i < env.size(); ++i) {
    const double d = test::db(env[i] / top);
    // The limits drop the start of the curve and its quiet tail, leaving the part that is a
    // straight line in dB.
    if (d < -6 && d > -40) {
      t.push_back(static_cast<double>(i * window) / kRate);
      level.push_back(d);
    }
  }
  // The sign is flipped so that a falling envelope gives a positive rate. Fewer than four points
  // give 0, which fails the caller's comparison, since its expected rates are above zero.
  return t.size() < 4 ? 0.0 : -test::slope(t, level);
}

// The documented rate: 10-bit attenuation (0.09375 dB a step) grows at every
// third FM sample by a pattern averaging (4 + (rate & 3)) / 8 per 2^(11 - rate / 4) steps.
double expected_db_per_second(int rate) {
  // For rate 34 the pattern averages 6/8 and the divisor is 2^3, so 0.09375 steps per clock, which
  // comes to about 162.5 dB per second.
  const double per_clock = (4 + (rate & 3)) / 8.0 / std::ldexp(1.0, 11 - rate / 4);
  return 0.09375 * per_clock * kFmRate / 3;
}

TEST(Ym2203Fm, DecayAndReleaseFollowTheirRatesAndKeyScaling) {
  struct Case {
    const char* name;
    int block;
    uint8_t scale_attack, decay, sustain_release;
    bool release;
    // Key code 26 at block 6 adds 26 >> 3 = 3 without key scaling but all 26 with key scale 3, so
    // the same decay of 10 gives rate 23 or 46. The decay cases use sustain level 15, the lowest,
    // so that the decay does not stop early.
    int rate;  // effective rate: 2 x decay (4 x release + 2) + key code >> (3 - key scale)
  };
  // At F-number 1040 the key code is block x 4 + 2.
  const Case cases[] = {
      {"decay 16", 4, 0x1F, 16, 0xF0, false, 32 + 2},
      {"decay 20", 4, 0x1F, 20, 0xF0, false, 40 + 2},
      {"decay 10 block 6", 6, 0x1F, 10, 0xF0, false, 20 + 3},
      {"decay 10 block 6 key scale 3", 6, 0xDF, 10, 0xF0, false, 20 + 26},
      {"decay 10 block 2 key scale 3", 2, 0xDF, 10, 0xF0, false, 20 + 10},
      {"release 8", 4, 0x1F, 0, 0x08, true, 34 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FmChip chip(FmChip::Type::YM2203, kRate);
    OpnOp op = kFull;
    op.scale_attack = c.scale_attack;
    op.decay = c.decay;
    op.sustain_release = c.sustain_release;
    load_channel(chip, 0, {kSilent, kSilent, kSilent, op}, 0);
    set_frequency(chip, 0, kFnum, c.block);
    key(chip, 0, true);
    if (c.release) {
      // The held part is rendered and thrown away, so the samples measured later begin at key-off,
      // just as they begin at key-on in the decay cases.
      Samples held(static_cast<size_t>(kRate / 10));
      chip.render(held.data(), static_cast<int>(held.size()));
      key(chip, 0, false);
    }
    const double expected = expected_db_per_second(c.rate);
    // Long enough for a 60 dB fall, which passes the -40 dB end of the fit. The slowest case, rate
    // 23, needs about 2.5 s, under the cap.
    const int ms = static_cast<int>(std::min(4000.0, 60000.0 / expected));
    const Samples out = test::render(chip, kRate * ms / 1000);
    EXPECT_NEAR(decay_db_per_second(out, fm_hz(kFnum, c.block)), expected, 0.05 * expected);
  }
}

TEST(Ym2203Fm, DecayStopsAtTheSustainLevel) {
  for (int sl : {2, 4, 9}) {
    OpnOp op = kFull;
    op.decay = 24;
    op.sustain_release = static_cast<uint8_t>(sl << 4 | 0x0F);
    const Samples out = play({kSilent, kSilent, kSilent, op}, 0, 400);
    const double full = 8191.0 / 32768 / std::sqrt(2.0);  // RMS of an undamped operator
    // By 300 ms the fast decay has long reached its floor, and a sustain rate of 0 keeps it there.
    // Each sustain step is 3 dB, so level 9 should sit at -27 dB.
    const double held = test::rms(test::slice(out, 14400, 19200));
    EXPECT_NEAR(test::db(held / full), -3.0 * sl, 0.75) << "sustain level " << sl;
  }
}

TEST(Ym2203Fm, SsgEnvelopeShapes) {
  enum Outcome { kRepeats, kEndsSilent, kEndsLoud };
  struct Case {
    uint8_t ssg_eg;
    Outcome outcome;
  };
  const Case cases[] = {{0x08, kRepeats}, {0x09, kEndsSilent}, {0x0A, kRepeats}, {0x0B, kEndsLoud},
                        {0x0C, kRepeats}, {0x0D, kEndsLoud},   {0x0E, kRepeats}, {0x0F, kEndsSilent}};
  const double hz = fm_hz(kFnum, kBlock);
  const size_t window = static_cast<size_t>(std::lround(kRate / hz));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SSG-EG " << int{c.ssg_eg});
    OpnOp op = kFull;
    op.decay = 20;
    op.sustain_release = 0xF0;
    op.ssg_eg = c.ssg_eg;
    const Samples out = play({kSilent, kSilent, kSilent, op}, 0, 400);
    // Dropping the first 100 ms gives the one-shot shapes time to reach their final state, so only
    // repeating shapes still move in the windows that follow.
    const std::vector<double> env = test::envelope(test::slice(out, kRate / 10, out.size()), window);
    const double full = 8191.0 / 32768 / std::sqrt(2.0);
    double lo = 1, hi = 0;
    int swings = 0;
    bool loud = env[0] > full / 2;
    for (double e : env) {
      lo = std::min(lo, e);
      hi = std::max(hi, e);
      // Counts crossings of half the full level, so one fall and return makes two swings and the
      // six required below mean three round trips.
      if ((e > full / 2) != loud) {
        loud = !loud;
        ++swings;
      }
    }
    switch (c.outcome) {
      case kRepeats:
        EXPECT_GT(test::db(hi / std::max(lo, 1e-9)), 20.0);
        EXPECT_GE(swings, 6);
        break;
      case kEndsSilent: EXPECT_LT(hi, full * 0.01); break;
      // The quietest window is tested here and the loudest in the silent case, so a single stray
      // window is enough to fail either.
      case kEndsLoud: EXPECT_NEAR(test::db(lo / full), 0.0, 0.5); break;
    }
  }
}

// Channel 3 with four carriers at F-numbers for S1 (A9h), S2 (AAh), S3 (A8h), S4 (A2h).
Samples channel3(uint8_t mode, bool key_on, const std::vector<std::pair<uint8_t, uint8_t>>& timer = {}) {
  FmChip chip(FmChip::Type::YM2203, kRate);
  OpnOp op = kFull;
  // The slow release keeps a note audible after key-off. This matters in CSM mode, where the timer
  // does the keying and no key-on is written to 28h.
  op.sustain_release = 0x05;
  load_channel(chip, 2, {op, op, op, op}, 7);
  const int fnums[4] = {700, 1100, 1500, 1900};  // S1 S2 S3 S4
  const uint8_t low[3] = {0xA9, 0xAA, 0xA8};
  for (int s = 0; s < 3; ++s) {
    // Each operator's high byte is four registers above its low byte and is again written first.
    // S4 has no extra pair: it uses the channel's ordinary frequency, which drives all four
    // operators in normal mode.
    chip.write(static_cast<uint8_t>(low[s] + 4), static_cast<uint8_t>(kBlock << 3 | fnums[s] >> 8));
    chip.write(low[s], static_cast<uint8_t>(fnums[s] & 0xFF));
  }
  set_frequency(chip, 2, fnums[3], kBlock);
  for (const auto& [reg, value] : timer) chip.write(reg, value);
  // The mode write also starts timer A when bit 0 is set, so the timer's period must already be
  // loaded. Rendering follows without delay, which lets a test count the overflow from sample 0.
  chip.write(0x27, mode);
  if (key_on) key(chip, 2, true);
  return test::render(chip, kRate / 2);
}

TEST(Ym2203Fm, Channel3SpecialModeGivesEachOperatorItsFrequency) {
  const int fnums[4] = {700, 1100, 1500, 1900};
  const Samples special = test::slice(channel3(0x40, true), 2400, 24000);
  const Samples normal = test::slice(channel3(0x00, true), 2400, 24000);
  for (int s = 0; s < 4; ++s) {
    const double hz = fm_hz(fnums[s], kBlock);
    EXPECT_NEAR(test::goertzel_amplitude(special, kRate, hz), 8191.0 / 32768, 0.02) << "S" << s + 1;
    if (s < 3) {
      EXPECT_LT(test::goertzel_amplitude(normal, kRate, hz), 0.005) << "S" << s + 1;
    }
  }
  // In normal mode the four operators share S4's pitch, 804 Hz, and add up there to about full
  // scale.
  EXPECT_NEAR(test::goertzel_amplitude(normal, kRate, fm_hz(fnums[3], kBlock)), 4 * 8191.0 / 32768, 0.05);
}

TEST(Ym2203Fm, CsmModeKeysChannel3AtEachTimerAOverflow) {
  // Timer A of 1024 - 524 = 500 steps of 72 clocks: 9.0 ms.
  const std::vector<std::pair<uint8_t, uint8_t>> timer = {{0x24, 524 >> 2}, {0x25, 524 & 3}};
  const Samples csm = channel3(0x85, false, timer);
  // The control run has the same timer and the special frequencies but not the CSM bit, so its
  // silence shows that an overflow alone keys nothing.
  const Samples plain_timer = channel3(0x45, false, timer);
  const size_t overflow = static_cast<size_t>(std::lround(500 * 72 / 3993600.0 * kRate));
  // The overflow falls at sample 433. Two samples of margin allow for rounding before it, and the
  // loudness check starts 50 samples after it to leave room for the attack.
  EXPECT_LT(test::peak(test::slice(csm, 0, overflow - 2)), 1e-4);
  EXPECT_GT(test::rms(test::slice(csm, overflow + 50, overflow + 500)), 0.05);
  EXPECT_LT(test::peak(plain_timer), 1e-4);
}

TEST(Ym2203Fm, PrescalerAndFidelityScaleTheFmClock) {
  struct Case {
    const char* name;
    std::vector<uint8_t> addresses;
    FmChip::Fidelity fidelity;
    double fm_rate;
  };
  const Case cases[] = {
      {"reset: 1/6", {}, FmChip::Fidelity::max, kFmRate},
      {"2Dh: 1/6", {0x2D}, FmChip::Fidelity::max, kFmRate},
      {"2Dh 2Eh: 1/3", {0x2D, 0x2E}, FmChip::Fidelity::max, kFmRate * 2},
      {"2Fh: 1/2", {0x2F}, FmChip::Fidelity::max, kFmRate * 3},
      {"medium fidelity", {}, FmChip::Fidelity::medium, kFmRate},
      {"lowest fidelity", {}, FmChip::Fidelity::min, kFmRate},
      {"lowest fidelity 2Dh 2Eh", {0x2D, 0x2E}, FmChip::Fidelity::min, kFmRate * 2},
  };
  for (const Case& c : cases) {
    FmChip chip(FmChip::Type::YM2203, kRate, 0, c.fidelity);
    // Selecting the address is what sets the prescaler, so the value is a dummy. Order counts: 2Eh
    // gives 1/3 here because 2Dh came before it.
    for (uint8_t a : c.addresses) chip.write(a, 0);
    load_channel(chip, 0, {kSilent, kSilent, kSilent, kFull}, 0);
    set_frequency(chip, 0, 600, 3);
    key(chip, 0, true);
    const Samples out = test::slice(test::render(chip, kRate / 2), 2400, 24000);
    // The same registers should give about 127, 254 or 381 Hz as the prescaler changes, while a
    // change of fidelity must leave the pitch alone.
    EXPECT_NEAR(test::zero_crossing_hz(out, kRate), fm_hz(600, 3, 1.0, c.fm_rate), 1.0) << c.name;
  }
}

}  // namespace
}  // namespace zolta::sound
