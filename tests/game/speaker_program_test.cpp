// The game's speaker programs: the sequence decoder, the noise pulses, the programs
// read from the fake game, and those programs against what the emulated speaker plays.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/game/sound_rig.h"

namespace zolta::game::testing {
namespace {

constexpr double kTickS = 16384.0 / 1193182.0;
constexpr double kRate = 48000.0;

SoundEvents::Program decode(const std::map<uint16_t, uint16_t>& words, uint16_t start) {
  return decode_sequence(
      [&words](uint16_t a) {
        const auto it = words.find(a);
        return it == words.end() ? uint16_t{0xFFFF} : it->second;
      },
      start);
}

TEST(SpeakerProgram, DivisorHz) {
  EXPECT_NEAR(divisor_hz(0x1000), 291.304, 0.001);
  EXPECT_NEAR(divisor_hz(0), 18.2065086, 1e-5);
  EXPECT_NEAR(divisor_hz(1), 1193181.8, 0.1);
}

TEST(SpeakerProgram, DecodeSequence) {
  // A loop back to the first entry: the jump adds its tick to the last step.
  SoundEvents::Program p = decode({{0x100, 5}, {0x102, 0x1000}, {0x104, 0}, {0x106, 4}}, 0x100);
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].ticks, 6);
  EXPECT_NEAR(p.steps[0].hz, 291.304, 0.001);
  EXPECT_EQ(p.loop, 0);

  p = decode({{0x100, 0}, {0x102, 0}}, 0x100);
  EXPECT_TRUE(p.steps.empty());
  EXPECT_EQ(p.loop, -1);

  // A rest, divisor 0, the end; a jump to an entry that wasn't played is no loop.
  p = decode({{0x100, 2}, {0x102, 0xFFFF}, {0x104, 3}, {0x106, 0}, {0x108, 0}, {0x10A, 0x10}}, 0x100);
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].hz, 0.0f);
  EXPECT_NEAR(p.steps[1].hz, 18.2065, 1e-4);
  EXPECT_EQ(p.steps[1].ticks, 3);
  EXPECT_EQ(p.loop, -1);

  // A loop into the middle, wrapping below offset 0.
  p = decode({{0xFFF8, 1}, {0xFFFA, 100}, {0xFFFC, 2}, {0xFFFE, 200}, {0x0000, 0}, {0x0002, 4}}, 0xFFF8);
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.loop, 1);
  EXPECT_EQ(p.steps[1].ticks, 3);

  // Without an end: 256 entries.
  std::map<uint16_t, uint16_t> endless;
  for (uint32_t a = 0; a < 0x10000; a += 2) endless[static_cast<uint16_t>(a)] = 7;
  p = decode(endless, 0);
  EXPECT_EQ(p.steps.size(), 256u);
  EXPECT_EQ(p.loop, -1);
}

TEST(SpeakerProgram, NoisePulses) {
  const NoiseParams crash{100, 0x00FF, 0x40, 3, false};
  const auto slow = noise_pulses(crash, 12'000'000, 1);
  const auto fast = noise_pulses(crash, 140'000'000, 1);
  ASSERT_EQ(slow.size(), 100u);
  ASSERT_EQ(fast.size(), 100u);
  for (size_t i = 0; i < slow.size(); ++i) {
    EXPECT_NEAR(slow[i].first_us / fast[i].first_us, 140.0 / 12.0, 1e-4);
    EXPECT_NEAR(slow[i].second_us / fast[i].second_us, 140.0 / 12.0, 1e-4);
  }
  // Not random: s climbs by `add` per pulse.
  EXPECT_NEAR(slow[0].second_us, ((0x40 + 3) * 10 + 15) / 12.0, 1e-3);
  EXPECT_NEAR(slow[1].second_us, ((0x40 + 6) * 10 + 15) / 12.0, 1e-3);
  // The first pulse from seed 1: x = 1103527590, e = (x >> 16) & FFh.
  const uint32_t x = 1u * 1103515245u + 12345u;
  EXPECT_NEAR(slow[0].first_us, (((x >> 16) & 0xFF) * 10 + 70) / 12.0, 1e-3);
  // Random: s is e + add; a zero loop count runs 65536 passes.
  const auto grind = noise_pulses({50, 0, 0, 0, true}, 12'000'000, 1);
  EXPECT_NEAR(grind[0].first_us, (65536.0 * 10 + 70) / 12.0, 0.01);
  EXPECT_NEAR(grind[0].second_us, (65536.0 * 10 + 15) / 12.0, 0.01);
  EXPECT_EQ(noise_pulses({65536, 1, 1, 1, false}, 12e6, 1).size(), 65536u);
  EXPECT_TRUE(noise_pulses({0, 1, 1, 1, false}, 12e6, 1).empty());
  EXPECT_TRUE(noise_pulses({-3, 1, 1, 1, false}, 12e6, 1).empty());
}

TEST(SpeakerProgram, EngineArithmetic) {
  EXPECT_EQ(engine_slide(60, 50, 7), 0x8005);
  EXPECT_EQ(engine_slide(20, 20, 7), 0);
  EXPECT_EQ(engine_slide(19, 19, 7), 0x40);
  EXPECT_EQ(engine_slide(53, 60, 7), 0x40);
  EXPECT_EQ(engine_slide(54, 60, 7), 7);
  EXPECT_EQ(engine_pitch_tick(0x1000, 0x20, 0), 0x1020);
  EXPECT_EQ(engine_pitch_tick(0xB001, 0x20, 0), 0xB001);
  EXPECT_EQ(engine_pitch_tick(0x13FF, 0x8002, 90), 0x13FF);
  EXPECT_EQ(engine_pitch_tick(0x14FF, 0x8002, 53), 0x14FF);
  EXPECT_EQ(engine_pitch_tick(0x14FF, 0x8002, 54), static_cast<uint16_t>(0x14FF + 2 * (54 - 85)));
  EXPECT_EQ(engine_pitch_tick(0x2000, 0x8003, 90), 0x2000 + 15);
}

TEST(SpeakerProgram, ProgramsOfTheFakeGame) {
  SoundGame g;
  SoundEvents events(*g.machine);
  const SoundEvents::Program title = events.program(Sfx::title_tune);
  ASSERT_EQ(title.steps.size(), 5u);
  EXPECT_EQ(title.steps[2].hz, 0.0f);
  EXPECT_EQ(title.steps[4].ticks, 20);
  EXPECT_EQ(events.program(Sfx::engine).loop, 0);
  EXPECT_EQ(events.program(Sfx::skid).steps.size(), 2u);
  EXPECT_EQ(events.program(Sfx::siren).steps[1].ticks, 9);
  EXPECT_EQ(events.program(Sfx::win_tune).steps.size(), 4u);
  const SoundEvents::Program garage = events.program(Sfx::garage_rev);
  ASSERT_EQ(garage.steps.size(), 1u);
  EXPECT_NEAR(garage.steps[0].hz, divisor_hz(0x0700), 1e-3);
  EXPECT_NEAR(events.program(Sfx::countdown_beep).steps.at(0).hz, divisor_hz(0x0A00), 1e-3);
  EXPECT_EQ(events.program(Sfx::countdown_go).steps.at(0).ticks, 12);
  EXPECT_EQ(events.program(Sfx::crash_rail).pulses.size(), 1500u);
  EXPECT_TRUE(events.program(Sfx::crash_rail).steps.empty());
  EXPECT_EQ(events.program(Sfx::gear_grind).pulses.size(), 600u);
  EXPECT_TRUE(events.program(Sfx::horn).steps.empty());
  EXPECT_TRUE(events.program(Sfx::thud).pulses.empty());

  // Without the game's own loading instructions there is no program.
  g.poke8(kCodeBase + 0x8BCE, 0xAA);
  g.poke8(kCodeBase + 0x95AE, 0xB0);
  g.poke8(kCodeBase + 0x95C9, 0xB9);
  EXPECT_TRUE(events.program(Sfx::garage_rev).steps.empty());
  EXPECT_TRUE(events.program(Sfx::countdown_beep).steps.empty());
  EXPECT_TRUE(events.program(Sfx::countdown_go).steps.empty());
}

// A stretch of one frequency in the recording.
struct ToneRun {
  double start_s = 0;
  double length_s = 0;
  double hz = 0;
};

// Runs of steady period between rising zero crossings; a silence or a change of
// more than 2% starts a new run.
std::vector<ToneRun> runs(const std::vector<int16_t>& audio, size_t from) {
  std::vector<double> crossings;
  for (size_t i = from + 1; i < audio.size(); ++i) {
    const double a = audio[i - 1], b = audio[i];
    if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  std::vector<ToneRun> out;
  size_t first = 0;
  for (size_t i = 1; i <= crossings.size(); ++i) {
    const double base = i - first >= 2 ? crossings[first + 1] - crossings[first] : 0;
    const bool ends = i == crossings.size() ||
                      (i - first >= 2 && std::fabs((crossings[i] - crossings[i - 1]) - base) > 0.02 * base) ||
                      (i - first == 1 && crossings[i] - crossings[i - 1] > 400);
    if (!ends) continue;
    if (i - first >= 4) {
      const double span = crossings[i - 1] - crossings[first];
      const double period = span / static_cast<double>(i - 1 - first);
      out.push_back({(crossings[first] - static_cast<double>(from)) / kRate, (span + period) / kRate, kRate / period});
    }
    first = i;
  }
  return out;
}

TEST(SpeakerProgram, ProgramsMatchTheEmulatedSpeaker) {
  struct Case {
    Sfx sfx;
    uint16_t routine;
    uint16_t ax;
    double play_ms;
  };
  const Case cases[] = {{Sfx::title_tune, 0x2030, 0x9304, 900}, {Sfx::win_tune, 0x2030, 0x92C4, 700},
                        {Sfx::countdown_beep, 0x95AD, 0, 200},  {Sfx::countdown_go, 0x95C9, 0, 300},
                        {Sfx::siren, 0x2030, 0x9292, 900},      {Sfx::skid, 0x2030, 0x927E, 500},
                        {Sfx::garage_rev, 0x8BCB, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(sfx_name(c.sfx));
    SoundGame g;
    SoundEvents events(*g.machine);
    const SoundEvents::Program program = events.program(c.sfx);
    ASSERT_FALSE(program.steps.empty());
    const size_t from = g.audio.size();
    g.call(c.routine, c.ax);
    g.run_ms(c.play_ms);
    g.call(0x2010);  // silence

    // The steps as played, the loop followed, rests as gaps between runs.
    const std::vector<ToneRun> heard = runs(g.audio, from);
    size_t step = 0;
    double expected_start_s = -1;
    double t_s = 0;
    int compared = 0;
    for (size_t r = 0; r < heard.size() && step < program.steps.size(); ++r) {
      while (program.steps[step].hz == 0) {  // a rest
        t_s += program.steps[step].ticks * kTickS;
        ++step;
      }
      const SoundEvents::Step& s = program.steps[step];
      if (expected_start_s < 0) expected_start_s = heard[r].start_s - t_s;  // the first tick's phase
      EXPECT_NEAR(heard[r].hz, s.hz, 0.005 * s.hz) << "run " << r;
      if (r + 1 < heard.size()) {  // the last run is cut by the silence
        EXPECT_NEAR(heard[r].length_s, s.ticks * kTickS, kTickS) << "run " << r;
        EXPECT_NEAR(heard[r].start_s - expected_start_s, t_s, kTickS) << "run " << r;
      }
      ++compared;
      t_s += s.ticks * kTickS;
      ++step;
      if (step == program.steps.size() && program.loop >= 0) step = static_cast<size_t>(program.loop);
    }
    size_t tones = 0;
    for (const auto& s : program.steps) tones += s.hz > 0 ? 1 : 0;
    EXPECT_GE(compared, static_cast<int>(tones));
  }
}

}  // namespace
}  // namespace zolta::game::testing
