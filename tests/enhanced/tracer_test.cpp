// The sandbox tracer on the city game's routines: every recorded op, the journal, the
// face-visibility flags, captured angles, failures and the machine services it lacks.
#include <gtest/gtest.h>

#include <filesystem>

#include "enhanced/image_view.h"
#include "enhanced/tracer.h"
#include "tests/enhanced/city_support.h"

namespace zolta::enhanced {
namespace {

using namespace testing;
using Op = TraceEvent::Op;

constexpr std::array<int16_t, 3> kOrigin = {0x4000, 0x4000, 0x0400};

struct TracerRig {
  std::vector<uint8_t> image = city_image();
  Tracer tracer{image.data()};
  Trace trace;

  TracerRig() {
    // The object at the origin, as the prober places it.
    tracer.wr16(kDataSegment, 0x3220, 0x4000);
    tracer.wr16(kDataSegment, 0x3222, 0x4000);
    tracer.wr16(kDataSegment, 0x3224, 0x0400);
  }
  bool run(uint16_t routine) {
    tracer.begin();
    const bool ok = tracer.run(routine, kOrigin, trace);
    return ok;
  }
  std::vector<int16_t> payload(const TraceEvent& e) const {
    return {trace.payload.begin() + e.payload_index, trace.payload.begin() + e.payload_index + e.payload_count};
  }
};

TEST(Tracer, HookAddressesAgreeWithTheirLinearOnes) {
  ASSERT_EQ(Tracer::hook_addresses().size(), 26u);
  for (const GameAddress& a : Tracer::hook_addresses())
    EXPECT_EQ(a.segment * 16u + a.offset, a.linear) << std::hex << a.offset;
  EXPECT_EQ(kDataSegment * 16u, 0x224A0u);
  EXPECT_EQ(kModelSegment * 16u + 0x6FF8u, kModelTable);
  EXPECT_EQ(ImageView::linear(kCodeSegment, Tracer::kSentinel), 0x50080u);
}

TEST(Tracer, RecordsEveryOp) {
  TracerRig rig;
  ASSERT_TRUE(rig.run(kAllOps)) << rig.trace.error;
  const auto& ev = rig.trace.events;
  ASSERT_EQ(ev.size(), 11u);
  const Op ops[] = {Op::Block, Op::PlainList, Op::Convex, Op::Concave, Op::Cull5, Op::Cull6,
                    Op::Lines, Op::Model,     Op::Model,  Op::Model,   Op::Call};
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(ev[i].op, ops[i]) << i;

  // Block: three packed items after the position, relative to the origin.
  EXPECT_EQ(ev[0].count, 3);
  EXPECT_EQ(ev[0].x, 0);
  EXPECT_EQ(rig.payload(ev[0]), (std::vector<int16_t>{6, 0, 0, 0, 0, 6, 0, 0, 6}));
  // Plain list: CX, vertices, captured position and angles (written twice: start 100).
  EXPECT_EQ(ev[1].extra, 0x1234);
  EXPECT_EQ(ev[1].count, 3);
  EXPECT_EQ(rig.payload(ev[1]).size(), 9u);
  EXPECT_EQ(ev[1].angles[0], 8);
  EXPECT_EQ(ev[1].angles_start[0], 100);
  EXPECT_NE(ev[1].angle_ref, 0);
  // Polygon lists: colour, table, the list up to its end mark.
  EXPECT_EQ(ev[2].aux, 0x12);
  EXPECT_EQ(ev[2].extra, 0x266E);
  EXPECT_EQ(rig.payload(ev[2]), (std::vector<int16_t>{3, 0, 4, 8, 0}));
  EXPECT_EQ(ev[3].aux, 0x34);
  EXPECT_EQ(ev[3].extra, 0x5555);
  // Face tests: items widened to words.
  EXPECT_EQ(ev[4].count, 2);
  EXPECT_EQ(rig.payload(ev[4]), (std::vector<int16_t>{0, 0, 0, 6, 0, 0, 0, 12, 18, 0}));
  EXPECT_EQ(ev[5].count, 3);
  EXPECT_EQ(ev[5].payload_count, 18u);
  // Lines: colour DS:3337, count at +1.
  EXPECT_EQ(ev[6].aux, 0x0E);
  EXPECT_EQ(ev[6].count, 2);
  EXPECT_EQ(rig.payload(ev[6]), (std::vector<int16_t>{0x0C04, 0x0008}));
  // Model draws: kind 0 heading only, kind 1 all three, kind 2 none.
  EXPECT_EQ(ev[7].extra, 0);
  EXPECT_EQ(ev[7].angles, (std::array<int16_t, 3>{30, 0, 0}));
  EXPECT_EQ(ev[8].addr, 1);
  EXPECT_EQ(ev[8].angles, (std::array<int16_t, 3>{30, 20, 10}));
  EXPECT_EQ(ev[9].angles, (std::array<int16_t, 3>{0, 0, 0}));
  // Object call through BX.
  EXPECT_EQ(ev[10].addr, kConst);
  rig.tracer.end();
}

TEST(Tracer, FaceFlagsHideOneItemAndAreUndone) {
  TracerRig rig;
  const uint8_t before = rig.tracer.rd8(kDataSegment, 0x333D);
  rig.tracer.hide_call = 1;
  rig.tracer.hide_item = 2;
  ASSERT_TRUE(rig.run(kAllOps));
  // The second face test (three items) hid its third item; the first left all visible.
  EXPECT_EQ(rig.tracer.rd8(kDataSegment, 0x333D), 1);
  EXPECT_EQ(rig.tracer.rd8(kDataSegment, 0x333E), 1);
  EXPECT_EQ(rig.tracer.rd8(kDataSegment, 0x333F), 0);
  EXPECT_TRUE(rig.tracer.wrote(kDataSegment, 0x333F));
  rig.tracer.end();
  EXPECT_EQ(rig.tracer.rd8(kDataSegment, 0x333D), before);
  EXPECT_EQ(rig.tracer.rd8(kDataSegment, 0x333F), 0);
}

TEST(Tracer, JournalRestoresAndWroteCountsTheRunOnly) {
  TracerRig rig;
  const uint16_t before = rig.tracer.rd16(kDataSegment, 0x1234);
  rig.tracer.begin();
  rig.tracer.wr16(kDataSegment, 0x1234, 0xAAAA);
  rig.tracer.wr16(kDataSegment, 0x1234, 0xBBBB);
  EXPECT_EQ(rig.tracer.rd16(kDataSegment, 0x1234), 0xBBBB);
  ASSERT_TRUE(rig.tracer.run(kConst, kOrigin, rig.trace));
  EXPECT_FALSE(rig.tracer.wrote(kDataSegment, 0x1234));  // before the run began
  EXPECT_TRUE(rig.tracer.wrote(kDataSegment, 0xC000));   // the routine placed its block
  rig.tracer.end();
  EXPECT_EQ(rig.tracer.rd16(kDataSegment, 0x1234), before);
  // A word at FFFFh wraps inside its segment.
  rig.tracer.begin();
  rig.tracer.wr16(0x3000, 0xFFFF, 0x1122);
  EXPECT_EQ(rig.tracer.rd8(0x3000, 0xFFFF), 0x22);
  EXPECT_EQ(rig.tracer.rd8(0x3000, 0x0000), 0x11);
  rig.tracer.end();
}

TEST(Tracer, FailuresEndTheRun) {
  struct Case {
    uint16_t routine;
    const char* error;
    size_t unhooked;
  };
  const Case cases[] = {
      {kLoop, "did not return (CS:IP 4009:1520)", 0},
      {kUnhooked, "unhooked renderer path 3009:3987", 1},
      {kStuckCall, "did not return (CS:IP 4009:B765)", 1},  // one report, not one per cycle
  };
  for (const Case& c : cases) {
    TracerRig rig;
    EXPECT_FALSE(rig.run(c.routine));
    EXPECT_EQ(rig.trace.error, c.error);
    size_t unhooked = 0;
    for (const auto& e : rig.trace.events) unhooked += e.op == Op::Unhooked;
    EXPECT_EQ(unhooked, c.unhooked) << c.error;
    rig.tracer.end();
  }
  // The unhooked path's run went on and drew.
  TracerRig rig;
  rig.run(kUnhooked);
  EXPECT_EQ(rig.trace.events.back().op, Op::Convex);
}

TEST(Tracer, ReachesNoMachineService) {
  CityMachine city;
  Tracer tracer(city.machine->memory.data.data());
  Trace trace;
  tracer.begin();
  EXPECT_FALSE(tracer.run(kDos, kOrigin, trace));
  tracer.end();
  EXPECT_EQ(trace.error.rfind("did not return", 0), 0u) << trace.error;
  EXPECT_FALSE(std::filesystem::exists(city.dir / "save" / "TRACED.TXT"));
  EXPECT_FALSE(std::filesystem::exists(city.dir / "game" / "TRACED.TXT"));
  EXPECT_EQ(tracer.io->in8(0x3DA), 0xFF);
  EXPECT_EQ(tracer.io->in16(0x60), 0xFFFF);
}

TEST(Tracer, RunsStartFromClearedRegisters) {
  TracerRig rig;
  host::Registers regs;
  regs.bx = 0xC000;
  regs.ax = 0x7777;
  ASSERT_TRUE(rig.tracer.call(kPlace, regs));
  EXPECT_EQ(regs.ax, 0x0400);  // the last word it copied
  EXPECT_EQ(regs.cs, kCodeSegment);
  EXPECT_EQ(regs.bx, 0xC000);
  // A later run does not see the registers the call left: BX starts at 0.
  ASSERT_TRUE(rig.run(kPlace));
  EXPECT_TRUE(rig.tracer.wrote(kDataSegment, 0x0000));
  EXPECT_FALSE(rig.tracer.wrote(kDataSegment, 0xC000));
  rig.tracer.end();
}

TEST(Tracer, RecordOutsideARunAndLoad) {
  TracerRig rig;
  TraceEvent e;
  rig.tracer.record(e, nullptr, 0);
  rig.tracer.bad(0x1234);
  EXPECT_TRUE(rig.trace.events.empty());
  // A new image: the routine now draws colour 0x55, and the hooks still fire.
  std::vector<uint8_t> other = city_image();
  other[code_linear(kConst) + 19] = 0x55;  // mov al, 12h -> 55h
  ASSERT_EQ(rig.image[code_linear(kConst) + 19], 0x12);
  rig.tracer.load(other.data());
  ASSERT_TRUE(rig.run(kConst));
  rig.tracer.end();
  EXPECT_EQ(rig.trace.events.back().aux, 0x55);
}

TEST(Tracer, PolygonListsStopAt64) {
  TracerRig rig;
  ASSERT_TRUE(rig.run(kMany));
  rig.tracer.end();
  EXPECT_EQ(rig.trace.events.back().payload_count, 64u * 5);
}

}  // namespace
}  // namespace zolta::enhanced
