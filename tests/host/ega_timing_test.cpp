#include <gtest/gtest.h>

#include <random>

#include "ega_rig.h"
#include "host/clock.h"

namespace zolta::host {
namespace {

using testing::EgaRig;
__extension__ typedef unsigned __int128 Wide;

// Dot clocks as the crystal rates: 157.5 MHz / 11 and 16.257 MHz, in dots per ns.
struct DotClock {
  uint64_t num, den;
};
constexpr DotClock k14MHz{157'500'000, 11'000'000'000};
constexpr DotClock k16MHz{16'257'000, 1'000'000'000};

// The first ns at which the beam has reached dot, computed in 128 bits.
uint64_t ns_of_dot(Wide dot, DotClock clock) { return static_cast<uint64_t>((dot * clock.den + clock.num - 1) / clock.num); }

TEST(EgaTiming, WithoutAClockTheBeamStandsAtTheTopLeft) {
  EgaRig rig(false);
  EXPECT_EQ(rig.ega.in8(0x3DA), 0x04);
  rig.ega.set_mode(0x0E, true);
  EXPECT_EQ(rig.ega.in8(0x3DA), 0x04);
  EXPECT_FALSE(rig.ega.in_vertical_retrace());
  rig.crtc(0x10, 0x00);  // retrace from line 0
  EXPECT_EQ(rig.ega.in8(0x3DA), 0x0C);
  EXPECT_TRUE(rig.ega.in_vertical_retrace());
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0);
}

TEST(EgaTiming, RetraceOfEachMode) {
  struct Mode {
    uint8_t number;
    DotClock clock;
    uint64_t line_dots, total_lines, retrace_start, retrace_lines;
  };
  const Mode modes[] = {
      {0x0D, k14MHz, 912, 262, 225, 3},
      {0x0E, k14MHz, 912, 262, 224, 3},
      {0x10, k16MHz, 744, 366, 350, 13},
  };
  for (const Mode& m : modes) {
    EgaRig rig;
    rig.ega.set_mode(m.number, true);
    const uint64_t frame = m.line_dots * m.total_lines;
    const uint64_t start = ns_of_dot(m.retrace_start * m.line_dots, m.clock);
    const uint64_t end = ns_of_dot((m.retrace_start + m.retrace_lines) * m.line_dots, m.clock);
    EXPECT_EQ(rig.ega.next_vertical_retrace_ns(true), start) << int(m.number);
    EXPECT_EQ(rig.ega.next_vertical_retrace_ns(false), end) << int(m.number);
    rig.now_ns = start - 1;
    EXPECT_FALSE(rig.ega.in_vertical_retrace());
    EXPECT_EQ(rig.ega.in8(0x3DA), 0x05);  // below the picture, not yet in retrace
    rig.now_ns = start;
    EXPECT_TRUE(rig.ega.in_vertical_retrace());
    EXPECT_EQ(rig.ega.in8(0x3DA), 0x0D);
    // An event exactly now counts as past.
    EXPECT_EQ(rig.ega.next_vertical_retrace_ns(true), ns_of_dot(frame + m.retrace_start * m.line_dots, m.clock));
    EXPECT_EQ(rig.ega.next_vertical_retrace_ns(false), end);
    rig.now_ns = end - 1;
    EXPECT_TRUE(rig.ega.in_vertical_retrace());
    rig.now_ns = end;
    EXPECT_FALSE(rig.ega.in_vertical_retrace());
    EXPECT_EQ(rig.ega.next_vertical_retrace_ns(false), ns_of_dot(frame + (m.retrace_start + m.retrace_lines) * m.line_dots, m.clock));
  }
}

TEST(EgaTiming, StatusMatchesTheBeamAtAnyTime) {
  struct Mode {
    uint8_t number;
    DotClock clock;
    uint64_t char_dots, line_dots, total_lines, display_chars, display_lines, retrace_start, retrace_lines;
  };
  const Mode modes[] = {
      {0x0D, k14MHz, 16, 912, 262, 40, 200, 225, 3},
      {0x0E, k14MHz, 8, 912, 262, 80, 200, 224, 3},
      {0x10, k16MHz, 8, 744, 366, 80, 350, 350, 13},
  };
  std::mt19937_64 random(3);
  for (const Mode& m : modes) {
    EgaRig rig;
    rig.ega.set_mode(m.number, true);
    // Random times, then a walk in small steps as a polling loop reads.
    for (int i = 0; i < 6000; ++i) {
      rig.now_ns = i < 3000 ? random() >> (i % 64) : rig.now_ns + random() % 3000;
      const Wide dot = Wide{rig.now_ns} * m.clock.num / m.clock.den;
      const auto p = static_cast<uint64_t>(dot % (m.line_dots * m.total_lines));
      const uint64_t line = p / m.line_dots, column = p % m.line_dots / m.char_dots;
      const uint64_t into_retrace = (line + m.total_lines - m.retrace_start) % m.total_lines;
      const int status = (line >= m.display_lines || column >= m.display_chars ? 0x05 : 0x04) |
                         (into_retrace < m.retrace_lines ? 0x08 : 0);
      ASSERT_EQ(rig.ega.in8(0x3DA), status) << int(m.number) << " at " << rig.now_ns;
    }
  }
}

TEST(EgaTiming, DisplayEnableFollowsTheBeam) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  struct Case {
    uint64_t dot;
    uint8_t status;
  };
  const Case cases[] = {
      {0, 0x04}, {639, 0x04}, {640, 0x05}, {911, 0x05}, {912, 0x04},  // line 0 and its blank
      {199 * 912 + 639, 0x04}, {200 * 912, 0x05}, {262 * 912, 0x04},  // bottom, then the next frame
  };
  for (const Case& c : cases) {
    rig.now_ns = ns_of_dot(c.dot, k14MHz);
    EXPECT_EQ(rig.ega.in8(0x3DA), c.status) << "dot " << c.dot;
  }
}

TEST(EgaTiming, StartAddressTakesEffectAtTheNextRetrace) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  const uint64_t retrace = ns_of_dot(224 * 912, k14MHz);
  const uint64_t next_retrace = ns_of_dot(262 * 912 + 224 * 912, k14MHz);
  rig.now_ns = 1'000'000;
  rig.crtc(0x0C, 0x20);
  rig.crtc(0x0D, 0x00);
  EXPECT_EQ(rig.ega.display_start(), 0x0000);
  rig.now_ns = retrace - 1;
  EXPECT_EQ(rig.ega.display_start(), 0x0000);
  rig.now_ns = retrace;
  EXPECT_EQ(rig.ega.display_start(), 0x2000);

  // A pair split by a retrace: the high byte shows with the old low byte for a frame.
  rig.now_ns = next_retrace - 100'000;
  rig.crtc(0x0C, 0x40);
  rig.now_ns = next_retrace + 100'000;
  rig.crtc(0x0D, 0x10);
  EXPECT_EQ(rig.ega.display_start(), 0x4000);
  rig.now_ns = ns_of_dot(2 * 262 * 912 + 224 * 912, k14MHz);
  EXPECT_EQ(rig.ega.display_start(), 0x4010);
}

TEST(EgaTiming, VerticalInterruptBitAfterClearing) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  const uint64_t retrace = ns_of_dot(224 * 912, k14MHz);
  rig.now_ns = 1'000'000;
  rig.crtc(0x11, 0x33);  // bit 4 rises: the interrupt latch is cleared now
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0);
  rig.now_ns = retrace - 1;
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0);
  rig.now_ns = retrace;
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0x80);
  rig.now_ns = 20'000'000;
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0x80);
  rig.crtc(0x11, 0x23);
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0);  // bit 4 clear: no interrupt reported
  rig.crtc(0x11, 0x33);
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0);
  rig.now_ns = ns_of_dot(262 * 912 + 224 * 912, k14MHz);
  EXPECT_EQ(rig.ega.in8(0x3C2) & 0x80, 0x80);
}

TEST(EgaTiming, RetraceBeyondTheLastLineNeverComes) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  rig.crtc(0x07, 0x15);  // retrace start bit 8
  rig.crtc(0x10, 0xFF);  // line 511 of 262
  EXPECT_EQ(rig.ega.next_vertical_retrace_ns(true), kNever);
  EXPECT_EQ(rig.ega.next_vertical_retrace_ns(false), kNever);
  rig.now_ns = 1'000'000;
  rig.crtc(0x0C, 0x20);
  rig.now_ns = 1'000'000'000;
  EXPECT_FALSE(rig.ega.in_vertical_retrace());
  EXPECT_EQ(rig.ega.display_start(), 0x0000);
}

// Hours of emulated time: every retrace falls on the exact dot-clock frame grid.
TEST(EgaTiming, HoursOfFramesDoNotDrift) {
  EgaRig rig;
  rig.ega.set_mode(0x0E, true);
  const uint64_t frame = 912 * 262;
  const uint64_t three_hours = 3ull * 3600 * kNsPerSecond;
  uint64_t k = 0;
  while (rig.now_ns < three_hours) {
    const uint64_t next = rig.ega.next_vertical_retrace_ns(true);
    ASSERT_EQ(next, ns_of_dot(Wide{k} * frame + 224 * 912, k14MHz)) << "frame " << k;
    rig.now_ns = next;
    ++k;
  }
  EXPECT_EQ(k, 647'166u);  // every retrace start up to the first at or after 3 h

  // Far later, a page flip still waits for its retrace.
  rig.now_ns = 40ull * 3600 * kNsPerSecond;
  rig.crtc(0x0C, 0x20);
  const uint64_t flip = rig.ega.next_vertical_retrace_ns(true);
  const Wide frames = (Wide{rig.now_ns} * k14MHz.num / k14MHz.den - 224 * 912) / frame + 1;
  EXPECT_EQ(flip, ns_of_dot(frames * frame + 224 * 912, k14MHz));
  rig.now_ns = flip - 1;
  EXPECT_EQ(rig.ega.display_start(), 0x0000);
  rig.now_ns = flip;
  EXPECT_EQ(rig.ega.display_start(), 0x2000);
}

}  // namespace
}  // namespace zolta::host
