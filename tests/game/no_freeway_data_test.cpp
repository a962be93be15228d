// The no-freeway city's fixed data: the road groups, the new cell types written into the
// game, the road cells on a map with shared designs, the opponent's legs and copy_cells.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/city_kit.h"
#include "game/no_freeway_data.h"

namespace zolta::game::testing {
namespace {

TEST(NoFreewayData, RoadGroups) {
  const struct {
    uint16_t road;
    bool golden_gate, bay;
    int ramp;
  } kCases[] = {
      {0xEB28, true, false, -1},  {0xEB56, true, false, -1},  {0xECC6, true, false, -1},
      {0xEB58, false, false, -1}, {0xECF4, false, false, -1}, {0xED68, false, true, -1},
      {0xEED8, false, true, -1},  {0xEF06, false, false, -1}, {0xEB84, true, false, -1},
      {0xC2BE, false, false, 2},  {0xC2BF, false, false, -1}, {0xC294, false, false, 0},
      {0xC64E, false, false, 8},  {0x0000, false, false, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(golden_gate(c.road), c.golden_gate) << std::hex << c.road;
    EXPECT_EQ(bay_car(c.road), c.bay) << std::hex << c.road;
    EXPECT_EQ(freeway_ramp_route(c.road), c.ramp) << std::hex << c.road;
  }
  int golden = 0;
  int bay = 0;
  for (int road = 0; road < 0x10000; ++road) {
    golden += golden_gate(static_cast<uint16_t>(road));
    bay += bay_car(static_cast<uint16_t>(road));
  }
  EXPECT_EQ(golden, 10);
  EXPECT_EQ(bay, 9);
}

TEST(NoFreewayData, NewCellTypesAreWrittenThroughTheJournal) {
  host::Memory memory;
  std::vector<host::Memory::JournalEntry> journal;
  memory.journal = &journal;
  add_no_freeway_cell_types(memory);
  const struct {
    uint8_t type;
    uint16_t at, end;
  } kTypes[] = {{0x50, 0x7970, 0x79A6}, {0x54, 0x79A6, 0x79E4}, {0x55, 0x79E4, 0x7A0A}, {0x56, 0x7A0A, 0x7A28}};
  for (const auto& t : kTypes) {
    EXPECT_EQ(data_word(memory, static_cast<uint16_t>(kCellTypeTable + 2 * t.type)), t.at);
    EXPECT_EQ(data_word(memory, t.at), 0x2C00);
    EXPECT_EQ(data_word(memory, static_cast<uint16_t>(t.end - 4)), 0xFFFF);
    EXPECT_EQ(data_word(memory, static_cast<uint16_t>(t.end - 2)), 0xFFFF);
  }
  EXPECT_EQ(data_word(memory, 0x7970 + 2), 0x276A);  // 50h's first piece
  EXPECT_EQ(data_word(memory, 0x7970 + 6), 0x0100);
  EXPECT_EQ(data_word(memory, 0x7A26), 0xFFFF);
  EXPECT_EQ(journal.size(), 2u * 4 + (0x7A28 - 0x7970));
}

TEST(NoFreewayData, RoadsChangeASharedDesignEverywhere) {
  EXPECT_EQ(kRoads.size(), 39u);
  EXPECT_EQ(kRuleEdits.size(), 10u);
  CityMap map;
  map.layout.fill(0);
  map.layout[2] = 1;  // tile 2 (x 0-15, y 32-47) shows design 1
  map.designs[0][16 * 11 + 2] = {0x11, 6};
  add_no_freeway_roads(map);
  EXPECT_EQ(map.cell(27, 2), (CityMap::Cell{0x50, 6}));  // elevation kept
  EXPECT_EQ(map.cell(43, 66).type, 0x50);                // the same design cell elsewhere
  EXPECT_EQ(map.cell(38, 2).type, 0x54);
  EXPECT_EQ(map.cell(38, 9).type, 0x56);
  EXPECT_EQ(map.cell(20, 15).type, 0x3E);
  EXPECT_EQ(map.cell(23, 44).type, 0xC1);  // in tile 7, design 0
  EXPECT_EQ(map.cell(7, 12).type, 0xC1);   // its design cell in tile 0
  EXPECT_EQ(map.cell(7, 44).type, 0x00);   // tile 2 shows another design
}

TEST(NoFreewayData, OpponentLegs) {
  const auto roads = no_freeway_opponent_roads();
  ASSERT_EQ(roads.size(), 4u);
  EXPECT_EQ(roads[0].size(), 5u);
  EXPECT_EQ(roads[1].size(), 8u);
  EXPECT_EQ(roads[2].size(), 6u);
  EXPECT_EQ(roads[3].size(), 15u);
  EXPECT_EQ(roads[0][0], std::make_pair(63488, 4254));
  EXPECT_EQ(roads[3].back(), std::make_pair(4000, 12288));
  EXPECT_EQ(legs()[2].roads[2], 0xF8EE);
  EXPECT_EQ(&legs(), &legs());
  EXPECT_EQ(new_types().size(), 4u);
}

bool any_road(uint16_t) { return true; }

TEST(NoFreewayData, CopyCells) {
  host::Memory memory;
  const auto list = [&](uint16_t at, std::vector<std::pair<uint16_t, uint16_t>> entries, bool ended = true) {
    for (auto [road, value] : entries) {
      put_word(memory, at, road);
      put_word(memory, static_cast<uint16_t>(at + 2), value);
      at = static_cast<uint16_t>(at + 4);
    }
    if (ended) put_word(memory, at, 0xFFFF);
  };
  list(0x1000, {{0xEB28, 1}, {0xEB56, 2}, {0x1234, 3}, {0xEB56, 4}});
  list(0x2000, {{0xEB56, 20}, {0x1234, 30}, {0xEB84, 40}, {0xEB28, 10}});
  std::vector<host::Memory::JournalEntry> journal;
  memory.journal = &journal;
  copy_cells(memory, 0x2000, 0x2000, golden_gate);
  copy_cells(memory, 0x1000, 0, golden_gate);
  EXPECT_TRUE(journal.empty());

  copy_cells(memory, 0x1000, 0x2000, golden_gate);
  EXPECT_EQ(data_word(memory, 0x2002), 2);   // first match wins
  EXPECT_EQ(data_word(memory, 0x2006), 30);  // not wanted
  EXPECT_EQ(data_word(memory, 0x200A), 40);  // no match in the source
  EXPECT_EQ(data_word(memory, 0x200E), 1);
  EXPECT_EQ(journal.size(), 4u);

  // A list without its end is read for 128 entries at most, and never past the segment.
  std::vector<std::pair<uint16_t, uint16_t>> endless(200, {0x0042, 5});
  list(0x3000, endless, false);
  list(0x5000, {{0x0042, 9}});
  journal.clear();
  copy_cells(memory, 0x5000, 0x3000, any_road);
  EXPECT_EQ(journal.size(), 2u * 128);
  EXPECT_EQ(data_word(memory, 0x3000 + 4 * 127 + 2), 9);
  EXPECT_EQ(data_word(memory, 0x3000 + 4 * 128 + 2), 5);

  put_word(memory, 0xFFF8, 0x0042);
  put_word(memory, 0xFFFC, 0x0042);
  journal.clear();
  copy_cells(memory, 0x5000, 0xFFF8, any_road);
  ASSERT_EQ(journal.size(), 4u);
  for (const auto& entry : journal) EXPECT_LT(entry.address, kDataLinear + 0x10000);
  EXPECT_EQ(data_word(memory, 0xFFFE), 9);
}

}  // namespace
}  // namespace zolta::game::testing
