// The frame pacer on a clock of the test's own: frames only when due, never two within
// a refresh, none while hidden, and waits that end when the next frame is due.
#include <gtest/gtest.h>

#include "platform/frame_pacer.h"

namespace zolta {
namespace {

constexpr uint64_t kRefresh = 10'000'000;  // 100 Hz
constexpr uint64_t kMost = 500'000'000;

TEST(FramePacer, DrawsAfterEachChangeAtMostOnceARefresh) {
  FramePacer pacer(kRefresh);
  EXPECT_TRUE(pacer.due(0, true));  // the first frame at once
  pacer.drew(0);
  // Nothing changed: nothing due however long it rests, and the wait is the loop's longest.
  EXPECT_FALSE(pacer.due(5 * kRefresh, true));
  EXPECT_EQ(pacer.wait_ns(5 * kRefresh, true, kMost), kMost);
  // A change within the refresh waits for its end; then it is due, and once more a
  // refresh later (what the change moves a pass later), and then nothing.
  pacer.changed();
  pacer.changed();  // many changes within one refresh make one frame
  pacer.drew(5 * kRefresh + 100);
  pacer.changed();
  EXPECT_FALSE(pacer.due(6 * kRefresh + 99, true));
  EXPECT_EQ(pacer.wait_ns(5 * kRefresh + 104, true, kMost), kRefresh - 4);
  EXPECT_TRUE(pacer.due(6 * kRefresh + 100, true));
  EXPECT_EQ(pacer.wait_ns(6 * kRefresh + 100, true, kMost), 0u);
  pacer.drew(6 * kRefresh + 100);
  EXPECT_TRUE(pacer.due(7 * kRefresh + 100, true));  // the settling frame
  pacer.drew(7 * kRefresh + 100);
  EXPECT_FALSE(pacer.due(20 * kRefresh, true));
  EXPECT_EQ(pacer.wait_ns(20 * kRefresh, true, kMost), kMost);
  EXPECT_EQ(pacer.frames(), 4u);
}

TEST(FramePacer, HiddenDrawsNothingAndWaitsForWhatGoesOn) {
  FramePacer pacer(kRefresh);
  EXPECT_FALSE(pacer.due(0, false));  // not even the first frame
  pacer.drew(0);
  pacer.changed();
  pacer.looking = true;
  pacer.change_at(kRefresh);
  for (uint64_t t = kRefresh; t < 100 * kRefresh; t += kRefresh) EXPECT_FALSE(pacer.due(t, false));
  EXPECT_EQ(pacer.wait_ns(3 * kRefresh, false, 20'000'000), 20'000'000u);
  // Shown again, the change is drawn at once.
  EXPECT_TRUE(pacer.due(100 * kRefresh, true));
}

TEST(FramePacer, TimerDrawsWhenItsTimeComes) {
  FramePacer pacer(kRefresh);
  pacer.drew(0);
  pacer.change_at(4 * kRefresh + 3);
  pacer.change_at(9 * kRefresh);  // a later one doesn't move the earlier
  EXPECT_EQ(pacer.wait_ns(kRefresh, true, kMost), 3 * kRefresh + 3);
  EXPECT_FALSE(pacer.due(4 * kRefresh, true));
  EXPECT_TRUE(pacer.due(4 * kRefresh + 3, true));
  EXPECT_TRUE(pacer.pending(4 * kRefresh + 3));
  pacer.drew(4 * kRefresh + 3);  // a timer's frame needs no settling
  EXPECT_FALSE(pacer.due(6 * kRefresh, true));  // the timer is spent
  EXPECT_EQ(pacer.wait_ns(6 * kRefresh, true, kMost), kMost);
  // A timer sooner than a refresh after the last frame waits for the refresh.
  pacer.change_at(6 * kRefresh);
  pacer.drew(6 * kRefresh - 5);
  pacer.change_at(6 * kRefresh);
  EXPECT_EQ(pacer.wait_ns(6 * kRefresh, true, kMost), kRefresh - 5);
}

TEST(FramePacer, LookingDrawsARefreshApartAndShowsOnlyWhatDiffers) {
  FramePacer pacer(kRefresh);
  pacer.looking = true;
  Canvas canvas;
  canvas.reset(8, 4, 1, 0x102030);
  EXPECT_FALSE(pacer.same_canvas(canvas));  // nothing shown yet
  pacer.drew(0);
  EXPECT_EQ(pacer.wait_ns(1, true, kMost), kRefresh - 1);
  EXPECT_TRUE(pacer.due(kRefresh, true));
  EXPECT_FALSE(pacer.pending(kRefresh));  // a look, not a change
  EXPECT_TRUE(pacer.same_canvas(canvas));
  pacer.looked(kRefresh);
  EXPECT_EQ(pacer.frames(), 1u);
  canvas.fill_rect(2, 1, 1, 1, 0xFFFFFF);
  EXPECT_FALSE(pacer.same_canvas(canvas));
  EXPECT_TRUE(pacer.same_canvas(canvas));
  Canvas larger;
  larger.reset(8, 4, 2, 0x102030);
  larger.fill_rect(2, 1, 1, 1, 0xFFFFFF);
  EXPECT_FALSE(pacer.same_canvas(larger));  // the same pixels at another scale
}

TEST(FramePacer, RefreshRatesOutsideReasonAreTakenAsUnknown) {
  const struct {
    uint64_t given_ns;
    uint64_t taken_ns;
  } kCases[] = {{0, FramePacer::kDefaultRefreshNs},
                {1'000'000, FramePacer::kDefaultRefreshNs},      // 1000 Hz
                {1'000'000'000, FramePacer::kDefaultRefreshNs},  // 1 Hz
                {6'944'444, 6'944'444},                          // 144 Hz
                {33'333'333, 33'333'333}};                       // 30 Hz
  for (const auto& c : kCases) EXPECT_EQ(FramePacer(c.given_ns).refresh_ns(), c.taken_ns) << c.given_ns;
}

}  // namespace
}  // namespace zolta
