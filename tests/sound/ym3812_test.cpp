// The YM3812 behind FmChip: pitch of known F-numbers, and agreement with the
// library's Nuked OPL3 core in pitch, envelope timing and level.
#include <gtest/gtest.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <cstdio>
#include <functional>
#include <string>

#include "sound/fm_chip.h"
#include "sound/signal_analysis.h"

namespace zolta::sound {
namespace {

using test::Samples;

constexpr double kOplBase = 49715.90277777778;  // 3579545 / 72

// Register bytes of one two-operator channel-0 instrument.
struct OplOp {
  uint8_t flags_multiple;  // 20h: tremolo, vibrato, sustained, rate scaling, multiple
  uint8_t level;           // 40h: key scaling level, total level
  uint8_t attack_decay;    // 60h
  uint8_t sustain_release; // 80h
  uint8_t wave;            // E0h
};

struct OplVoice {
  const char* name;
  OplOp mod, car;
  uint8_t feedback_connection;  // C0h
};

using Writer = std::function<void(int reg, int value)>;

void load_voice(const Writer& w, const OplVoice& v) {
  w(0x01, 0x20);
  w(0x20, v.mod.flags_multiple);
  w(0x23, v.car.flags_multiple);
  w(0x40, v.mod.level);
  w(0x43, v.car.level);
  w(0x60, v.mod.attack_decay);
  w(0x63, v.car.attack_decay);
  w(0x80, v.mod.sustain_release);
  w(0x83, v.car.sustain_release);
  w(0xE0, v.mod.wave);
  w(0xE3, v.car.wave);
  w(0xC0, v.feedback_connection);
}

void set_note(const Writer& w, int fnum, int block, bool key) {
  w(0xA0, fnum & 0xFF);
  w(0xB0, (key ? 0x20 : 0) | block << 2 | fnum >> 8);
}

// A plain sine: the carrier alone (the silent modulator added, not modulating).
constexpr OplVoice kSine = {"sine", {0x21, 0x3F, 0xF0, 0x07, 0}, {0x21, 0x00, 0xF0, 0x07, 0}, 0x01};

TEST(Ym3812, NoteAtKnownFnumAndBlockHasItsPitch) {
  struct Case {
    int fnum, block, multiple;
  };
  const Case cases[] = {{0x244, 4, 1}, {0x159, 3, 1}, {0x2AE, 5, 1}, {0x200, 2, 1}, {0x244, 4, 2}, {0x244, 3, 0}, {0x1D0, 6, 1}};
  for (const Case& c : cases) {
    FmChip chip(FmChip::Type::YM3812, 48000);
    OplVoice v = kSine;
    v.car.flags_multiple = static_cast<uint8_t>(0x20 | c.multiple);
    v.mod.flags_multiple = static_cast<uint8_t>(0x20 | c.multiple);
    const Writer w = [&chip](int r, int x) { chip.write(static_cast<uint8_t>(r), static_cast<uint8_t>(x)); };
    load_voice(w, v);
    set_note(w, c.fnum, c.block, true);
    const Samples s = test::render(chip, 48000);
    const double factor = c.multiple == 0 ? 0.5 : c.multiple;
    const double expected = c.fnum * std::ldexp(kOplBase, c.block - 20) * factor;
    const double measured = test::zero_crossing_hz(test::slice(s, 2400, 48000), 48000);
    EXPECT_NEAR(measured, expected, 1.0) << "fnum " << c.fnum << " block " << c.block << " multiple " << c.multiple;
  }
}

TEST(Ym3812, FirstOutputSampleStartsFromSilence) {
  FmChip chip(FmChip::Type::YM3812, 48000);
  EXPECT_EQ(chip.native_rate(), 49715u);
  const Writer w = [&chip](int r, int x) { chip.write(static_cast<uint8_t>(r), static_cast<uint8_t>(x)); };
  load_voice(w, kSine);
  set_note(w, 0x244, 4, true);
  float out[4] = {1, 1, 1, 1};
  chip.render(out, 4);
  EXPECT_EQ(out[0], 0.0f);
  chip.render(out, 0);
  chip.render(out, -3);
}

// The same register writes on both emulations, measured on the chip's native rate.
struct Rendered {
  Samples sound;
  double rate;
};

constexpr int kNative = 49716;
constexpr int kKeyOff = kNative / 2;

Rendered render_fmopl(const OplVoice& v, int fnum, int block) {
  FmChip chip(FmChip::Type::YM3812, static_cast<int>(FmChip::native_rate_of(FmChip::Type::YM3812)));
  const Writer w = [&chip](int r, int x) { chip.write(static_cast<uint8_t>(r), static_cast<uint8_t>(x)); };
  load_voice(w, v);
  set_note(w, fnum, block, true);
  Samples s(kNative);
  chip.render(s.data(), kKeyOff);
  set_note(w, fnum, block, false);
  chip.render(s.data() + kKeyOff, kNative - kKeyOff);
  return {s, static_cast<double>(chip.native_rate())};
}

Rendered render_nuked(const OplVoice& v, int fnum, int block) {
  opl3_chip chip;
  OPL3_Reset(&chip, kNative);
  const Writer w = [&chip](int r, int x) { OPL3_WriteReg(&chip, static_cast<Bit16u>(r), static_cast<Bit8u>(x)); };
  load_voice(w, v);
  set_note(w, fnum, block, true);
  Samples s(kNative);
  for (int i = 0; i < kNative; ++i) {
    if (i == kKeyOff) set_note(w, fnum, block, false);
    Bit16s frame[2];
    OPL3_Generate(&chip, frame);
    s[static_cast<size_t>(i)] = frame[0] / 32768.0f;
  }
  return {s, static_cast<double>(kNative)};
}

// Timing in milliseconds of the envelope, on RMS windows of one period of the
// note: when it first comes within 3 dB of its loudest, when it falls 20 dB below
// that while held, and when it falls 20 dB below its key-off level once released.
struct EnvelopeTimes {
  double attack_ms = -1, decay_ms = -1, release_ms = -1;
  double held_level = 0;  // RMS over the middle of the held note
};

EnvelopeTimes measure(const Rendered& r, double note_hz) {
  const size_t window = static_cast<size_t>(std::lround(r.rate / note_hz));
  const double window_ms = 1000.0 * static_cast<double>(window) / r.rate;
  const std::vector<double> env = test::envelope(r.sound, window);
  const size_t off = static_cast<size_t>(kKeyOff) / window;
  double loudest = 0;
  for (size_t i = 0; i < off; ++i) loudest = std::max(loudest, env[i]);
  const auto ms = [window_ms](int index) { return index < 0 ? -1.0 : index * window_ms; };
  EnvelopeTimes t;
  t.attack_ms = ms(test::first_above(env, loudest, 0.7079));
  const int top = test::first_above(env, loudest, 1.0);
  const int decayed = test::first_below(env, loudest, 0.1, static_cast<size_t>(top));
  t.decay_ms = decayed >= 0 && static_cast<size_t>(decayed) < off ? ms(decayed) : -1;
  const int released = test::first_below(env, env[off - 1], 0.1, off);
  t.release_ms = released >= 0 ? ms(released) - ms(static_cast<int>(off)) : -1;
  t.held_level = test::rms(test::slice(r.sound, 5000, 20000));
  return t;
}

TEST(Ym3812, AgreesWithNukedOpl3InPitchEnvelopeAndLevel) {
  // Tolerances: pitch 0.5 Hz; decay and release times 15% or 5 ms, attack times
  // 25% or 5 ms (fmopl's release runs about a tenth faster, its slow attacks a
  // fifth); level relative to the plain sine 1 dB (the two cores differ by a
  // constant output scale).
  const OplVoice voices[] = {
      kSine,
      {"fm feedback", {0x21, 0x10, 0xF0, 0x07, 0}, {0x21, 0x00, 0xF0, 0x07, 0}, 0x0C},
      {"percussive", {0x01, 0x18, 0xF5, 0x46, 0}, {0x01, 0x00, 0xF5, 0x46, 0}, 0x0A},
      {"slow attack", {0x21, 0x3F, 0x84, 0x27, 0}, {0x21, 0x00, 0x84, 0x27, 0}, 0x01},
      {"slower attack", {0x21, 0x3F, 0x64, 0x27, 0}, {0x21, 0x00, 0x64, 0x27, 0}, 0x01},
      {"quieter", {0x21, 0x3F, 0xF0, 0x07, 0}, {0x21, 0x10, 0xF0, 0x07, 0}, 0x01},
      {"half sine", {0x21, 0x3F, 0xF0, 0x07, 0}, {0x21, 0x00, 0xF0, 0x07, 1}, 0x01},
      {"bell", {0x23, 0x20, 0xF2, 0x15, 0}, {0x21, 0x04, 0xF2, 0x15, 0}, 0x06},
      {"long release", {0x21, 0x3F, 0xF0, 0x05, 0}, {0x21, 0x00, 0xF0, 0x05, 0}, 0x01},
      {"decay to sustain", {0x21, 0x3F, 0xF3, 0x57, 0}, {0x21, 0x00, 0xF6, 0x47, 0}, 0x01},
  };
  const double note_hz = 0x244 * std::ldexp(kOplBase, 4 - 20);
  const EnvelopeTimes fm_ref = measure(render_fmopl(kSine, 0x244, 4), note_hz);
  const EnvelopeTimes nk_ref = measure(render_nuked(kSine, 0x244, 4), note_hz);
  for (const OplVoice& v : voices) {
    SCOPED_TRACE(v.name);
    const Rendered a = render_fmopl(v, 0x244, 4);
    const Rendered b = render_nuked(v, 0x244, 4);
    const double pa = test::autocorrelation_hz(test::slice(a.sound, 2000, 12000), a.rate, 100, 2000);
    const double pb = test::autocorrelation_hz(test::slice(b.sound, 2000, 12000), b.rate, 100, 2000);
    EXPECT_NEAR(pa, pb, 0.5);
    EXPECT_NEAR(pa, note_hz, 0.5);

    const EnvelopeTimes ta = measure(a, note_hz);
    const EnvelopeTimes tb = measure(b, note_hz);
    const auto close = [](double x, double y, double share = 0.15) {
      return std::fabs(x - y) <= std::max(5.0, share * std::max(x, y));
    };
    EXPECT_TRUE(close(ta.attack_ms, tb.attack_ms, 0.25)) << ta.attack_ms << " vs " << tb.attack_ms;
    EXPECT_TRUE(close(ta.decay_ms, tb.decay_ms)) << ta.decay_ms << " vs " << tb.decay_ms;
    EXPECT_TRUE(close(ta.release_ms, tb.release_ms)) << ta.release_ms << " vs " << tb.release_ms;
    EXPECT_GE(ta.release_ms, 0);
    EXPECT_NEAR(test::db(ta.held_level / fm_ref.held_level), test::db(tb.held_level / nk_ref.held_level), 1.0);
  }
}

}  // namespace
}  // namespace zolta::sound
