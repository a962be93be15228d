// The World's queries: ground heights on every slope, routine look-up and variant choice.
#include <gtest/gtest.h>

#include "enhanced/world.h"

namespace zolta::enhanced {
namespace {

// A 1 x 1 world whose cell (0, 0) has the given slope at height 2 and cell (15, 15) type 0.
World slope_world(uint8_t slope) {
  World w;
  w.width = w.height = 1;
  w.cells.assign(256, Cell{0, 0});
  w.cells[0] = Cell{1, 2};
  w.types[1].slope = slope;
  return w;
}

TEST(World, GroundHeights) {
  EXPECT_EQ(World{}.ground_z(100, 100), 0);
  struct Case {
    uint8_t slope;
    int x, y, z;
  };
  const Case cases[] = {
      {2, 0, 1000, 448},        {2, 896, 1000, 448 + 112}, {2, 1792, 1000, 672}, {2, 2000, 1000, 672},
      {4, 500, 256, 448},       {4, 500, 2047, 448 + 223}, {4, 500, 100, 448},   {1, 1000, 500, 448 + 30},
      {3, 1000, 1900, 448 + 18}, {5, 1000, 1000, 448},     {6, 0, 1048, 448 + 125}, {7, 1700, 1000, 448 + 11},
      {8, 0, 0, 448 + 224},     {9, 1792, 0, 448},         {0, 1000, 1000, 448},   {10, 1000, 1000, 448},
      // Outside the map: the nearest border cell; -100 uses its low 11 bits (u = 1792).
      {2, -100, 1000, 672},     {2, -5000, 1000, 448 + 1144 / 8},
  };
  for (const Case& c : cases) EXPECT_EQ(slope_world(c.slope).ground_z(c.x, c.y), c.z) << int{c.slope} << " " << c.x;
  // Far outside in +x: the last column (type 0, flat, height 0).
  EXPECT_EQ(slope_world(2).ground_z(100000, 100000), 0);
}

TEST(World, RoutineLookUp) {
  World w;
  EXPECT_EQ(w.routine(5), nullptr);
  for (uint16_t id : {3, 7, 9}) {
    Routine r;
    r.id = id;
    w.routines.push_back(r);
  }
  EXPECT_EQ(w.routine(7)->id, 7);
  EXPECT_EQ(w.routine(9)->id, 9);
  EXPECT_EQ(w.routine(8), nullptr);
  EXPECT_EQ(w.routine(10), nullptr);
  EXPECT_EQ(w.routine(1), nullptr);
}

TEST(World, SelectByState) {
  Routine r;
  EXPECT_EQ(r.select({}), nullptr);
  auto variant = [](uint8_t detail, uint8_t flag_a, uint8_t flag_b) {
    Variant v;
    v.masks = {3, 3, flag_a, detail, flag_b};
    return v;
  };
  r.variants = {variant(0x04, 3, 3), variant(0x10, 1, 3), variant(0x1E, 2, 2), variant(0x1E, 3, 1)};
  struct Case {
    DrawState state;
    int expected;  // index, -1 for none
  };
  const Case cases[] = {
      {{2, true, false}, 0},  {{2, false, true}, 0}, {{4, true, false}, 1}, {{9, true, false}, 1},
      {{4, false, true}, 2},  {{0, true, false}, 3}, {{1, true, false}, 3}, {{-3, false, false}, 3},
      {{1, true, true}, -1},
  };
  for (const Case& c : cases) {
    const Variant* v = r.select(c.state);
    EXPECT_EQ(v == nullptr ? -1 : static_cast<int>(v - r.variants.data()), c.expected)
        << c.state.detail << c.state.flag_a_clear << c.state.flag_b;
  }
}

TEST(World, MovesItsMembers) {
  World a;
  a.cells.resize(3);
  a.routines.resize(2);
  a.width = 1;
  World b;
  b = std::move(a);
  EXPECT_EQ(b.cells.size(), 3u);
  EXPECT_EQ(b.width, 1);
  EXPECT_TRUE(a.cells.empty());  // NOLINT: moved-from vectors are left empty
}

}  // namespace
}  // namespace zolta::enhanced
