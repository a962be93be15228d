// The PC-speaker preview: pitch, level, step lengths, loops and noise pulses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sfx/speaker_preview.h"

namespace zolta::sfx {
namespace {

// The buffer starts at zero, so what it holds afterwards comes from the preview alone. At 48000
// samples a second, a count of 48000 is one second.
std::vector<float> render(SpeakerPreview& preview, int count) {
  std::vector<float> out(static_cast<size_t>(count), 0.0f);
  preview.mix(out.data(), count);
  return out;
}

// Rising zero crossings per second over [from, to).
double pitch(const std::vector<float>& s, size_t from, size_t to) {
  int rises = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] <= 0.0f && s[i] > 0.0f) {
      if (rises == 0) first = i;
      last = i;
      ++rises;
    }
  }
  // The rises enclose one period fewer than their number: rises at 100, 209 and 318 give 2 * 48000
  // / 218 = 440.4 Hz. With fewer than two there is no period to measure, and the division could be
  // by zero.
  return rises < 2 ? 0.0 : (rises - 1) * 48000.0 / static_cast<double>(last - first);
}

TEST(SfxPreview, StepsPitchLevelAndLengths) {
  SpeakerPreview preview;
  preview.play(sound::SpeakerProgram{{{10, 440.0f}, {5, 0.0f}, {10, 1000.0f}}, -1});
  const std::vector<float> s = render(preview, 48000);
  // The boundaries add up the tick counts: 10, then 10 + 5 for the rest, then 25 for the end.
  const size_t step1 = static_cast<size_t>(10 / kSpeakerTickHz * 48000);
  const size_t step2 = static_cast<size_t>(15 / kSpeakerTickHz * 48000);
  const size_t end = static_cast<size_t>(25 / kSpeakerTickHz * 48000);
  EXPECT_NEAR(pitch(s, 0, step1), 440.0, 1.0);
  EXPECT_NEAR(pitch(s, step2 + 10, end), 1000.0, 1.0);
  float peak = 0.0f;
  for (size_t i = 0; i < step1; ++i) peak = std::max(peak, std::fabs(s[i]));
  EXPECT_NEAR(peak, 0.18f, 0.001f);
  // The margins leave out the samples around each change of step, where the level may still be
  // settling.
  for (size_t i = step1 + 40; i < step2 - 2; ++i) ASSERT_NEAR(s[i], 0.0f, 1e-4f) << i;  // the rest
  EXPECT_FALSE(preview.playing);
  for (size_t i = end + 40; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
}

TEST(SfxPreview, LoopPlaysOn) {
  SpeakerPreview preview;
  // The loop goes back to step 1, so 300 Hz sounds only once and the second half of the recording
  // holds 600 Hz alone.
  preview.play(sound::SpeakerProgram{{{2, 300.0f}, {2, 600.0f}}, 1});
  const std::vector<float> s = render(preview, 48000);
  EXPECT_TRUE(preview.playing);
  EXPECT_EQ(preview.step, 1u);
  EXPECT_NEAR(pitch(s, 24000, 48000), 600.0, 1.0);
}

TEST(SfxPreview, PulsesThenStop) {
  SpeakerPreview preview;
  // Each pair is a high and a low time in microseconds: 1000 + 1000 is 48 + 48 samples, so the
  // second pulse starts at 96, is high for 24 samples and low for 72. Both end by sample 192, well
  // within the 400 rendered.
  preview.clicks({{1000.0f, 1000.0f}, {500.0f, 1500.0f}});
  EXPECT_TRUE(preview.playing);
  const std::vector<float> s = render(preview, 400);
  EXPECT_GT(s[40], 0.17f);    // first half of the first pulse
  EXPECT_LT(s[90], -0.17f);   // its second half
  EXPECT_GT(s[96 + 20], 0.17f);
  EXPECT_LT(s[96 + 40], -0.17f);
  EXPECT_FALSE(preview.playing);
  preview.clicks({});
  EXPECT_FALSE(preview.playing);
}

}  // namespace
}  // namespace zolta::sfx
