// The screen table's shape and names, and the image helpers that art loading shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "graphics/screen_table.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

// The casts make values that no enumerator names. One above the range and one below it must both
// give "?", so a lookup needs a check at each end.
TEST(ScreenTable, Names) {
  EXPECT_STREQ(art_name(Art::dos), "DOS");
  EXPECT_STREQ(art_name(Art::pc98), "PC-98");
  EXPECT_STREQ(art_name(Art::mac), "Mac");
  EXPECT_STREQ(art_name(static_cast<Art>(3)), "?");
  EXPECT_STREQ(art_name(static_cast<Art>(-1)), "?");
  EXPECT_STREQ(screen_name(Screen::none), "none");
  EXPECT_STREQ(screen_name(Screen::high_scores), "high scores");
  EXPECT_STREQ(screen_name(Screen::dashboard_right), "dashboard right");
  EXPECT_STREQ(screen_name(Screen::penalty), "penalty");
  EXPECT_STREQ(screen_name(static_cast<Screen>(23)), "?");
  EXPECT_STREQ(screen_name(static_cast<Screen>(-1)), "?");
}

// Rows are checked by their position in the table, so inserting or moving a row shifts the index
// checks below and they must change with it.
TEST(ScreenTable, Rows) {
  const std::vector<ScreenSpec> table = make_table();
  ASSERT_EQ(table.size(), 26u);
  std::set<int> with_pc98;
  for (size_t i = 0; i < table.size(); ++i) {
    const ScreenSpec& row = table[i];
    EXPECT_NE(row.screen, Screen::none) << i;
    // A row takes its Macintosh art either from a picture number or from a canvas with a width; a
    // row with neither fails.
    EXPECT_TRUE(row.mac.pict != 0 || row.mac.canvas_width > 0) << i;
    if (row.pc98.pc98_file) with_pc98.insert(static_cast<int>(i));
    EXPECT_EQ(row.pc98.list_step, 1) << i;
  }
  // These 16 rows are the ones that name a PC-98 file; rows 1 to 7, 13, 14 and 24 have none.
  EXPECT_EQ(with_pc98, (std::set<int>{0, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25}));
  for (size_t i = 3; i <= 7; ++i) EXPECT_EQ(table[i].screen, Screen::title_car);
  // With the loop above, a count of five proves that no title_car row lies outside 3 to 7.
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const ScreenSpec& s) { return s.screen == Screen::title_car; }),
            5);
  for (size_t i : {12u, 13u, 14u}) {
    EXPECT_EQ(table[i].dos_file, nullptr);
    EXPECT_TRUE(table[i].dos_fills.empty());
  }
  EXPECT_EQ(table[13].dos_offset, 41510);
  const ScreenSpec& excuses = table[24];
  ASSERT_EQ(excuses.dos_fills.size(), 2u);
  EXPECT_EQ(excuses.dos_fills[1].first.x, 8);
  EXPECT_EQ(excuses.dos_fills[1].second, 1);
  EXPECT_EQ(excuses.mac.list_step, 2);
  EXPECT_EQ(excuses.mac.list_address, 0x20CBAu);
  EXPECT_EQ(excuses.mac.indicators.size(), 8u);
  ASSERT_EQ(table[10].mac.remaps.size(), 13u);
  EXPECT_EQ(table[10].mac.remaps[12].dst.y, 211);
  EXPECT_EQ(table[22].mac.indicators[4].art_x, 130);
  EXPECT_EQ(table[25].mac.remaps[5].colours, 0x1001);
  EXPECT_EQ(table[15].match_xor, 1);
  EXPECT_EQ(table[2].mac.mask_pict, 31198);
  EXPECT_TRUE(table[1].dos_sprite && table[2].dos_sprite && !table[3].dos_sprite);
}

TEST(ArtImages, FrameImage) {
  const Image frame = frame_image(296, 13, 0xFFFFD020u, 2);
  ASSERT_EQ(frame.pixels.size(), 296u * 13u);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 296; ++x) {
      const bool border = y < 2 || y >= 11 || x < 2 || x >= 294;
      ASSERT_EQ(frame.pixels[static_cast<size_t>(y * 296 + x)], border ? 0xFFFFD020u : 0u) << x << "," << y;
    }
  }
  // A negative width becomes 0 while the height stays, so the pixel count is 0 and not a negative
  // product turned into a huge size.
  const Image none = frame_image(-5, 3, 0xFF000000u, 2);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 3);
  EXPECT_TRUE(none.pixels.empty());
}

TEST(ArtImages, PaintCopiesPaintedPixelsInsideTheTarget) {
  Image dst{4, 3, std::vector<uint32_t>(12, 0xFF000001u)};
  Image src{3, 2, {0xFF0000AAu, 0x00FFFFFFu, 0x800000BBu, 0xFF0000CCu, 0xFF0000DDu, 0xFF0000EEu}};
  // At (2, 2) only the first two source pixels fall inside the 4x3 target; the rest lie past its
  // right or bottom edge.
  paint(dst, src, 2, 2);
  EXPECT_EQ(dst.pixels[2 * 4 + 2], 0xFF0000AAu);
  EXPECT_EQ(dst.pixels[2 * 4 + 3], 0xFF000001u);  // alpha 0 leaves it
  // At (-2, -1) only source pixel (2, 1) lands inside, on (0, 0), so the neighbour at (1, 0) keeps
  // its old colour.
  paint(dst, src, -2, -1);
  EXPECT_EQ(dst.pixels[0], 0xFF0000EEu);
  EXPECT_EQ(dst.pixels[1], 0xFF000001u);
}

}  // namespace
}  // namespace zolta::graphics
