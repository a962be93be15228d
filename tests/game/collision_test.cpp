// Collision boxes over a synthetic city: placing each cell type's box list, the passable
// entries, point tests with a margin, and the drivable regions of the whole grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/city_kit.h"
#include "game/collision.h"

namespace zolta::game::testing {
namespace {

// Guest memory with cell types whose data at 1000h + 10h x type names box list type, and
// box list b at 2000h + 100h x b (empty unless set), or at the offset given.
struct BoxWorld {
  BoxWorld() {
    for (int type = 0; type < 256; ++type) {
      const auto data = static_cast<uint16_t>(0x1000 + 0x10 * type);
      put_word(memory, static_cast<uint16_t>(kCellTypeTable + 2 * type), data);
      memory.data[data_linear(static_cast<uint16_t>(data + 1))] = static_cast<uint8_t>(type);
      list(static_cast<uint8_t>(type), static_cast<uint16_t>(0x2000 + 0x100 * type), {});
    }
  }
  struct Box {
    int16_t x0, y0, x1, y1;
  };
  void list(uint8_t type, uint16_t at, const std::vector<Box>& boxes, bool ended = true) {
    put_word(memory, static_cast<uint16_t>(kBoxListTable + 2 * type), at);
    for (const Box& b : boxes) {
      for (int16_t v : {b.x0, b.y0, b.x1, b.y1}) {
        put_word(memory, at, static_cast<uint16_t>(v));
        at = static_cast<uint16_t>(at + 2);
      }
    }
    if (ended) put_word(memory, at, 0xFFFF);
  }
  host::Memory memory;
};

TEST(CollisionBoxes, PlacesEachCellsListInScanOrder) {
  BoxWorld world;
  world.list(5, 0x3000, {{-100, 10, 200, 300}, {0, 0, 2047, 2047}});
  world.list(6, 0xC210, {{0, 0, 10, 10}});
  std::vector<BoxWorld::Box> long_list(70, BoxWorld::Box{1, 2, 3, 4});
  world.list(7, 0x4000, long_list, false);
  CityMap map;
  map.layout.fill(0);
  map.layout[24] = 1;
  map.cell(3, 70).type = 5;   // big tile 4 (design 0)
  map.cell(79, 79).type = 6;  // big tile 24 (design 1)
  map.cell(64, 64).type = 7;  // big tile 24 (design 1)
  const std::vector<PlacedBox> boxes = collision_boxes(world.memory, map);
  ASSERT_EQ(boxes.size(), 2u * 24 + 64 + 1);  // design 0 shows in 24 big tiles
  const PlacedBox& first = boxes[0];
  EXPECT_EQ(first.x, 3);
  EXPECT_EQ(first.y, 6);  // the same design cell in big tile 0
  EXPECT_EQ(first.entry, 0x3000);
  EXPECT_EQ(first.x0, 3 * 2048 - 100);
  EXPECT_EQ(first.y0, 6 * 2048 + 10);
  EXPECT_EQ(first.x1, 3 * 2048 + 200);
  EXPECT_EQ(first.y1, 6 * 2048 + 300);
  EXPECT_EQ(boxes[1].entry, 0x3008);
  EXPECT_EQ(boxes[2].y, 22);
  // The list without an end gives its first 64 entries, between the rows x 51 and 67.
  const auto capped = std::find_if(boxes.begin(), boxes.end(), [](const PlacedBox& b) { return b.x == 64; });
  ASSERT_EQ(capped - boxes.begin(), 2 * 20);
  EXPECT_EQ(capped[63].entry, 0x4000 + 63 * 8);
  EXPECT_EQ(capped[63].y0, 64 * 2048 + 2);
  EXPECT_EQ(capped[64].x, 67);
  EXPECT_EQ(boxes.back().x, 79);
  EXPECT_EQ(boxes.back().entry, 0xC210);
}

TEST(CollisionBoxes, PassableEntriesAndPointTests) {
  const uint16_t kPassable[] = {0xC210, 0xC278, 0xC28A, 0xC294, 0xC29C, 0xC2A4, 0xC2AC,
                                0xC2BE, 0xC358, 0xC3BC, 0xC554, 0xC5AC, 0xC5B6, 0xC5E2,
                                0xC5F4, 0xC610, 0xC62C, 0xC63C, 0xC64E, 0xC66A, 0xC67C};
  int passable = 0;
  for (int entry = 0; entry < 0x10000; ++entry) passable += collision_box_passable(static_cast<uint16_t>(entry));
  EXPECT_EQ(passable, 21);
  for (uint16_t entry : kPassable) EXPECT_TRUE(collision_box_passable(entry)) << std::hex << entry;

  const std::vector<PlacedBox> boxes = {
      {0, 0, 0x3000, 1000, 1000, 2000, 2000},  // solid
      {0, 0, 0xC210, 5000, 5000, 6000, 6000},  // passable
      {0, 0, 0x3008, 9000, 0, 8000, 100},      // x1 < x0
  };
  const struct {
    int x, y, margin;
    bool clear;
  } kCases[] = {
      {1500, 1500, 0, false}, {1000, 1500, 0, true},  {999, 1500, 2, false}, {998, 1500, 2, true},
      {2010, 1500, 10, true}, {2009, 1500, 10, false}, {1500, 2010, 10, true}, {1500, 990, 10, true},
      {5500, 5500, 0, true},  {8500, 50, 0, true},     {8500, 50, 600, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(point_clear(boxes, c.x, c.y, c.margin), c.clear) << c.x << "," << c.y << " margin " << c.margin;
  }
}

TEST(DrivableSearch, AnEmptyCityIsOneRegion) {
  BoxWorld world;
  const DrivableMap drivable = find_drivable(world.memory, CityMap{}, 64);
  EXPECT_EQ(drivable.width, 5120);
  ASSERT_EQ(drivable.sizes, std::vector<int>{26'214'400});
  ASSERT_EQ(drivable.region.size(), 26'214'400u);
  EXPECT_TRUE(std::all_of(drivable.region.begin(), drivable.region.end(), [](int r) { return r == 0; }));
}

// Two solid walls across the city at grid rows 1000 and 4119 (each clipped at both edges)
// leave a middle region of 3118 rows and two of 1000 rows, which keep their scan order.
// Passable walls and a box with x1 < x0 in the middle part mark nothing.
TEST(DrivableSearch, WallsSplitTheCityIntoRegionsNumberedBySize) {
  BoxWorld world;
  world.list(1, 0x3000, {{1280, -2048, 1280, 4096}});  // cell row 15: grid row 1000
  world.list(2, 0x3100, {{736, -2048, 736, 4096}});    // cell row 64: grid row 4119
  world.list(3, 0xC278, {{0, -2048, 100, 4096}});      // passable
  world.list(4, 0x3200, {{1000, 0, 0, 1000}});         // x1 < x0
  CityMap map;
  map.layout.fill(0);
  for (int t = 0; t < 5; ++t) map.layout[t] = 1;
  for (int t = 20; t < 25; ++t) map.layout[t] = 2;
  for (int y = 0; y < 16; ++y) {
    map.designs[1][16 * 15 + y].type = 1;
    map.designs[2][16 * 0 + y].type = 2;
    map.designs[0][16 * 8 + y].type = 3;
  }
  map.designs[0][16 * 4 + 4].type = 4;
  const DrivableMap drivable = find_drivable(world.memory, map, 0);
  EXPECT_EQ(drivable.sizes, (std::vector<int>{3118 * 5120, 1000 * 5120, 1000 * 5120}));
  const auto at = [&](int row, int column) { return drivable.region[static_cast<size_t>(row) * 5120 + column]; };
  EXPECT_EQ(at(0, 0), 1);
  EXPECT_EQ(at(999, 5119), 1);
  EXPECT_EQ(at(1000, 0), -1);
  EXPECT_EQ(at(1000, 5119), -1);
  EXPECT_EQ(at(1001, 0), 0);
  EXPECT_EQ(at(4118, 5119), 0);
  EXPECT_EQ(at(4119, 2500), -1);
  EXPECT_EQ(at(5119, 5119), 2);
}

}  // namespace
}  // namespace zolta::game::testing
