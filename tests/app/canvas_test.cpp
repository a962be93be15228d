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

// Text is UTF-8: each character takes one cell and one glyph, so a name with letters
// beyond ASCII reads as it is spelt and what follows it stays in place.
TEST(Canvas, EachCharacterTakesOneCell) {
  const auto drawn = [](std::string_view text) {
    Canvas c;
    c.reset(40, 8, 1, kPaper);
    c.text(0, 0, text, kInk, 1, false);
    return picture(c);
  };
  struct Case {
    const char* text;
    const char* same_as;  // drawn alike
  };
  const Case cases[] = {
      {"\xE8\xAA\x9E!", "?!"},       // a character without a glyph: one "?"
      {"\xC3(!", "?(!"},              // a cut sequence: "?" for its byte, the rest as it stands
      {"\xED\xA0\x80!", "?" "?" "?!"},     // a surrogate is no character: a "?" a byte
      {"\xC2\xA0!", " !"},           // the no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.text), drawn(c.same_as)) << c.text;
  // "é!": the "!" stands in the second cell, as after "e".
  const std::vector<std::string> accented = drawn("\xC3\xA9!");
  const std::vector<std::string> plain = drawn("e!");
  EXPECT_NE(accented, plain);
  for (size_t r = 0; r < 8; ++r) EXPECT_EQ(accented[r].substr(8), plain[r].substr(8)) << r;
}

// Accented letters are their base letter with the accent: small ones keep their rows
// and take the accent above; capitals are squeezed under it; a cedilla hangs below.
TEST(Font, AccentedLettersAreMadeOfTheirBaseLetters) {
  const Glyph& e = kFont8x8['e'];
  const Glyph& e_acute = glyph_of(U'\u00E9');
  const Glyph& e_grave = glyph_of(U'\u00E8');
  for (size_t r = 2; r < 8; ++r) EXPECT_EQ(e_acute[r], e[r]) << r;
  EXPECT_NE(e_acute[0], 0);
  EXPECT_NE(e_acute, e_grave);
  const Glyph& c_cedilla = glyph_of(U'\u00E7');
  for (size_t r = 0; r < 7; ++r) EXPECT_EQ(c_cedilla[r], kFont8x8['c'][r]) << r;
  EXPECT_NE(c_cedilla[7], 0);
  // Capitals: the accent in rows 0-1, the letter in rows 2-6, the bottom row the base's.
  for (char32_t capital : {U'\u00C9', U'\u00D6', U'\u00C5', U'\u0160', U'\u0179'}) {
    const Glyph& g = glyph_of(capital);
    EXPECT_NE(g[0] | g[1], 0) << static_cast<uint32_t>(capital);
    EXPECT_EQ(g[7], 0) << static_cast<uint32_t>(capital);
  }
  EXPECT_EQ(glyph_of(U'\u00C9')[6], kFont8x8['E'][6]);
  // Every letter of the two blocks has a glyph of its own but the few that aren't made.
  const Glyph& question = kFont8x8['?'];
  int made = 0;
  for (char32_t c = 0xC0; c <= 0x17F; ++c) made += glyph_of(c) != question;
  EXPECT_GE(made, 175);
  EXPECT_EQ(glyph_of(U'\u00D7'), question);  // the multiplication sign is no letter
  EXPECT_EQ(glyph_of(U'\u4E00'), question);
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
