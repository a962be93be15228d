// The lane map: the lane found between two lines, beside one line, and none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/lane_map.h"

namespace zolta::game {
namespace {

TEST(LaneMap, EdgeCases) {
  struct Case {
    std::string name;
    std::vector<LaneLine> lines;
    double x, y, heading;
    std::optional<LaneMap::Fix> expect;
  };
  // Heading 0 points along +x; the left of travel is +y.
  const std::vector<Case> cases = {
      {"no lines", {}, 1000, 1000, 0, std::nullopt},
      {"between two lines 60 apart", {{0, 1030, 3000, 1030}, {0, 970, 3000, 970}}, 1000, 1000, 0, LaneMap::Fix{0, 0}},
      {"between two lines, heading the other way", {{0, 1030, 3000, 1030}, {3000, 970, 0, 970}}, 1000, 1000, 180,
       LaneMap::Fix{0, 180}},
      {"off centre between two lines", {{0, 1040, 3000, 1040}, {0, 980, 3000, 980}}, 1000, 1000, 0,
       LaneMap::Fix{10, 0}},
      {"50 right of a single line", {{0, 1050, 3000, 1050}}, 1000, 1000, 0, LaneMap::Fix{18, 0}},
      {"80 right of a single line", {{0, 1080, 3000, 1080}}, 1000, 1000, 0, std::nullopt},
      {"50 left of a single line", {{0, 950, 3000, 950}}, 1000, 1000, 0, LaneMap::Fix{-18, 0}},
      {"a line at 20 degrees", {{0, 636, 3000, 1728}}, 1000, 1000, 0, std::nullopt},
      {"a line at 10 degrees", {{0, 1000 - 176 + 40, 3000, 1000 + 353 + 40}}, 1000, 1000, 0, LaneMap::Fix{7.72, 10}},
      {"a line shorter than 96", {{950, 1040, 1045, 1040}}, 1000, 1000, 0, std::nullopt},
      {"a line wholly behind", {{0, 1040, 600, 1040}}, 1000, 1000, 0, std::nullopt},
      {"two lines too far apart pick the nearer", {{0, 1030, 3000, 1030}, {0, 890, 3000, 890}}, 1000, 1000, 0,
       LaneMap::Fix{-2, 0}},
      {"left of the grid finds column 0", {{-2000, 1030, 1500, 1030}, {-2000, 970, 1500, 970}}, -1500, 1000, 0,
       LaneMap::Fix{0, 0}},
      {"far from every line", {{0, 1030, 3000, 1030}}, 9000, 9000, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LaneMap map(c.lines);
    const std::optional<LaneMap::Fix> fix = map.find(c.x, c.y, c.heading, 15);
    ASSERT_EQ(fix.has_value(), c.expect.has_value());
    if (!fix) continue;
    EXPECT_NEAR(fix->offset, c.expect->offset, 0.2);
    EXPECT_NEAR(fix->angle, c.expect->angle, 0.1);
    EXPECT_GE(fix->angle, 0);
    EXPECT_LT(fix->angle, 360);
  }
}

}  // namespace
}  // namespace zolta::game
