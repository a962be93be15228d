// The Macintosh backend on synthetic recordings: a sound's table rate and length and
// its fade, replacing and stopping, loops of every shape, and the engine's fade and rate.
#include <gtest/gtest.h>

#include <cmath>

#include "signal_analysis.h"
#include "sound/mac_backend.h"

namespace zolta::sound {
namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A sine of `hz` recorded at the Macintosh's 11127.27 Hz.
assets::MacSound recording(std::string name, double hz, size_t count, uint64_t loop_start = 0, uint64_t loop_end = 0) {
  assets::MacSound s;
  s.name = std::move(name);
  for (size_t i = 0; i < count; ++i) {
    s.samples.push_back(static_cast<int16_t>(16000 * std::sin(2 * kPi * hz * static_cast<double>(i) / assets::kMacSampleRate)));
  }
  s.loop_start = loop_start;
  s.loop_end = loop_end;
  return s;
}

test::Samples render(MacBackend& mac, int count) {
  test::Samples s(static_cast<size_t>(count), 0.0f);
  mac.render(s.data(), count);
  return s;
}

// The last sample above `floor`, or -1.
long last_sound(const test::Samples& s, float floor = 1e-4f) {
  for (size_t i = s.size(); i-- > 0;) {
    if (std::fabs(s[i]) > floor) return static_cast<long>(i);
  }
  return -1;
}

TEST(MacBackend, FindAndCovers) {
  std::vector<assets::MacSound> sounds = {recording("empty", 1000, 0), recording("CRASH", 1000, 100)};
  sounds[0].name = "crash";  // an empty one of the same name comes first and is passed over
  MacBackend mac(std::move(sounds), kRate);
  ASSERT_NE(mac.find("Crash"), nullptr);
  EXPECT_EQ(mac.find("Crash")->name, "CRASH");
  EXPECT_EQ(mac.find("horn"), nullptr);
  EXPECT_TRUE(mac.covers("crash_car"));
  EXPECT_TRUE(mac.covers("crash_rail"));
  EXPECT_FALSE(mac.covers("horn")) << "its recording is missing";
  EXPECT_FALSE(mac.covers("no such sound"));
  mac.start("horn", nullptr);
  EXPECT_TRUE(mac.voices().empty());
}

TEST(MacBackend, CrashCarPlaysItsLengthAtTheMacRateThenFades) {
  MacBackend mac({recording("crash", 1000, 30000)}, kRate);
  mac.start("crash_car", nullptr);
  const test::Samples s = render(mac, kRate * 11 / 10);
  EXPECT_NEAR(test::zero_crossing_hz(test::slice(s, 4800, 45000), kRate), 1000, 1);
  EXPECT_NEAR(test::peak(test::slice(s, 4800, 45000)), 16000 * MacBackend::kScale, 0.002);
  // 0.9975 s, then 10 ms of fade.
  EXPECT_NEAR(static_cast<double>(last_sound(s)) / kRate, 0.9975490196 + 0.01, 0.0005);
  EXPECT_GT(test::peak(test::slice(s, 47800, 47880)), 0.3) << "full level up to the fade";
  EXPECT_TRUE(mac.voices().empty());
  EXPECT_FALSE(mac.playing("crash_car"));
}

TEST(MacBackend, StartingTwiceReplaces) {
  MacBackend mac({recording("horn", 500, 30000)}, kRate);
  mac.start("horn", nullptr);
  render(mac, 4800);
  mac.start("horn", nullptr);
  ASSERT_EQ(mac.voices().size(), 1u);
  EXPECT_EQ(mac.voices()[0].position, 0);
  const test::Samples s = render(mac, 4800);
  EXPECT_NEAR(test::peak(s), 16000 * MacBackend::kScale, 0.002) << "one voice, not two layered";
}

TEST(MacBackend, StoppedVoiceFadesIn10Ms) {
  MacBackend mac({recording("horn", 500, 30000)}, kRate);
  mac.start("horn", nullptr);
  render(mac, 4800);
  mac.stop("horn");
  EXPECT_FALSE(mac.playing("horn")) << "at once";
  ASSERT_EQ(mac.voices().size(), 1u);
  const test::Samples s = render(mac, 960);
  EXPECT_GT(test::peak(test::slice(s, 0, 120)), 0.25);
  EXPECT_LT(test::peak(test::slice(s, 360, 480)), 0.1);
  EXPECT_LE(last_sound(s), 480);
  EXPECT_TRUE(mac.voices().empty());
}

TEST(MacBackend, EngineLoopsOfEveryShape) {
  struct Case {
    const char* what;
    uint64_t loop_start, loop_end;
  };
  const Case cases[] = {{"a loop inside", 200, 900},
                        {"a loop past the samples' end", 200, 5000},
                        {"a one-sample loop", 500, 501},
                        {"no loop: the whole sound", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacBackend mac({recording("engine", 1000, 1000, c.loop_start, c.loop_end)}, kRate);
    // At top revs the step is 0.23 samples; two seconds run through many rounds.
    mac.engine({true, 0.0f, 8000.0f, false, 0});
    const test::Samples s = render(mac, 2 * kRate);
    ASSERT_NE(mac.engine_voice(), nullptr);
    EXPECT_LT(mac.engine_voice()->position, 1000);
    if (c.loop_end == 501) {
      // Held between the looped sample and the next one.
      const std::vector<int16_t>& x = mac.find("engine")->samples;
      const double a = x[500] * MacBackend::kScale, b = x[501] * MacBackend::kScale;
      EXPECT_GE(s.back(), std::min(a, b) - 1e-6);
      EXPECT_LE(s.back(), std::max(a, b) + 1e-6);
      EXPECT_GE(mac.engine_voice()->position, 500);
    } else {
      EXPECT_GT(test::rms(test::slice(s, kRate, 2 * kRate)), 0.2) << "still sounding";
    }
  }
}

TEST(MacBackend, EngineFadesInAndFollowsTheRevs) {
  MacBackend mac({recording("engine", 1000, 11127, 0, 11127)}, kRate);
  mac.engine({true, 0.0f, 800.0f, false, 0});
  const test::Samples start = render(mac, 960);
  EXPECT_LT(test::peak(test::slice(start, 0, 100)), 0.1) << "fading in from silence";
  EXPECT_GT(test::peak(test::slice(start, 480, 960)), 0.35);
  // Idle: 4584.3 Hz, so the 1 kHz recording sounds at 412 Hz.
  const test::Samples idle = render(mac, kRate / 2);
  EXPECT_NEAR(test::zero_crossing_hz(idle, kRate), 1000 * 4584.295 / assets::kMacSampleRate, 1);
  // 5000 revs: 65000 x 11127.27 / 65536 Hz.
  mac.engine({true, 0.0f, 5000.0f, false, 0});
  const test::Samples fast = render(mac, kRate / 2);
  EXPECT_NEAR(test::zero_crossing_hz(fast, kRate), 1000 * 65000 / 65536.0, 2);
  // Off: gone after its fade, and the next one fades in again.
  mac.engine({false, 0.0f, 5000.0f, false, 0});
  render(mac, 480);
  EXPECT_EQ(mac.engine_voice(), nullptr);
  mac.engine({true, 0.0f, 800.0f, false, 0});
  ASSERT_NE(mac.engine_voice(), nullptr);
  EXPECT_EQ(mac.engine_voice()->gain, 0.0f);
}

}  // namespace
}  // namespace zolta::sound
