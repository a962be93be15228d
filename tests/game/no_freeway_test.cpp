// The no-freeway mode's watches on the fake game: what the game-start point writes (cells,
// route records, joined and bay lists, rule bytes), the traffic pass's skips and extra
// passes, the bay-list disguise, the opponent's look and lane and the code skips.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/city_map.h"
#include "game/no_freeway_data.h"
#include "no_freeway_rig.h"

namespace zolta::game::testing {
namespace {

using Log = std::vector<std::pair<uint16_t, uint16_t>>;

// Where the game-start pass puts things in the fake game: the legs' six records from 7602h
// (F9E2h 38 bytes, F9A2h 50, F852h, F8A4h and F8EEh 42 each, F94Eh 78), then the joined
// list (4 city entries + 9 group A + end) and the bay list (2 + 9 + end).
constexpr uint16_t kRecordF9E2 = 0x7602;
constexpr uint16_t kRecordF9A2 = 0x7628;
constexpr uint16_t kRecordF852 = 0x765A;
constexpr uint16_t kRecordF8A4 = 0x7684;
constexpr uint16_t kRecordF94E = 0x76D8;
constexpr uint16_t kJoined = 0x7726;
constexpr uint16_t kBayList = 0x775C;

uint16_t route_entry(NoFreewayGame& g, int i) { return g.word(static_cast<uint16_t>(kRouteList + 4 * i)); }

TEST(NoFreeways, GameStartJoinsTheCityAndItsLists) {
  NoFreewayGame g;
  g.call(kNfGameStart.offset);
  std::string error;
  const std::optional<CityMap> map = CityMap::read(g.memory(), error);
  ASSERT_TRUE(map) << error;
  for (const CellEdit& road : kRoads) EXPECT_EQ(map->cell(road.x, road.y).type, road.value) << road.x << "," << road.y;
  EXPECT_EQ(map->cell(37, 3).type, 0xA7);  // a neighbour keeps its type (design 10)
  EXPECT_EQ(g.word(static_cast<uint16_t>(kCellTypeTable + 2 * 0x55)), 0x79E4);

  // The first record: F9E2h's header and points, then the leg measured tile by tile.
  const std::vector<uint16_t> first = {0xF9E2, 1, 2, 3, 100, 200, 300, 400, 30720, 4224, 38912, 4224};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(g.word(static_cast<uint16_t>(kRecordF9E2 + 2 * i)), first[i]) << i;
  EXPECT_EQ(g.word(kRecordF9A2 - 2), 0xFFFF);
  // Route lists: matching road and key redirected, F852h with key 2 left alone.
  const std::vector<uint16_t> routes = {kRecordF852, 0xF852, kRecordF9E2, kRecordF9A2, kRecordF94E, kRecordF8A4};
  for (size_t i = 0; i < routes.size(); ++i) EXPECT_EQ(route_entry(g, static_cast<int>(i)), routes[i]) << i;

  // The joined list: the city list, then the nine group A roads.
  EXPECT_EQ(g.word(kJoined), 0xE8E8);
  EXPECT_EQ(g.word(kJoined + 16), 0xEB56);
  EXPECT_EQ(g.word(kJoined + 48), 0xECC6);
  EXPECT_EQ(g.word(kJoined + 52), 0xFFFF);
  for (int t = 0; t < kBigTiles; ++t) {
    const uint16_t expect = t == 8 ? 0xF0E6 : t == 10 ? kBayList : t == 15 ? 0xEFBE : kJoined;
    EXPECT_EQ(g.word(static_cast<uint16_t>(kNfTileLists + 2 * t)), expect) << t;
  }
  EXPECT_EQ(g.word(kNfListWord), 0xEFC0);
  // Rule bytes (every big tile of the fake game shares one table).
  EXPECT_EQ(g.memory().data[data_linear(kRules + CityMap::cell_of(28, 2))], 0);
  EXPECT_EQ(g.memory().data[data_linear(kRules + CityMap::cell_of(20, 41))], 0x11);
  EXPECT_EQ(g.memory().data[data_linear(kRules + CityMap::cell_of(30, 2))], 0xFF);
  // The bay list: the bay tile's two entries, then the nine bay roads.
  EXPECT_EQ(g.word(kBayList), 0xEB28);
  EXPECT_EQ(g.word(kBayList + 8), 0xED68);
  EXPECT_EQ(g.word(kBayList + 40), 0xEED8);
  EXPECT_EQ(g.word(kBayList + 44), 0xFFFF);
}

TEST(NoFreeways, RoutesNeverReachTheCellTypes) {
  // F94Eh's record without an end runs over F9A2h's and F9E2h's: F9E2h takes 200 points
  // (830 bytes from 7602h), F9A2h no longer fits, F852h just does, the rest don't and
  // the joined list has no room.
  NoFreewayGame g;
  for (uint16_t at = 0xF956; at < 0xFC6E; at += 2) g.put(at, 0x0101);
  g.call(kNfGameStart.offset);
  host::Memory types;
  add_no_freeway_cell_types(types);
  for (uint32_t at = data_linear(kNewTypesStart); at < data_linear(0x7A28); ++at) {
    ASSERT_EQ(g.memory().data[at], types.data[at]) << std::hex << at;
  }
  EXPECT_EQ(route_entry(g, 2), 0x7602);  // F9E2h
  EXPECT_EQ(route_entry(g, 3), 0xF9A2);  // skipped
  EXPECT_EQ(route_entry(g, 0), 0x7940);  // F852h
  EXPECT_EQ(route_entry(g, 5), 0xF8A4);  // skipped
  EXPECT_EQ(route_entry(g, 4), 0xF94E);  // skipped
  EXPECT_EQ(g.word(0x7940 + 40), 0xFFFF);
  EXPECT_EQ(g.word(kNfTileLists), 0xF01E);  // no joined list
}

TEST(NoFreeways, TrafficPassesSkipRoadsAndRunExtraTiles) {
  struct Case {
    uint16_t tile_word;
    Log log;
  };
  const Case cases[] = {
      // The joined list: Golden Gate and bay roads skipped; then big tiles 15 and 8.
      {0, {{0xE8E8, 0}, {0xEF06, 0}, {0xE928, 30}, {0xED68, 16}, {0xED96, 16}}},
      // The bay list: its Golden Gate road stays, its bay roads go; then big tile 8.
      {20, {{0xEB28, 20}, {0xE908, 20}, {0xED68, 16}, {0xED96, 16}}},
  };
  for (const Case& c : cases) {
    NoFreewayGame g;
    g.call(kNfGameStart.offset);
    g.put(kNfPassTile, c.tile_word);
    const uint16_t sentinels[5] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    for (int i = 0; i < 5; ++i) g.put(kNfPassWords[i], sentinels[i]);
    const uint16_t list = g.word(static_cast<uint16_t>(kNfTileLists + c.tile_word));
    g.call(kNfPassStart);
    EXPECT_EQ(g.log(), c.log) << c.tile_word;
    // The words as the tile's own pass left them (it sets EF4Ch and EF50h), not as the extra passes did.
    EXPECT_EQ(g.word(kNfPassTile), c.tile_word);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g.word(kNfPassWords[i]), i == 0 || i == 2 ? list : sentinels[i]) << c.tile_word << " " << i;
    }
    // List copies: the bay tile's EB28h word into the joined list, F0E6h's into the bay roads.
    EXPECT_EQ(g.word(kJoined + 10), 5);
    EXPECT_EQ(g.word(kJoined + 14), 7);
    EXPECT_EQ(g.word(kBayList + 10), 7);
    EXPECT_EQ(g.word(kBayList + 14), 8);
  }
}

TEST(NoFreeways, AWrongGoldenGateListLeavesTheTrafficAlone) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> writes;
  };
  const Case cases[] = {
      {"8 entries", {{0xF0C0 + 32, 0xFFFF}}},
      {"10 entries", {{0xF0C0 + 36, 0xEB56}, {0xF0C0 + 40, 0xFFFF}}},
      {"a bay road", {{0xF0C0 + 12, 0xED68}}},
      {"EB28h", {{0xF0C0, 0xEB28}}},
  };
  for (const Case& c : cases) {
    NoFreewayGame g;
    for (const auto& [at, value] : c.writes) g.put(at, value);
    g.call(kNfGameStart.offset);
    EXPECT_EQ(g.word(kNfTileLists), 0xF01E) << c.what;
    EXPECT_EQ(g.word(kNfTile10List), 0xF0B0) << c.what;
    g.call(kNfPassStart);
    const Log all = {{0xE8E8, 0}, {0xEF06, 0}, {0xEB28, 0}, {0xED68, 0}};
    EXPECT_EQ(g.log(), all) << c.what;
    EXPECT_EQ(g.word(0xF01E + 10), 3) << c.what;  // no copies
  }
}

TEST(NoFreeways, BayListDisguiseAndItsSecondPass) {
  NoFreewayGame g;
  g.call(kNfGameStart.offset);
  g.call(kNfBayListAx.offset, kBayList);
  EXPECT_EQ(g.word(kSeenAx), 0xF0B0);
  g.call(kNfBayListAx.offset, kJoined);
  EXPECT_EQ(g.word(kSeenAx), kJoined);
  g.call(kNfBayListBp.offset, kBayList, 0, 0, kBayList);
  EXPECT_EQ(g.word(kSeenBp), 0xF0B0);
  // The second pass finds EF6Eh holding the bay list already: no bay list this time.
  g.call(kNfGameStart.offset);
  EXPECT_EQ(g.word(kNfTile10List), kBayList);
  g.call(kNfBayListAx.offset, kBayList);
  EXPECT_EQ(g.word(kSeenAx), kBayList);
  g.call(kNfBayListBp.offset, 0, 0, 0, kBayList);
  EXPECT_EQ(g.word(kSeenBp), kBayList);
}

TEST(NoFreeways, TheOpponentsLookAndLane) {
  struct Case {
    uint16_t road;
    int x, y;
    uint16_t trace;
  };
  const Case looks[] = {
      {0xEB56, 10, 5, 2},   // group A, never
      {0xEB56, 30, 2, 2},   // group A, always
      {0xEB56, 50, 5, 1},   // group A, normal
      {0xED68, 38, 5, 1},   // bay road, always
      {0xED68, 20, 40, 2},  // bay road, never
      {0xEB28, 10, 5, 1},   // Golden Gate but not group A
      {0xE8E8, 0, 0, 1},
  };
  NoFreewayGame g;
  const auto place = [&](int x, int y) {
    g.put(kNfOpponentTileX, static_cast<uint16_t>(x / 16));
    g.put(kNfOpponentTileY, static_cast<uint16_t>(y / 16));
    g.memory().data[data_linear(kNfOpponentCellX)] = static_cast<uint8_t>(0x80 | (x % 16) << 3 | 5);
    g.memory().data[data_linear(kNfOpponentCellY)] = static_cast<uint8_t>((y % 16) << 3 | 2);
  };
  for (const Case& c : looks) {
    place(c.x, c.y);
    g.put(0x0700, c.road);
    g.call(kNfOpponentLook.offset, 0, 0, 0x0700);
    EXPECT_EQ(g.word(kTrace), c.trace) << std::hex << c.road << std::dec << " " << c.x << "," << c.y;
  }
  struct Lane {
    uint16_t bx;
    int x, y;
    uint16_t ax, seen;
  };
  const Lane lanes[] = {
      {0xED6A, 38, 5, 0x8740, 122},   // cut to 11 bits, then the lane
      {0xED6A, 38, 12, 0x8740, 0x740},
      {0xED6A, 37, 5, 0x8740, 0x740},
      {0xED68, 38, 5, 0xF900, 0x100},  // BX - 2 not a bay road: cut only
      {0xEB58, 38, 5, 0x0100, 0x100},
  };
  for (const Lane& c : lanes) {
    place(c.x, c.y);
    g.call(kNfOpponentLane.offset, c.ax, c.bx);
    EXPECT_EQ(g.word(kSeenAx), c.seen) << std::hex << c.bx << " " << c.ax;
  }
}

TEST(NoFreeways, CodeSkips) {
  NoFreewayGame g;
  g.put(kNfRouteCounter, 0x0100);
  g.call(kNfSkip1.offset);
  EXPECT_EQ(g.word(kTrace), 2);
  g.call(kNfSkip2.offset);
  EXPECT_EQ(g.word(kTrace), 2);
  EXPECT_EQ(g.word(kNfRouteCounter), 0x0102);
  g.call(kNfRampSkip.offset, 0, 0xC2BE);
  EXPECT_EQ(g.word(kTrace), 2);
  g.call(kNfRampSkip.offset, 0, 0xC2BF);
  EXPECT_EQ(g.word(kTrace), 1);
}

TEST(NoFreeways, WithoutTheModeTheGameRunsAsItIs) {
  NoFreewayGame g(false);
  g.call(kNfGameStart.offset);
  EXPECT_EQ(g.word(kNfTileLists), 0xF01E);
  g.call(kNfSkip1.offset);
  EXPECT_EQ(g.word(kTrace), 1);
  g.call(kNfPassStart);
  EXPECT_EQ(g.log().size(), 4u);
}

TEST(NoFreeways, TheRoadsLandInAnInstalledMap) {
  NoFreewayGame g(false);
  const CityMap user = distinctive_map();
  ASSERT_TRUE(install_city_map(g.machine(), user));
  install_no_freeways(g.machine());
  g.call(kNfGameStart.offset);
  std::string error;
  std::optional<CityMap> read = CityMap::read(g.memory(), error);
  ASSERT_TRUE(read) << error;
  CityMap expect = user;
  add_no_freeway_roads(expect);
  expect.name.clear();
  EXPECT_EQ(read->layout, expect.layout);
  EXPECT_EQ(read->designs, expect.designs);
  EXPECT_NE(read->designs, user.designs);
}

}  // namespace
}  // namespace zolta::game::testing
