#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/pit.h"

namespace zolta::host {
namespace {

void load(Pit& pit, int channel, uint8_t control, uint16_t reload, uint64_t now) {
  pit.out8(0x43, static_cast<uint8_t>(channel << 6 | control), now);
  pit.out8(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(reload & 0xFF), now);
  pit.out8(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(reload >> 8), now);
}

uint16_t read_word(Pit& pit, int channel, uint64_t now) {
  const uint8_t low = pit.in8(static_cast<uint16_t>(0x40 + channel), now);
  const uint8_t high = pit.in8(static_cast<uint16_t>(0x40 + channel), now);
  return static_cast<uint16_t>(high << 8 | low);
}

TEST(Pit, PowerOnCounterZeroTicksEvery65536) {
  Pit pit;
  EXPECT_EQ(pit.next_irq0_after(0), 65536u);
  EXPECT_EQ(pit.next_irq0_after(65535), 65536u);
  EXPECT_EQ(pit.next_irq0_after(65536), 131072u);
  EXPECT_TRUE(pit.channels[0].gate);
  EXPECT_TRUE(pit.channels[1].gate);
  EXPECT_FALSE(pit.channels[2].gate);
}

TEST(Pit, ReloadTakesEffectAtTheSecondByte) {
  Pit pit;
  pit.out8(0x43, 0x36, 100);
  pit.out8(0x40, 0x9C, 200);
  EXPECT_EQ(pit.next_irq0_after(250), kNever);  // half-written reload: no tick planned
  pit.out8(0x40, 0x2E, 300);
  const Pit::Channel& c = pit.channels[0];
  EXPECT_EQ(c.mode, 3);
  EXPECT_EQ(c.reload, 0x2E9Cu);
  EXPECT_EQ(c.start, 300u);
  EXPECT_EQ(pit.next_irq0_after(300), 300u + 0x2E9C);
  EXPECT_EQ(pit.next_irq0_after(300 + 0x2E9C), 300u + 2 * 0x2E9C);
}

TEST(Pit, ControlWordKeepsTheRunningCount) {
  Pit pit;
  load(pit, 0, 0x34, 1000, 50);
  pit.out8(0x43, 0x36, 400);  // mode 3 now, same start and reload
  EXPECT_EQ(pit.channels[0].start, 50u);
  EXPECT_EQ(pit.channels[0].reload, 1000u);
  EXPECT_EQ(pit.channels[0].mode, 3);
}

TEST(Pit, ModesSixAndSevenAreTwoAndThree) {
  Pit pit;
  pit.out8(0x43, 0x3C, 0);  // mode 6
  EXPECT_EQ(pit.channels[0].mode, 2);
  pit.out8(0x43, 0x7E, 0);  // counter 1, mode 7
  EXPECT_EQ(pit.channels[1].mode, 3);
  pit.out8(0x43, 0xFE, 0);  // read-back: ignored
  EXPECT_EQ(pit.channels[2].mode, 3);
  EXPECT_EQ(pit.in8(0x43, 0), 0xFF);
}

TEST(Pit, CountAndOutputByMode) {
  struct Case {
    uint8_t control;
    uint16_t reload;
    uint64_t elapsed;
    uint16_t count;
    bool output;
  };
  const Case cases[] = {
      {0x30, 100, 0, 100, false},     // mode 0 counts down, output rises at terminal count
      {0x30, 100, 99, 1, false},
      {0x30, 100, 100, 0, true},
      {0x30, 100, 101, 0xFFFF, true},  // and wraps
      {0x34, 100, 0, 100, true},      // mode 2: low for the last tick of each period
      {0x34, 100, 98, 2, true},
      {0x34, 100, 99, 1, false},
      {0x34, 100, 100, 100, true},
      {0x36, 100, 0, 100, true},      // mode 3: down by 2, twice per period
      {0x36, 100, 49, 2, true},
      {0x36, 100, 50, 100, false},
      {0x36, 100, 99, 2, false},
      {0x36, 100, 100, 100, true},
      {0x36, 5, 2, 1, true},          // odd reload: the high half is the longer one
      {0x36, 5, 3, 5, false},
      {0x36, 5, 4, 3, false},
      {0x36, 0, 1, 0xFFFE, true},     // 0 is 65536
      {0x32, 10, 3, 7, true},          // mode 1
      {0x38, 10, 3, 7, true},          // mode 4
  };
  for (const Case& c : cases) {
    Pit pit;
    load(pit, 1, c.control, c.reload, 1000);
    EXPECT_EQ(pit.count(1, 1000 + c.elapsed), c.count) << "control " << int(c.control) << " at " << c.elapsed;
    EXPECT_EQ(pit.output(1, 1000 + c.elapsed), c.output) << "control " << int(c.control) << " at " << c.elapsed;
  }
}

TEST(Pit, NextIrq0ByMode) {
  Pit pit;
  load(pit, 0, 0x30, 500, 1000);  // mode 0: one tick at terminal count
  EXPECT_EQ(pit.next_irq0_after(1000), 1500u);
  EXPECT_EQ(pit.next_irq0_after(1499), 1500u);
  EXPECT_EQ(pit.next_irq0_after(1500), kNever);
  load(pit, 0, 0x34, 500, 1000);  // mode 2: every period
  EXPECT_EQ(pit.next_irq0_after(1700), 2000u);
  load(pit, 0, 0x32, 500, 1000);  // mode 1: none
  EXPECT_EQ(pit.next_irq0_after(1000), kNever);
}

TEST(Pit, LatchHoldsTheCountUntilBothBytesAreRead) {
  Pit pit;
  load(pit, 0, 0x36, 1000, 0);
  pit.out8(0x43, 0x00, 10);  // latch at count 1000 - 20
  pit.out8(0x43, 0x00, 20);  // a second latch while one is held does nothing
  EXPECT_EQ(read_word(pit, 0, 400), 980);
  // Unlatched reads follow the running count again.
  EXPECT_EQ(read_word(pit, 0, 30), 940);
}

TEST(Pit, SingleByteAccessModes) {
  Pit pit;
  pit.out8(0x43, 0x54, 0);  // counter 1, low byte only, mode 2
  pit.out8(0x41, 0x12, 10);
  EXPECT_EQ(pit.channels[1].reload, 0x12u);
  EXPECT_EQ(pit.channels[1].start, 10u);
  EXPECT_EQ(pit.in8(0x41, 12), 0x10);
  pit.out8(0x43, 0x64, 20);  // high byte only
  pit.out8(0x41, 0x12, 30);
  EXPECT_EQ(pit.channels[1].reload, 0x1200u);
  EXPECT_EQ(pit.in8(0x41, 30), 0x12);
  pit.out8(0x41, 0x00, 40);
  EXPECT_EQ(pit.channels[1].reload, 0x10000u);
}

TEST(Pit, GateOfCounterTwo) {
  Pit pit;
  load(pit, 2, 0x36, 1193, 100);
  EXPECT_EQ(pit.count(2, 500), 1193);  // held while the gate is low
  EXPECT_TRUE(pit.output(2, 500));
  pit.set_gate2(true, 700);
  EXPECT_EQ(pit.channels[2].start, 700u);
  EXPECT_EQ(pit.count(2, 710), 1193 - 20);
  pit.set_gate2(true, 800);  // already high: no restart
  EXPECT_EQ(pit.channels[2].start, 700u);
  pit.set_gate2(false, 900);
  load(pit, 2, 0x30, 50, 900);
  EXPECT_FALSE(pit.output(2, 2000));  // mode 0 with the gate low stays low
}

TEST(Pit, HoursOfIrq0TicksDoNotDrift) {
  Pit pit;
  load(pit, 0, 0x36, 0x2E9C, 12345);  // about 100 Hz
  const uint64_t three_hours = 3 * 3600 * kPitHz;
  uint64_t tick = 12345;
  uint64_t n = 0;
  while (tick < three_hours) {
    tick = pit.next_irq0_after(tick);
    ++n;
  }
  EXPECT_EQ(tick, 12345 + n * 0x2E9C);
  EXPECT_EQ(n, (three_hours - 12345 + 0x2E9C - 1) / 0x2E9C);
  EXPECT_EQ(pit.count(0, tick), 0x2E9C);
}

}  // namespace
}  // namespace zolta::host
