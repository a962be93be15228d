// The top-down map pictures: placement of cells, ground and dither colours, objects,
// the grid painted last, repaint rectangles and thumbnails.
#include <gtest/gtest.h>

#include "enhanced/extract.h"
#include "enhanced/topdown.h"
#include "tests/enhanced/city_support.h"

namespace zolta::enhanced {
namespace {

using namespace testing;

// A 1 x 1 big-tile world whose type 1 draws one filled square over its whole cell.
struct SquareWorld {
  World world;
  explicit SquareWorld(uint8_t colour, int32_t size = 2047) {
    world.width = world.height = 1;
    world.cells.assign(256, Cell{});
    Routine r;
    r.id = 0x100;
    Variant v;
    v.masks = {3, 3, 3, 0x1E, 3};
    Part part;
    part.kind = 0;
    part.vertices = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    part.indices = {0, 1, 2, 3};
    Prim prim;
    prim.colour = colour;
    prim.count = 4;
    part.prims = {prim};
    v.parts = {part};
    r.variants = {v};
    world.routines = {r};
    world.types[1].lists[0] = {ListEntry{0x100, 0, 0, 0}};
  }
};

uint32_t pixel(const TopDown& t, int column, int row) { return t.pixels[static_cast<size_t>(row) * t.width + column]; }

TEST(TopDown, CellZeroIsBottomLeftAndTheGridIsLast) {
  SquareWorld sq(0x0A);
  sq.world.ground[0] = 0x21;  // low nibble: blue ground
  TopDown t(sq.world, 4);
  ASSERT_EQ(t.width, 64);
  ASSERT_EQ(t.height, 64);
  t.set_cell(0, 0, Cell{1, 0});
  t.set_cell(99, 0, Cell{1, 0});  // ignored
  t.render();
  // Cell (0, 0) fills rows 60-63, columns 0-3; the grid runs along row 63 and column 0.
  EXPECT_EQ(pixel(t, 2, 61), TopDown::kPalette[10]);
  EXPECT_EQ(pixel(t, 0, 61), TopDown::kGrid);
  EXPECT_EQ(pixel(t, 2, 63), TopDown::kGrid);
  EXPECT_EQ(pixel(t, 5, 61), TopDown::kPalette[1]);   // cell (0, 1): ground
  EXPECT_EQ(pixel(t, 2, 57), TopDown::kPalette[1]);   // cell (1, 0)
  EXPECT_EQ(pixel(t, 40, 0), TopDown::kGrid);         // the top border (m = 16)
  EXPECT_EQ(pixel(t, 63, 30), TopDown::kGrid);        // the right border
}

TEST(TopDown, ColourBytes) {
  struct Case {
    uint8_t colour;
    int even, odd;  // palette colour where row + column is even, odd
  };
  const Case cases[] = {{0x12, 1, 2}, {0x22, 2, 2}, {0x0A, 10, 10}};
  for (const Case& c : cases) {
    World world;
    TopDown t(world, 8, 1, 1);
    t.dirty = {0, 0, 8, 8};
    t.fill({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, c.colour);
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        EXPECT_EQ(pixel(t, column, row), TopDown::kPalette[(row + column) % 2 == 0 ? c.even : c.odd]) << int{c.colour};
  }
  // Two points paint a line in colour A; the write is clipped to the dirty rectangle.
  World world;
  TopDown t(world, 8, 1, 1);
  t.dirty = {0, 0, 4, 8};
  t.fill({{0, 2}, {7, 2}}, 0x3C);
  EXPECT_EQ(pixel(t, 3, 2), TopDown::kPalette[12]);
  EXPECT_EQ(pixel(t, 5, 2), 0u);
}

TEST(TopDown, RepaintRectangles) {
  SquareWorld sq(0x0E);
  TopDown t(sq.world, 2);
  int left, top, w, h;
  t.render_cells(40, 40, 50, 50, left, top, w, h);
  EXPECT_EQ(w * h, 0);
  for (uint32_t p : t.pixels) EXPECT_EQ(p, 0u);
  t.render_cells(1, 2, 3, 4, left, top, w, h);
  EXPECT_EQ(left, 4);
  EXPECT_EQ(top, 32 - 6);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(pixel(t, 0, 0), 0u);  // outside the rectangle: untouched
}

TEST(TopDown, ThumbnailsAndTheCityGame) {
  SquareWorld sq(0x0E, 1024);
  const auto empty = TopDown::thumbnail(sq.world, 0, 8, 0x123456);
  for (uint32_t p : empty) EXPECT_EQ(p, 0x123456u);
  const auto drawn = TopDown::thumbnail(sq.world, 1, 8, 0x123456);
  EXPECT_EQ(drawn[5 * 8 + 1], TopDown::kPalette[14]);  // bottom left quarter
  EXPECT_EQ(drawn[0], 0x123456u);

  // The extracted city: its compound is painted from the called routine's variant.
  CityMachine city;
  World world;
  std::string error;
  ASSERT_TRUE(extract_world(*city.machine, world, error)) << error;
  TopDown t(world, 8);
  ASSERT_TRUE(t.compound_listed(world.compounds.at(0)));
  t.render();
  // city_const at the compound (2048 + 100, 0): its triangle covers x 2148-3172, y 0-1024.
  const int row = t.height - 1 - static_cast<int>(2900 * t.unit);
  EXPECT_EQ(pixel(t, 2, row), TopDown::kPalette[1]);  // 0x12 dither: colour 1 or 2
  TopDown part(world, 8, 4, 4);
  EXPECT_FALSE(part.compound_listed(world.compounds.at(0)));
}

}  // namespace
}  // namespace zolta::enhanced
