#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/clock.h"
#include "host/pit.h"
#include "host/speaker.h"

namespace zolta::host {
namespace {

constexpr int kRate = 48000;

// Counter 2 as a square wave with the given reload, gate and speaker data on at tick.
void start_tone(Pit& pit, Speaker& speaker, uint16_t reload, uint64_t tick) {
  pit.out8(0x43, 0xB6, tick);
  pit.out8(0x42, static_cast<uint8_t>(reload & 0xFF), tick);
  speaker.update(tick, false, pit);
  pit.out8(0x42, static_cast<uint8_t>(reload >> 8), tick);
  speaker.update(tick, false, pit);
  pit.set_gate2(true, tick);
  speaker.update(tick, true, pit);
}

struct Measure {
  double frequency_hz = 0;
  int16_t low = 0;
  int16_t high = 0;
};

// Frequency from the first and last rising zero crossing, interpolated between samples.
Measure measure(const std::vector<int16_t>& samples, int rate) {
  Measure m;
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + -samples[i - 1] / static_cast<double>(samples[i] - samples[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings > 1) m.frequency_hz = (crossings - 1) * rate / (last - first);
  m.low = *std::min_element(samples.begin(), samples.end());
  m.high = *std::max_element(samples.begin(), samples.end());
  return m;
}

TEST(Speaker, SilenceRendersZeros) {
  Speaker speaker;
  std::vector<int16_t> out;
  speaker.render(kPitHz, kRate, out);
  ASSERT_EQ(out.size(), 48000u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(speaker.rendered_until, kPitHz);
}

TEST(Speaker, SquareWaveFrequencyAndLevel) {
  struct Case {
    uint16_t reload;
    double hz;
  };
  for (const Case c : {Case{1193, 1193182.0 / 1193}, Case{2711, 1193182.0 / 2711}, Case{271, 1193182.0 / 271}}) {
    Pit pit;
    Speaker speaker;
    start_tone(pit, speaker, c.reload, 0);
    std::vector<int16_t> out;
    speaker.render(kPitHz, kRate, out);
    ASSERT_EQ(out.size(), 48000u);
    const Measure m = measure(out, kRate);
    EXPECT_NEAR(m.frequency_hz, c.hz, c.hz * 1e-4) << "reload " << c.reload;
    EXPECT_GE(m.high, 8000) << "reload " << c.reload;
    EXPECT_LE(m.low, -8000) << "reload " << c.reload;
    EXPECT_LE(m.high, 8192);
    EXPECT_GE(m.low, -8192);
  }
}

TEST(Speaker, HighTimeUnderOneState) {
  struct Case {
    bool data, gate;
    uint8_t mode;
    uint32_t reload;
    uint64_t start, from, to;
    double high;
  };
  const Case cases[] = {
      {false, true, 3, 10, 0, 0, 100, 0},    // no speaker data: silent
      {true, false, 3, 10, 0, 5, 105, 100},  // gate low: steady high
      {true, true, 2, 10, 0, 5, 105, 100},   // not a square wave: steady high
      {true, true, 3, 10, 0, 0, 10, 5},
      {true, true, 3, 10, 0, 3, 7, 2},
      {true, true, 3, 10, 0, 0, 25, 15},
      {true, true, 3, 10, 0, 12, 13, 1},
      {true, true, 3, 10, 0, 16, 19, 0},
      {true, true, 3, 5, 0, 0, 5, 3},        // odd reload: high for (r + 1) / 2
      {true, true, 3, 10, 100, 104, 117, 6},
  };
  for (const Case& c : cases) {
    const Speaker::State s{0, c.data, c.gate, c.mode, c.reload, c.start};
    EXPECT_DOUBLE_EQ(Speaker::high_time(s, c.from, c.to), c.high) << c.from << ".." << c.to;
  }
}

TEST(Speaker, ToggledDataIsAClickThatDecays) {
  Speaker speaker;
  Pit pit;  // counter 2's gate is low: data alone drives the cone
  const uint64_t on = scale_floor(480, kPitHz, kRate);  // the start of sample 480
  speaker.update(on, true, pit);
  std::vector<int16_t> out;
  speaker.render(kPitHz / 4, kRate, out);
  ASSERT_GT(out.size(), 1500u);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(out[480], 8192);
  for (int n : {200, 400, 1000}) {
    const double expected = 2.0 * std::pow(0.995, n) * 8191.75;
    EXPECT_NEAR(out[static_cast<size_t>(480 + n)], expected, 1.0) << n;
  }
  // Switching off again swings the other way.
  speaker.update(kPitHz / 4, false, pit);
  out.clear();
  speaker.render(kPitHz / 4 + 1000, kRate, out);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(out[0], -8000);
}

TEST(Speaker, ChangesAfterNowWaitForTheNextRender) {
  Speaker speaker;
  Pit pit;
  speaker.update(5000, true, pit);
  std::vector<int16_t> out;
  speaker.render(4000, kRate, out);
  EXPECT_EQ(speaker.history.size(), 1u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  speaker.render(6000, kRate, out);
  EXPECT_TRUE(speaker.history.empty());
  EXPECT_TRUE(speaker.current.speaker_data);
  EXPECT_GT(out.back(), 8000);
}

// A program that toggles the speaker as fast as the CPU goes: the history holds a
// change a tick, the last of each, and sounds as the changes would.
TEST(Speaker, ChangesWithinATickKeepTheLast) {
  Speaker speaker;
  Pit pit;
  for (uint64_t tick = 1; tick <= 100; ++tick)
    for (int i = 0; i < 1000; ++i) speaker.update(tick * 10, i % 2 == 0, pit);  // ends low at each tick
  speaker.update(2000, true, pit);
  EXPECT_EQ(speaker.history.size(), 101u);
  std::vector<int16_t> out;
  speaker.render(3000, kRate, out);
  EXPECT_TRUE(speaker.current.speaker_data);
  EXPECT_GT(out.back(), 8000) << "high from tick 2000 on, as the last change said";
}

TEST(Speaker, RateChangeContinuesFromTheNextWholeSample) {
  Pit pit;
  Speaker speaker;
  start_tone(pit, speaker, 1193, 0);
  std::vector<int16_t> out;
  const uint64_t half = kPitHz / 2;
  speaker.render(half, kRate, out);
  const uint64_t until = speaker.rendered_until;
  EXPECT_LE(scale_floor(out.size(), kPitHz, kRate), half);
  EXPECT_GT(scale_floor(out.size() + 1, kPitHz, kRate), half);
  EXPECT_EQ(until, scale_floor(out.size(), kPitHz, kRate));

  std::vector<int16_t> rest;
  speaker.render(kPitHz, 44100, rest);
  const uint64_t first = scale_ceil(until, 44100, kPitHz);
  EXPECT_EQ(rest.size(), 44100 - first);
  EXPECT_GE(scale_floor(first, kPitHz, 44100), until);
  EXPECT_EQ(speaker.rendered_until, kPitHz);
  EXPECT_NEAR(measure(rest, 44100).frequency_hz, 1193182.0 / 1193, 0.1);
}

// The speaker's level summed tick by tick from the recorded states, then filtered.
std::vector<int16_t> reference(const std::vector<Speaker::State>& states, uint64_t samples, int rate) {
  std::vector<int16_t> out;
  double filtered = 0, last = -1;
  size_t next = 0;
  Speaker::State s;
  for (uint64_t k = 0; k < samples; ++k) {
    const uint64_t t0 = k * kPitHz / static_cast<uint64_t>(rate);
    const uint64_t t1 = (k + 1) * kPitHz / static_cast<uint64_t>(rate);
    uint64_t high = 0;
    for (uint64_t t = t0; t < t1; ++t) {
      while (next < states.size() && states[next].time <= t) s = states[next++];
      const bool square_high = (t - s.start) % s.reload < (s.reload + 1) / 2;
      high += s.speaker_data && (!s.gate || s.mode != 3 || square_high);
    }
    const double level = 2.0 * static_cast<double>(high) / static_cast<double>(t1 - t0) - 1.0;
    filtered = 0.995 * filtered + (level - last);
    last = level;
    out.push_back(static_cast<int16_t>(std::lround(std::clamp(filtered, -1.0, 1.0) * 8191.75)));
  }
  return out;
}

// Retuning, gating and switching at odd ticks, at reloads from 2 to 65536.
TEST(Speaker, RenderMatchesATickByTickReference) {
  Pit pit;
  Speaker speaker;
  std::vector<Speaker::State> states;
  const auto record = [&](uint64_t tick, bool data) {
    speaker.update(tick, data, pit);
    states.push_back(speaker.history.back());
  };
  const auto tone = [&](uint64_t tick, uint8_t control, uint32_t reload, bool data) {
    pit.out8(0x43, control, tick);
    pit.out8(0x42, static_cast<uint8_t>(reload & 0xFF), tick);
    pit.out8(0x42, static_cast<uint8_t>(reload >> 8 & 0xFF), tick);
    record(tick, data);
  };
  tone(100, 0xB6, 2, true);
  pit.set_gate2(true, 777);
  record(777, true);
  tone(5003, 0xB6, 3, true);
  tone(9001, 0xB6, 12, true);
  tone(15555, 0xB6, 1193, true);
  tone(40000, 0xB6, 0, true);  // 65536
  record(70001, false);
  record(70013, true);  // a click
  pit.set_gate2(false, 80000);
  record(80000, true);
  tone(90000, 0xB4, 100, true);  // mode 2: a steady level here
  pit.set_gate2(true, 95001);
  tone(95001, 0xB6, 37, true);
  tone(95002, 0xB6, 41, true);  // two changes inside one sample
  record(130000, false);

  std::vector<int16_t> out;
  for (uint64_t now = 0; now < 150000; now += 3001) speaker.render(now, kRate, out);
  speaker.render(150000, kRate, out);
  EXPECT_EQ(out, reference(states, out.size(), kRate));

  // Renders a few ticks apart, most of which end no sample, give the same samples.
  Speaker stepped;
  stepped.history = states;
  std::vector<int16_t> stepped_out;
  for (uint64_t now = 0; now < 150000; now += 1 + now % 7) stepped.render(now, kRate, stepped_out);
  stepped.render(150000, kRate, stepped_out);
  EXPECT_EQ(stepped_out, out);
}

// Hours of emulated time in uneven chunks give exactly the samples that fit, and a
// tone started at tick 0 keeps its phase.
TEST(Speaker, HoursOfRenderingDoNotDrift) {
  Pit pit;
  Speaker speaker;
  start_tone(pit, speaker, 1193, 0);
  std::vector<int16_t> out;
  const uint64_t end = 2 * 3600 * kPitHz;
  uint64_t total = 0;
  uint64_t now = 0;
  uint64_t step = 1;
  while (now < end) {
    step = step * 1103515245u % 40000 + 1;  // up to about 33 ms, uneven
    now = std::min(end, now + step);
    out.clear();
    speaker.render(now, kRate, out);
    total += out.size();
  }
  EXPECT_EQ(total, 2u * 3600 * kRate);
  EXPECT_EQ(speaker.rendered_until, end);
  // The last second still has the tone's exact frequency.
  out.clear();
  speaker.render(end + kPitHz, kRate, out);
  EXPECT_NEAR(measure(out, kRate).frequency_hz, 1193182.0 / 1193, 0.05);
}

}  // namespace
}  // namespace zolta::host
