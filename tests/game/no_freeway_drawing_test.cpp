// The placement rule and the bay lane, the drawing watches on the fake game (and on the
// smooth renderer's scratch CPU), and the code points' two forms.
#include <gtest/gtest.h>

#include "game/no_freeway_drawing.h"
#include "game/smooth_renderer.h"
#include "no_freeway_rig.h"

namespace zolta::game::testing {
namespace {

TEST(NoFreewayDrawing, PlacementAndLane) {
  struct Case {
    uint16_t road;
    int x, y;
    uint8_t type;
    Placement expect;
  };
  const Case cases[] = {
      {0xEB56, 0, 2, 0, Placement::never},     {0xEB56, 1, 2, 0, Placement::always},
      {0xEB56, 42, 2, 0, Placement::always},   {0xEB56, 43, 2, 0, Placement::normal},
      {0xEB84, 47, 3, 0, Placement::never},    {0xEB84, 48, 3, 0, Placement::normal},
      {0xECC6, 10, 70, 0, Placement::never},   {0xED68, 38, 11, 0, Placement::always},
      {0xED68, 38, 0, 0, Placement::always},   {0xED68, 38, 12, 0, Placement::never},
      {0xED68, 20, 60, 0, Placement::normal},  {0xED68, 20, 40, 0, Placement::never},
      {0xEED8, 16, 48, 0, Placement::normal},  {0xEED8, 31, 79, 0, Placement::normal},
      {0xEED8, 32, 79, 0, Placement::never},   {0xE8E8, 5, 9, 0x50, Placement::never},
      {0xE8E8, 5, 9, 0x51, Placement::normal}, {0xEAC8, 70, 1, 0xFF, Placement::never},
      {0xEAC8, 70, 1, 0x2C, Placement::normal}, {0xEAE8, 70, 1, 0x50, Placement::normal},
      {0xE8E9, 5, 9, 0x50, Placement::normal}, {0xEB57, 10, 2, 0, Placement::normal},
      {0xEB28, 10, 2, 0, Placement::normal},   {0xEF06, 10, 2, 0x50, Placement::normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(no_freeway_placement(c.road, c.x, c.y, c.type), c.expect)
        << std::hex << c.road << std::dec << " " << c.x << "," << c.y << " " << int{c.type};
  }
  struct Lane {
    uint16_t road;
    int x, y, position, expect;
  };
  const Lane lanes[] = {
      {0xED68, 38, 5, 1695, 32},  {0xED68, 38, 5, 1696, 32},  {0xED68, 38, 5, 1856, 122},
      {0xED68, 38, 5, 2016, 212}, {0xED68, 38, 5, 2017, 212}, {0xED68, 38, 5, 1700, 34},
      {0xEED8, 38, 0, 0, 32},     {0xED68, 38, 11, 2047, 212}, {0xED68, 37, 5, 1856, 1856},
      {0xED68, 38, 12, 1856, 1856}, {0xED68, 38, -1, 1856, 1856}, {0xEB56, 38, 5, 1856, 1856},
  };
  for (const Lane& c : lanes) {
    EXPECT_EQ(no_freeway_lane_x(c.road, c.x, c.y, c.position), c.expect)
        << std::hex << c.road << std::dec << " " << c.x << "," << c.y << " " << c.position;
  }
}

TEST(NoFreewayDrawing, CodePointsAgree) {
  const CodePoint points[] = {kNfGameStart, kNfRoadEntry, kNfBayListAx, kNfBayListBp, kNfPassEnd,
                              kNfOpponentLook, kNfOpponentLane, kNfSkip1, kNfSkip2, kNfRampSkip,
                              kNfDrawSkips[0].at, kNfDrawSkips[1].at, kNfDrawSkips[2].at, kNfDrawSkips[3].at,
                              kNfDrawLanes[0], kNfDrawLanes[1]};
  for (const CodePoint& p : points) EXPECT_EQ(p.linear, kCodeLinear + p.offset) << std::hex << p.offset;
  EXPECT_EQ(kCodeLinear, static_cast<uint32_t>(kCodeSegment) << 4);
  EXPECT_EQ(kNfGameStart.linear, kGameStartLinear);
}

// The cell (x, y) as the drawing's words: big tile at 3556h, cell index at 2CC9h.
void draw_at(host::Memory& memory, int x, int y) {
  put_word(memory, kNfDrawTile, static_cast<uint16_t>(2 * CityMap::tile_of(x, y)));
  memory.data[data_linear(kNfCellIndex)] = static_cast<uint8_t>(CityMap::cell_of(x, y));
}

TEST(NoFreewayDrawing, SkipAndLaneWatches) {
  NoFreewayGame g;
  g.call(kNfGameStart.offset);  // the new road cells, for group C's types
  struct Skip {
    uint16_t road;
    int x, y;
    uint16_t trace;
  };
  const Skip skips[] = {
      {0xEB56, 10, 5, 2},  // group A, never
      {0xEB56, 30, 2, 1},  // always: drawn as normal
      {0xE8E8, 30, 2, 2},  // group C on a 50h cell
      {0xE8E8, 38, 5, 1},  // group C on a 55h cell
      {0xEF06, 10, 5, 1},
  };
  for (const SkipPoint& point : kNfDrawSkips) {
    for (const Skip& c : skips) {
      draw_at(g.memory(), c.x, c.y);
      g.call(point.at.offset, 0, 0, c.road);
      EXPECT_EQ(g.word(kTrace), c.trace) << std::hex << point.at.offset << " " << c.road;
    }
    // No big tile being drawn: nothing happens.
    g.put(kNfDrawTile, 50);
    g.call(point.at.offset, 0, 0, 0xEB56);
    EXPECT_EQ(g.word(kTrace), 1) << std::hex << point.at.offset;
  }
  struct Lane {
    uint16_t si;
    int x, y;
    uint16_t ax, seen;
  };
  const Lane lanes[] = {
      {0xED6C, 38, 5, 0x8740, 122},   // SI - 4 a bay road on the bay lane
      {0xED6C, 38, 12, 0x8740, 0x740},
      {0xED68, 38, 5, 0x8740, 0x740},  // SI - 4 not a bay road
      {0xEF06, 1, 1, 0xFFFF, 0x7FF},
  };
  for (const CodePoint& point : kNfDrawLanes) {
    for (const Lane& c : lanes) {
      draw_at(g.memory(), c.x, c.y);
      g.call(point.offset, c.ax, 0, c.si);
      EXPECT_EQ(g.word(kSeenAx), c.seen) << std::hex << point.offset << " " << c.si;
    }
    g.put(kNfDrawTile, 50);
    g.call(point.offset, 0x8740, 0, 0xED6C);
    EXPECT_EQ(g.word(kSeenAx), 0x8740) << std::hex << point.offset;
  }
}

TEST(NoFreewayDrawing, OnTheSmoothRenderersScratchCpu) {
  NoFreewayGame g(false);
  SmoothRenderer smooth(g.machine(), false);
  install_no_freeway_drawing(smooth.scratch_cpu());
  host::Cpu& scratch = smooth.scratch_cpu();
  scratch.add_watch(kCodeLinear + kStop, [](host::Cpu& c) { c.stop = true; });
  scratch.memory.data = g.memory().data;
  draw_at(scratch.memory, 10, 5);
  NoFreewayGame::call_on(scratch, kNfDrawSkips[0].at.offset, 0, 0, 0xEB56, 0);
  EXPECT_EQ(data_word(scratch.memory, kTrace), 2);
  draw_at(g.memory(), 10, 5);
  g.call(kNfDrawSkips[0].at.offset, 0, 0, 0xEB56);  // the live game has no watches here
  EXPECT_EQ(g.word(kTrace), 1);
}

}  // namespace
}  // namespace zolta::game::testing
