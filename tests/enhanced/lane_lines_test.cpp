// The lane markings read from hand-built Worlds: which line primitives count, where
// they land in world units and the order of the cells.
#include <gtest/gtest.h>

#include <algorithm>

#include "enhanced/lane_lines.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

using testing::prims_routine;

// Takes the routines in any order and sorts them by id, the order in which the extraction delivers
// them.
World world_with(std::vector<Routine> routines) {
  World w = testing::empty_world();
  std::sort(routines.begin(), routines.end(), [](const Routine& a, const Routine& b) { return a.id < b.id; });
  w.routines = std::move(routines);
  return w;
}

// Cells are stored column by column, 16 per big tile of height: with a height of 2, cell (1, 0) is
// index 32. Nothing is range-checked, so x and y must lie on the map.
void place(World& w, int x, int y, uint8_t type) { w.cells[static_cast<size_t>(x * 16 * w.height + y)].type = type; }

// Each primitive starts at a y of its own, so a wrong result shows which one was taken or dropped.
// The slope limit is pinned from both sides: a rise of 10 over 40, one in four, still counts and
// 11 does not.
TEST(LaneLines, TakesFlatYellowAndWhiteLinesOnly) {
  World w = world_with({prims_routine(0x100, {
                                                {15, {{0, 0, 0}, {100, 0, 0}}},           // white: taken
                                                {14, {{0, 10, 0}, {0, 90, 5}}},           // yellow: taken
                                                {13, {{0, 20, 0}, {100, 20, 0}}},         // magenta: not a marking
                                                {0x3E, {{0, 25, 0}, {50, 25, 0}}},        // a yellow pair: not a marking
                                                {15, {{5, 5, 0}}},                        // a single point
                                                {15, {{0, 30, 0}, {40, 30, 10}}},         // 10 up over 40: taken
                                                {15, {{0, 40, 0}, {40, 40, 11}}},         // 11 up over 40: too steep
                                                {15, {{0, 50, 0}, {30, 50, 0}, {30, 80, 0}}},  // first segment only
                                                {15, {{0, 60, 0}, {10, 60, 0}, {0, 70, 0}}, 0},  // a filled shape
                                            })});
  // The entry's offsets 7 and -3 shift the lines within the cell; the 224 has no part in the
  // expected values.
  w.types[1].lists[0] = {{0x100, 7, -3, 224}};
  place(w, 2, 5, 1);
  const std::vector<game::LaneLine> lines = lane_lines(w);
  // Cells are 2048 units apart, so cell (2, 5) with the entry's offset puts the origin at 4103,
  // 10237.
  const int X = 2 * 2048 + 7;
  const int Y = 5 * 2048 - 3;
  const std::vector<std::array<int, 4>> expected = {
      {X, Y, X + 100, Y}, {X, Y + 10, X, Y + 90},
      {X, Y + 30, X + 40, Y + 30}, {X, Y + 50, X + 30, Y + 50}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ((std::array<int, 4>{lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1}), expected[i]) << i;
  }
}

// Type 1 collects an entry for every reason to skip, and type 2 has one plain line. The expected
// two lines are those of the two type 2 cells, so a single type 1 entry let through would make the
// count wrong.
TEST(LaneLines, SkipsStructuresMovingPartsMissingRoutinesAndOtherStates) {
  Routine structure = prims_routine(0x200, {{15, {{0, 0, 0}, {100, 0, 0}}}});
  structure.has_sub_calls = true;
  Routine turning = prims_routine(0x300, {{15, {{0, 0, 0}, {100, 0, 0}}}}, 1);
  Routine other_course = prims_routine(0x400, {{15, {{0, 0, 0}, {100, 0, 0}}}});
  other_course.variants[0].masks = {0xFF, 0xFF, 0xFF, 1u << 2, 0xFF};  // course 2 only
  Routine plain = prims_routine(0x500, {{14, {{0, 0, 0}, {0, 100, 0}}}});
  World w = world_with({structure, turning, other_course, plain});
  // No routine has the id 999h: such an entry is passed over and does not end the reading.
  w.types[1].lists[0] = {{0x200, 0, 0, 0}, {0x300, 0, 0, 0}, {0x400, 0, 0, 0}, {0x999, 0, 0, 0}};
  w.types[1].lists[1] = {{0x500, 0, 0, 0}};  // the second list is not the road's
  w.types[2].lists[0] = {{0x500, 0, 0, 0}};
  place(w, 0, 0, 1);
  // Placed before the cell in column 1, and in a lower row, so neither placing order nor row order
  // would give the result expected below.
  place(w, 3, 1, 2);
  place(w, 1, 4, 2);
  const std::vector<game::LaneLine> lines = lane_lines(w);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x0, 1 * 2048) << "column 1 before column 3";
  EXPECT_EQ(lines[0].y0, 4 * 2048);
  EXPECT_EQ(lines[1].x0, 3 * 2048);
  EXPECT_EQ(lines[1].y1, 1 * 2048 + 100);
  // The map built from the same World holds the same number of lines.
  EXPECT_EQ(lane_map(w)->lines().size(), 2u);
  EXPECT_TRUE(lane_lines(testing::empty_world()).empty());
}

}  // namespace
}  // namespace zolta::enhanced
