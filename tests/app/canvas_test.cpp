#include "platform/canvas.h"

#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/icon.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kPaper = 0x102030;
constexpr uint32_t kInk = 0xFFEE00;

// The canvas as rows of '.' (paper) and '#' (ink), for readable comparisons.
std::vector<std::string> picture(const Canvas& c) {
  std::vector<std::string> rows;
  for (int y = 0; y < c.height; ++y) {
    std::string row;
    for (int x = 0; x < c.width; ++x) row += c.pixels[static_cast<size_t>(y * c.width + x)] == kPaper ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

TEST(Canvas, ResetFillsWithTheBackground) {
  Canvas c;
  c.reset(3, 2, 4, kPaper);
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.scale, 4);
  EXPECT_EQ(c.background, kPaper);
  EXPECT_EQ(c.pixels, std::vector<uint32_t>(6, kPaper));
}

TEST(Canvas, FillRectIsClipped) {
  struct Case {
    int x, y, w, h;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {1, 1, 2, 1, {"....", ".##.", "...."}},
      {-2, -1, 3, 2, {"#...", "....", "...."}},
      {3, 2, 10, 10, {"....", "....", "...#"}},
      {4, 0, 2, 2, {"....", "....", "...."}},
      {-5, 0, 3, 3, {"....", "....", "...."}},
      {0, 0, 0, 3, {"....", "....", "...."}},
      {0, 0, -2, 3, {"....", "....", "...."}},
      {-2147483647, -2147483647, 2147483647, 2147483647, {"....", "....", "...."}},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.reset(4, 3, 1, kPaper);
    c.fill_rect(k.x, k.y, k.w, k.h, kInk);
    EXPECT_EQ(picture(c), k.expected) << k.x << "," << k.y << " " << k.w << "x" << k.h;
  }
}

TEST(Canvas, TextDrawsFontGlyphs) {
  Canvas c;
  c.reset(20, 8, 1, kPaper);
  c.text(1, 0, "A?", kInk, 1, false);
  const std::vector<std::string> rows = picture(c);
  EXPECT_EQ(rows[0], "...##.....####......");
  EXPECT_EQ(rows[1], "..####...##..##.....");
  EXPECT_EQ(rows[4], ".######....##.......");
  EXPECT_EQ(rows[7], "....................");
}

TEST(Canvas, BoldDoubleSizeGlyphsAndAdvance) {
  Canvas c;
  c.reset(32, 16, 1, kPaper);
  c.text(0, 0, "II", kInk, 2, true);
  const std::vector<std::string> rows = picture(c);
  // "I": row 0 is 1E (columns 1-4), row 1 is 0C (columns 2-3); each lit pixel 2 high,
  // 2 wide plus one for bold.
  EXPECT_EQ(rows[0], "..#########.......#########.....");
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], "....#####...........#####.......");
  EXPECT_EQ(rows[15], "................................");
}

TEST(Canvas, TextEdgeCases) {
  Canvas c;
  c.reset(10, 6, 1, kPaper);
  const std::vector<uint32_t> blank = c.pixels;
  c.text(0, 0, "", kInk, 1, false);
  EXPECT_EQ(c.pixels, blank);

  Canvas question;
  question.reset(10, 6, 1, kPaper);
  question.text(0, -2, "?", kInk, 1, false);
  c.text(0, -2, "\xC3", kInk, 1, false);  // bytes above 0x7F draw as "?"
  EXPECT_EQ(c.pixels, question.pixels);
  // Clipped at the right and bottom edges, not wrapped.
  EXPECT_EQ(picture(c)[0], "....##....");

  Canvas wide;
  wide.reset(12, 8, 1, kPaper);
  wide.text(6, 0, "AA", kInk, 1, false);
  EXPECT_EQ(picture(wide)[0], "........##..");
  EXPECT_EQ(picture(wide)[4], "......######");
}

TEST(Font, GlyphsOfTheBasicLatinBlock) {
  EXPECT_EQ(kFont8x8['A'], (std::array<uint8_t, 8>{0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00}));
  EXPECT_EQ(kFont8x8['?'], (std::array<uint8_t, 8>{0x1E, 0x33, 0x30, 0x18, 0x0C, 0x00, 0x0C, 0x00}));
  for (int code : {0, 10, 31, 32, 127}) EXPECT_EQ(kFont8x8[static_cast<size_t>(code)], (std::array<uint8_t, 8>{}));
  for (int code = 33; code < 127; ++code) {
    bool lit = false;
    for (uint8_t row : kFont8x8[static_cast<size_t>(code)]) lit = lit || row != 0;
    EXPECT_TRUE(lit) << code;
  }
}

TEST(Icon, SizesAndArt) {
  EXPECT_TRUE(app_icon(0).empty());
  const auto colour = [](char c) -> uint32_t {
    switch (c) {
      case '.': return 0xFF55FFFF;
      case 'R': return 0xFFAA0000;
      case 'w': return 0xFFFFFFFF;
      case 'k': return 0xFF555555;
      case 'c': return 0xFFAAAAAA;
      default: return 0;
    }
  };
  const std::vector<uint32_t> small = app_icon(16);
  ASSERT_EQ(small.size(), 256u);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const uint32_t expected = colour(kArt16[static_cast<size_t>(i)][static_cast<size_t>(j)]);
      if (expected != 0) {
        EXPECT_EQ(small[static_cast<size_t>(i * 16 + j)], expected) << i << "," << j;
      }
      EXPECT_EQ(small[static_cast<size_t>(i * 16 + j)] >> 24, 0xFFu);
    }
  }
  const std::vector<uint32_t> x3 = app_icon(48);  // not a multiple of 32: kArt16 three times
  for (int i = 0; i < 48; ++i) {
    for (int j = 0; j < 48; ++j) {
      EXPECT_EQ(x3[static_cast<size_t>(i * 48 + j)], small[static_cast<size_t>((i / 3) * 16 + j / 3)]);
    }
  }
  const std::vector<uint32_t> big = app_icon(32);
  const std::vector<uint32_t> x2 = app_icon(64);
  EXPECT_EQ(big[static_cast<size_t>(3 * 32 + 3)], 0xFFAA0000u);  // kArt32 row 3 has R at column 3
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      EXPECT_EQ(x2[static_cast<size_t>(i * 64 + j)], big[static_cast<size_t>((i / 2) * 32 + j / 2)]);
    }
  }
  const std::vector<uint32_t> icon = app_icon(128);
  EXPECT_EQ(icon.size(), 128u * 128u);
  EXPECT_EQ(icon.back(), 0xFF555555u);
}

}  // namespace
}  // namespace zolta::ui
