// The ".zmap" text: round trips, what the reader tolerates, and every reason it gives,
// with line numbers that count blank and comment lines before the header.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "game/city_map.h"
#include "game/city_kit.h"

namespace zolta::game::testing {
namespace {

// The distinctive map's text after a blank line and a comment, as numbered lines: line 3
// is the header, 4 the name, 7-11 the layout rows, 14-18 the ground rows, 20 "design 0",
// 21-36 its rows (x 15 first), 37 "design 1" and so on.
std::vector<std::string> base_lines() {
  std::vector<std::string> lines = {"", "# made by hand"};
  std::istringstream in(distinctive_map().serialize());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string replaced(int line, const std::string& with) {
  std::vector<std::string> lines = base_lines();
  lines.at(line - 1) = with;
  return join(lines);
}

std::string inserted(int after, const std::string& line) {
  std::vector<std::string> lines = base_lines();
  lines.insert(lines.begin() + after, line);
  return join(lines);
}

std::string cells(const std::string& first, int count = 16) {
  std::string row = first;
  for (int i = 1; i < count; ++i) row += " 00:0";
  return row;
}

TEST(CityMapText, SerializesTheDocumentedLayout) {
  const std::vector<std::string> lines = base_lines();
  ASSERT_EQ(lines.size(), 2u + 221u);
  EXPECT_EQ(lines[2], "ZOLTA2026 MAP 1");
  EXPECT_EQ(lines[3], "name=Bayside");
  EXPECT_EQ(lines[5], "layout");
  EXPECT_EQ(lines[6], "11 6 1 8 3");  // big tiles 20-24
  EXPECT_EQ(lines[10], "3 10 5 0 7");  // big tiles 0-4
  EXPECT_EQ(lines[13], "13 13 13 13 13");
  EXPECT_EQ(lines[19], "design 0");
  EXPECT_EQ(lines[20].substr(0, 15), "01:0 01:1 01:2 ");  // x 15: cells 240-255
  EXPECT_EQ(lines[35].substr(0, 10), "20:0 20:1 ");         // x 0: cells 0-15
  EXPECT_EQ(lines.back().substr(0, 10), "2B:11 2B:1");
}

TEST(CityMapText, RoundTrips) {
  std::string error;
  CityMap map = distinctive_map("Nob Hill at night");
  map.designs[4][17] = {0xFF, 15};
  map.designs[4][18] = {0x0A, 0};
  const std::optional<CityMap> back = CityMap::parse(map.serialize(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, map);
  EXPECT_EQ(back->designs[4][18].type, 10);

  // Carriage returns, tabs and spaces around lines; hex digits of either case.
  std::string crlf;
  for (char c : map.serialize()) crlf += c == '\n' ? std::string(" \t\r\n") : std::string(1, c);
  const std::optional<CityMap> from_crlf = CityMap::parse(crlf, error);
  ASSERT_TRUE(from_crlf) << error;
  EXPECT_EQ(*from_crlf, map);

  // A lower-case cell, a spaced design line, design 3 given twice (the second wins),
  // two names (the second wins) and a ground row of 9s and 15.
  std::string text = distinctive_map().serialize();
  text += "name=\nname=Second\ndesign  3\n";
  for (int r = 0; r < 16; ++r) text += cells(r == 15 ? "ff:3" : "0a:1") + "\n";
  text += "ground\n";
  for (int r = 0; r < 5; ++r) text += "9 9 9 9 15\n";
  const std::optional<CityMap> edited = CityMap::parse(text, error);
  ASSERT_TRUE(edited) << error;
  EXPECT_EQ(edited->name, "Second");
  EXPECT_EQ(edited->designs[3][0], (CityMap::Cell{0xFF, 3}));    // last row: x 0, y 0
  EXPECT_EQ(edited->designs[3][240], (CityMap::Cell{0x0A, 1}));  // first row: x 15
  EXPECT_EQ(edited->designs[3][1], (CityMap::Cell{0, 0}));
  EXPECT_EQ(edited->designs[2], distinctive_map().designs[2]);
  EXPECT_EQ(edited->ground[4], 15);
  EXPECT_EQ(edited->ground[0], 9);

  const std::optional<CityMap> unnamed = CityMap::parse(replaced(4, "name="), error);
  ASSERT_TRUE(unnamed) << error;
  EXPECT_EQ(unnamed->name, "");
}

TEST(CityMapText, EveryReason) {
  const std::string kNotAMap = "not a ZOLTA! 2026 map file";
  const std::string kIncomplete = "the file is incomplete (the layout, the ground and all 12 designs are needed)";
  std::vector<std::string> without_design_7 = base_lines();
  without_design_7.erase(without_design_7.begin() + (20 + 7 * 17 - 1), without_design_7.begin() + (20 + 8 * 17 - 1));
  const struct {
    std::string text;
    std::string error;
  } kCases[] = {
      {"", kNotAMap},
      {"\n# only a comment\n\n", kNotAMap},
      {"ZOLTA2026 MAP 2\nlayout\n", "line 1: " + kNotAMap},
      {replaced(3, "ZOLTA2026  MAP 1"), "line 3: " + kNotAMap},
      {inserted(4, "  1 2\t "), "line 5: unexpected \"1 2\""},
      {replaced(20, "design 12"), "line 20: no such design"},
      {replaced(20, "design x"), "line 20: no such design"},
      {replaced(20, "design -1"), "line 20: no such design"},
      {replaced(20, "design 99999999999"), "line 20: no such design"},
      {replaced(7, "1 2 3 4 12"), "line 7: bad number"},
      {replaced(7, "1 2 3 4 +1"), "line 7: bad number"},
      {replaced(7, "1 2 3 4 -"), "line 7: bad number"},
      {replaced(7, "1 2 3 4"), "line 7: expected 5 numbers"},
      {replaced(7, "1 2 3 4 5 6"), "line 7: expected 5 numbers"},
      {inserted(11, "1 2 3 4 5"), "line 12: expected 5 numbers"},
      {replaced(14, "9 9 9 9 16"), "line 14: bad number"},
      {replaced(14, "9 9 9 -1 9"), "line 14: bad number"},
      {replaced(21, cells("00:0", 15)), "line 21: expected 16 cells"},
      {inserted(36, cells("00:0")), "line 37: expected 16 cells"},
      {replaced(21, cells("100:0")), "line 21: bad cell \"100:0\""},
      {replaced(21, cells("1F:16")), "line 21: bad cell \"1F:16\""},
      {replaced(21, cells("1F:")), "line 21: bad cell \"1F:\""},
      {replaced(21, cells(":3")), "line 21: bad cell \":3\""},
      {replaced(21, cells("1F")), "line 21: bad cell \"1F\""},
      {replaced(21, cells("G1:0")), "line 21: bad cell \"G1:0\""},
      {replaced(21, cells("1F:-1")), "line 21: bad cell \"1F:-1\""},
      {replaced(21, cells("1F:1:1")), "line 21: bad cell \"1F:1:1\""},
      // The file's own bytes are quoted printable and cut short.
      {replaced(21, cells("1F:\x1b[2J\xE2\x80\x8B" + std::string(100, '1'))),
       "line 21: bad cell \"1F:?[2J?" + std::string(32, '1') + "...\""},
      {join(without_design_7), kIncomplete},
      {"ZOLTA2026 MAP 1\nlayout\n0 0 0 0 0\n", kIncomplete},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(CityMap::parse(c.text, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // The same text with design 7's rows given again is complete.
  std::string error;
  std::string text = join(without_design_7) + "design 7\n";
  for (int r = 0; r < 16; ++r) text += cells("07:1") + "\n";
  const std::optional<CityMap> map = CityMap::parse(text, error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->designs[7][0], (CityMap::Cell{7, 1}));
}

}  // namespace
}  // namespace zolta::game::testing
