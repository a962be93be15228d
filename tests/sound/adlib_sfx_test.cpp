// The AdLib effect player rendered and measured: levels and pitches of the tables,
// the three pitch modes, the speaker program's step times, the engine note, the
// channel choice, and a stopped note's release at its own pitch.
#include <gtest/gtest.h>

#include <cmath>

#include "signal_analysis.h"
#include "sound/adlib_backend.h"
#include "sound/adlib_sfx.h"

namespace zolta::sound {
namespace {

// 48 samples make one millisecond exactly, so the tests can count whole milliseconds without
// rounding drift.
constexpr int kRate = 48000;
constexpr int kMs = kRate / 1000;

// A sine carrier with a silent modulator: one zero crossing a period.
OplPatch sine(uint8_t release = 15) {
  // Level 63 is the strongest attenuation of the 6-bit OPL level, so the modulator barely bends
  // the carrier. Release 15 is the fastest rate, which lets the silence checks start soon after
  // key-off.
  OplPatch p;
  p.mod.level = 63;
  p.car.release = release;
  return p;
}

SfxVoice voice(SfxVoice::Pitch pitch, float hz, float time_ms) {
  SfxVoice v;
  v.patch = sine();
  v.pitch = pitch;
  v.hz = hz;
  v.time_ms = time_ms;
  return v;
}

// Replaces same-named defaults and keeps the rest. The engine also gets the sine patch, because a
// richer timbre could add zero crossings and spoil the pitch measurement.
SfxBank bank_with(const std::map<std::string, SfxVoice, std::less<>>& sounds) {
  SfxBank bank = SfxBank::defaults();
  bank.engine.patch = sine();
  for (const auto& [name, v] : sounds) bank.sounds[name] = v;
  return bank;
}

// Successive calls continue the same player, so the times in a test add up: 199 ms and then 60 ms
// ends at 259 ms.
test::Samples ms(AdlibSfx& sfx, int count) { return test::render(sfx, count * kMs); }
double hz_of(const test::Samples& s) { return test::zero_crossing_hz(s, kRate); }

TEST(AdlibTables, VolumeToLevel) {
  // A level step is 0.75 dB. Volume 50 is 6.02 dB down, 8.03 steps, hence 8; volume 1 is 40 dB
  // down, 53.3 steps, hence 53. Zero and below give the quietest level, and above 100 is held at
  // 0.
  const std::pair<int, int> cases[] = {{100, 0}, {50, 8}, {1, 53}, {0, 63}, {-5, 63}, {150, 0}};
  for (const auto& [volume, level] : cases) EXPECT_EQ(volume_to_level(volume), level) << volume;
}

TEST(AdlibTables, OplPitch) {
  const std::pair<double, OplPitch> cases[] = {
      {440, {4, 580}}, {6000, {7, 989}}, {9000, {7, 989}}, {0, {0, 0}}, {-10, {0, 0}}};
  // 440 Hz needs F-number 580 in block 4; block 3 would need 1160, beyond the 10-bit limit of
  // 1023. 9000 Hz gives the same result as 6000 Hz, so high pitches are clamped instead of
  // overflowing.
  for (const auto& [hz, pitch] : cases) {
    EXPECT_EQ(opl_pitch(hz), pitch) << hz;
  }
  // Every block's F-number reproduces the frequency.
  for (double hz : {30.0, 220.0, 1000.0, 4000.0}) {
    const OplPitch p = opl_pitch(hz);
    EXPECT_NEAR(p.fnum * kOplBaseHz / std::ldexp(1.0, 20 - p.block), hz, hz * 0.002) << hz;
    EXPECT_LE(p.fnum, 1023);
  }
}

TEST(AdlibSfx, FixedPitchAndLength) {
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", voice(SfxVoice::Pitch::fixed, 300, 200)}}));
  sfx.start("x", nullptr);
  const test::Samples on = ms(sfx, 199);
  EXPECT_TRUE(sfx.playing("x"));
  EXPECT_NEAR(hz_of(test::slice(on, 20 * kMs, 190 * kMs)), 300, 2);
  const double level = test::rms(test::slice(on, 100 * kMs, 190 * kMs));
  EXPECT_GT(level, 0.05);
  const test::Samples after = ms(sfx, 60);
  EXPECT_FALSE(sfx.playing("x"));
  // The window covers 239 to 259 ms, leaving the release 39 ms to die away.
  EXPECT_LT(test::rms(test::slice(after, 40 * kMs, 60 * kMs)), level * 0.05) << "released at 200 ms";
}

TEST(AdlibSfx, SweepGlidesEvenlyInSemitones) {
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", voice(SfxVoice::Pitch::sweep, 200, 400)}}));
  // The voice helper has no end pitch, so the bank is read back, given one and set again before
  // the start.
  SfxBank bank = sfx.bank();
  bank.sounds["x"].to_hz = 800;
  sfx.set_bank(bank);
  sfx.start("x", nullptr);
  const test::Samples s = ms(sfx, 400);
  // Measured over 20 ms at the start, the middle and the end.
  EXPECT_NEAR(hz_of(test::slice(s, 0, 20 * kMs)), 200 * std::pow(4.0, 0.025), 8);
  // Two octaves in 400 ms put the midpoint at 200 * 4^0.5 = 400 Hz, where a glide linear in Hz
  // would reach 500. The outer windows are centred at 10 and 390 ms, a fortieth of the glide from
  // each end, hence the exponents of 0.025.
  EXPECT_NEAR(hz_of(test::slice(s, 190 * kMs, 210 * kMs)), 400, 10);
  EXPECT_NEAR(hz_of(test::slice(s, 380 * kMs, 400 * kMs)), 800 * std::pow(4.0, -0.025), 25);
  EXPECT_FALSE(sfx.playing("x"));
}

TEST(AdlibSfx, OriginalFollowsTheStepsOnChunkBoundaries) {
  SfxVoice v = voice(SfxVoice::Pitch::original, 440, 0);
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", v}}));
  // 10 ticks (137.3 ms) at 500 Hz, a rest, then 750 Hz; it ends after 30 ticks (411.9 ms).
  const SpeakerProgram program{{{10, 500}, {10, 0}, {10, 750}}, -1};
  sfx.start("x", &program);
  const test::Samples first = ms(sfx, 137);
  // The first sound on an idle player lands on channel 8, so the step can be read there.
  EXPECT_EQ(sfx.voice(8).step, 0u);
  EXPECT_NEAR(hz_of(test::slice(first, 10 * kMs, 137 * kMs)), 500, 3);
  const test::Samples rest = ms(sfx, 1);
  EXPECT_EQ(sfx.voice(8).step, 1u) << "the step changes in the chunk that holds its tick time";
  // A step of 0 Hz is a rest: the key goes up while the program keeps counting time.
  EXPECT_FALSE(sfx.voice(8).keyed);
  const test::Samples silence = ms(sfx, 137);
  EXPECT_LT(test::rms(test::slice(silence, 60 * kMs, 130 * kMs)), 0.002);
  EXPECT_EQ(sfx.voice(8).step, 2u);
  // This reaches 411 ms, just short of the end at 411.9 ms; the next 2 ms cross it.
  const test::Samples last = ms(sfx, 136);
  EXPECT_NEAR(hz_of(test::slice(last, 10 * kMs, 130 * kMs)), 750, 4);
  EXPECT_TRUE(sfx.playing("x"));
  ms(sfx, 2);
  EXPECT_FALSE(sfx.playing("x")) << "ends after its last step";
}

TEST(AdlibSfx, OriginalLoopsUntilStopped) {
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", voice(SfxVoice::Pitch::original, 440, 0)}}));
  const SpeakerProgram program{{{5, 600}, {5, 900}}, 0};
  sfx.start("x", &program);
  const test::Samples s = ms(sfx, 2000);
  EXPECT_TRUE(sfx.playing("x"));
  // The 600 Hz step of the last full round (each round 10 ticks, 137.3 ms).
  const double round_ms = 10 / kSpeakerTickHz * 1000;
  // 14 rounds end at about 1922.4 ms, so the window starts at 1926 ms. Its 60 ms fit inside the
  // 68.7 ms step, clear of the change to 900 Hz.
  const auto at = static_cast<size_t>(std::ceil(14 * round_ms) + 3) * kMs;
  EXPECT_NEAR(hz_of(test::slice(s, at, at + 60 * kMs)), 600, 6);
  sfx.stop("x");
  EXPECT_FALSE(sfx.playing("x"));
}

TEST(AdlibSfx, RetriggerReleasesTheKeyForOneChunk) {
  SfxVoice v = voice(SfxVoice::Pitch::original, 440, 0);
  v.retrigger = true;
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", v}}));
  // Both steps have the same pitch, so only the key state can separate them.
  const SpeakerProgram program{{{5, 600}, {5, 600}}, -1};
  sfx.start("x", &program);
  ms(sfx, 68);  // 5 ticks: 68.66 ms
  EXPECT_TRUE(sfx.voice(8).keyed);
  EXPECT_EQ(sfx.voice(8).step, 0u);
  ms(sfx, 1);
  EXPECT_EQ(sfx.voice(8).step, 1u);
  EXPECT_FALSE(sfx.voice(8).keyed) << "keyed off for the chunk where the step starts";
  ms(sfx, 1);
  EXPECT_TRUE(sfx.voice(8).keyed);
}

TEST(AdlibSfx, OriginalWithoutProgramPlays400MsAtItsHz) {
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", voice(SfxVoice::Pitch::original, 350, 0)}}));
  const SpeakerProgram empty;
  // A null program and one without steps must both fall back to the voice's own pitch, although
  // its length is 0.
  for (const SpeakerProgram* program : {static_cast<const SpeakerProgram*>(nullptr), &empty}) {
    sfx.start("x", program);
    const test::Samples s = ms(sfx, 399);
    EXPECT_TRUE(sfx.playing("x"));
    EXPECT_NEAR(hz_of(test::slice(s, 20 * kMs, 390 * kMs)), 350, 2);
    ms(sfx, 2);
    EXPECT_FALSE(sfx.playing("x"));
  }
}

TEST(AdlibSfx, EngineNoteKeyedOffByZeroAndByTheBank) {
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({}));
  sfx.engine(true, 110);
  test::Samples s = ms(sfx, 100);
  EXPECT_NEAR(hz_of(test::slice(s, 20 * kMs, 100 * kMs)), 110, 1);
  const double level = test::rms(test::slice(s, 20 * kMs, 100 * kMs));
  sfx.engine(true, 0);
  // Checked before more rendering: a pitch of 0 lifts the key at once, even with the engine on.
  EXPECT_FALSE(sfx.engine_keyed());
  s = ms(sfx, 100);
  EXPECT_LT(test::rms(test::slice(s, 60 * kMs, 100 * kMs)), level * 0.05);

  sfx.engine(true, 150);
  s = ms(sfx, 50);
  EXPECT_NEAR(hz_of(test::slice(s, 10 * kMs, 50 * kMs)), 150, 1.5);
  SfxBank bank = sfx.bank();
  bank.engine.ratio = 2;
  sfx.set_bank(bank);
  s = ms(sfx, 50);
  EXPECT_NEAR(hz_of(test::slice(s, 10 * kMs, 50 * kMs)), 300, 3) << "a new bank replays the note at its ratio";
  bank.engine.enabled = false;
  sfx.set_bank(bank);
  EXPECT_FALSE(sfx.engine_keyed());
  s = ms(sfx, 100);
  EXPECT_LT(test::rms(test::slice(s, 60 * kMs, 100 * kMs)), level * 0.05);
}

TEST(AdlibSfx, ChannelChoice) {
  std::map<std::string, SfxVoice, std::less<>> sounds;
  // 5000 ms keeps the sounds from expiring during the test, so channels are freed only by stopping
  // or stealing.
  for (int i = 0; i < 9; ++i) sounds["s" + std::to_string(i)] = voice(SfxVoice::Pitch::fixed, 200 + 50 * i, 5000);
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with(sounds));
  for (int i = 0; i < 8; ++i) {
    sfx.start("s" + std::to_string(i), nullptr);
    ms(sfx, 1);
  }
  // The last silent free channel wins: channel 8 first, then down.
  EXPECT_EQ(sfx.voice(8).name, "s0");
  EXPECT_EQ(sfx.voice(1).name, "s7");
  sfx.start("s8", nullptr);
  EXPECT_EQ(sfx.voice(8).name, "s8") << "the ninth takes the oldest one's channel";
  EXPECT_FALSE(sfx.playing("s0"));

  // A restart stops the old one; with only ringing free channels the first is taken.
  sfx.stop("s3");
  // s3 held channel 5 and s4 channel 4. Nothing is rendered after the stops, so both still ring,
  // and the search takes the lower one, 4. Rendering here could let them fall silent and change
  // the choice.
  sfx.start("s4", nullptr);
  int active = 0;
  for (int ch = 1; ch <= 8; ++ch) active += sfx.voice(ch).active && sfx.voice(ch).name == "s4";
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(sfx.voice(4).active);
  EXPECT_EQ(sfx.voice(4).name, "s4");
  EXPECT_FALSE(sfx.voice(5).active);
}

TEST(AdlibSfx, DisabledVoiceIsNotStarted) {
  SfxVoice v = voice(SfxVoice::Pitch::fixed, 300, 200);
  v.enabled = false;
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", v}}));
  sfx.start("x", nullptr);
  EXPECT_FALSE(sfx.playing("x"));
}

TEST(AdlibSfx, StopReleasesAtTheNotesPitch) {
  SfxVoice v = voice(SfxVoice::Pitch::fixed, 400, 0);
  // A slow release leaves enough tail to measure its pitch; the default of 15 would fade too soon.
  v.patch = sine(4);
  AdlibSfx sfx(kRate);
  sfx.set_bank(bank_with({{"x", v}}));
  sfx.start("x", nullptr);
  const test::Samples on = ms(sfx, 100);
  const double level = test::rms(test::slice(on, 50 * kMs, 100 * kMs));
  sfx.stop("x");
  const test::Samples tail = ms(sfx, 300);
  const test::Samples early = test::slice(tail, 0, 50 * kMs);
  EXPECT_NEAR(hz_of(early), 400, 3);
  EXPECT_GT(test::rms(early), level * 0.2) << "a release, not a cut";
  // 50 ms hold 20 whole periods of 400 Hz, so a real tone averages out near zero. A tail whose
  // pitch had dropped to 0 would freeze the wave and leave an offset.
  EXPECT_LT(std::fabs(test::mean(early)), level * 0.05);
  EXPECT_LT(test::rms(test::slice(tail, 250 * kMs, 300 * kMs)), test::rms(early) * 0.5) << "and it decays";
}

TEST(AdlibBackend, CoversEverythingAndAddsTwoAndAHalfTimes) {
  AdlibBackend backend(kRate);
  EXPECT_TRUE(backend.covers("no such sound"));
  AdlibSfx reference(kRate);
  backend.engine({true, 200.0f, 0, false, 0});
  reference.engine(true, 200.0f);
  // Starting from 1.0 instead of silence shows that render mixes into the buffer and does not
  // overwrite it.
  std::vector<float> out(4800, 1.0f);
  backend.render(out.data(), 4800);
  const test::Samples alone = test::render(reference, 4800);
  for (size_t i = 0; i < out.size(); i += 97) EXPECT_NEAR(out[i], 1.0f + 2.5f * alone[i], 1e-5) << i;
}

}  // namespace
}  // namespace zolta::sound
