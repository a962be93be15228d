// The PICT drawing operations on hand-built opcode streams: patterns and pen
// modes, lines, shapes, polygons, regions, clipping, pixel patterns and bitmaps.
#include <gtest/gtest.h>

#include "assets/pict.h"
#include "pict_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Painted pixels are opaque ARGB, so black differs from 0, which marks a pixel nothing has
// painted.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A helper that returns a value can't use ASSERT, so after a failed decode the test goes on with
// whatever the decoder left.
Pict decoded(const Bytes& bytes) {
  Pict pict;
  std::string error;
  EXPECT_TRUE(decode_pict(bytes, pict, &error)) << error;
  return pict;
}

std::string failure(const Bytes& bytes) {
  Pict pict;
  std::string error;
  EXPECT_FALSE(decode_pict(bytes, pict, &error));
  return error;
}

// '.' unpainted, '#' black, 'w' white, 'r' red, '?' anything else.
std::vector<std::string> art(const Pict& p) {
  std::vector<std::string> rows;
  for (int y = 0; y < p.height; ++y) {
    std::string row;
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.pixels[static_cast<size_t>(y * p.width + x)];
      row += c == 0 ? '.' : c == kBlack ? '#' : c == kWhite ? 'w' : c == 0xFFFF0000 ? 'r' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

using Art = std::vector<std::string>;

TEST(PictDraw, FrameRectWithAWidePen) {
  // Points take the vertical value first: this pen is 2 high and 3 wide, and the frame stays
  // within the rectangle.
  const Pict p = decoded(PictBuilder(1, 0, 0, 10, 10).op(0x07).point(2, 3).op(0x30).rect(0, 0, 10, 10).end());
  EXPECT_EQ(art(p), (Art{"##########", "##########", "###....###", "###....###", "###....###", "###....###",
                         "###....###", "###....###", "##########", "##########"}));
  // A pen of zero width draws no line.
  const Pict none = decoded(PictBuilder(1, 0, 0, 4, 4).op(0x07).point(1, 0).op(0x20).point(0, 0).point(3, 3).end());
  EXPECT_EQ(art(none), (Art{"....", "....", "....", "...."}));
}

TEST(PictDraw, OvalsAndRoundedRectangles) {
  // setup runs first because state such as the oval size must precede the drawing opcode.
  auto shape = [](uint16_t opcode, int bottom, int right, std::function<void(PictBuilder&)> setup = {}) {
    PictBuilder p(1, 0, 0, bottom, right);
    if (setup) setup(p);
    return art(decoded(p.op(opcode).rect(0, 0, bottom, right).end()));
  };
  EXPECT_EQ(shape(0x51, 2, 2), (Art{"##", "##"}));
  EXPECT_EQ(shape(0x51, 5, 1), (Art{"#", "#", "#", "#", "#"}));
  EXPECT_EQ(shape(0x51, 4, 6), (Art{".####.", "######", "######", ".####."}));
  EXPECT_EQ(shape(0x41, 6, 6, [](PictBuilder& p) { p.op(0x0B).point(4, 4); }),
            (Art{".####.", "######", "######", "######", "######", ".####."}));
  // Without an oval size a rounded rectangle is a rectangle.
  EXPECT_EQ(shape(0x41, 2, 3), (Art{"###", "###"}));
  EXPECT_EQ(shape(0x50, 8, 8), (Art{"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#",
                                    ".#....#.", "..####.."}));
  // Same-shape opcodes reuse the last rectangle of their own kind.
  const Pict same = decoded(PictBuilder(1, 0, 0, 3, 3)
                                .op(0x52).rect(0, 0, 3, 3)
                                .op(0x31).rect(0, 0, 1, 1)
                                .op(0x5C)  // fillSameOval: the oval's rectangle, not the last rectangle
                                .end());
  // The oval is first erased to white and the rectangle blackens one corner, so nine black pixels
  // can come only from refilling the whole oval.
  EXPECT_EQ(art(same), (Art{"###", "###", "###"}));
}

TEST(PictDraw, PatternsAndPenModes) {
  // Row 0 is white and row 1 unpainted before the pattern goes on, so one call shows the mode over
  // both.
  auto paint = [](uint8_t pattern_row, int mode) {
    PictBuilder p(1, 0, 0, 2, 8);
    p.op(0x32).rect(0, 0, 1, 8);  // the first row starts white
    p.op(0x09).pattern(pattern_row).op(0x08).u16(static_cast<uint32_t>(mode)).op(0x31).rect(0, 0, 2, 8);
    return art(decoded(p.end()));
  };
  // 0xAA is 10101010, with the highest bit leftmost. Copy writes set bits black and clear bits
  // white, whatever was there.
  EXPECT_EQ(paint(0xAA, 8), (Art{"#w#w#w#w", "#w#w#w#w"}));
  // Modes 9 and 10 leave pixels under clear bits alone, hence the dots in row 1.
  EXPECT_EQ(paint(0xAA, 9), (Art{"#w#w#w#w", "#.#.#.#."}));
  EXPECT_EQ(paint(0xAA, 10), (Art{"#w#w#w#w", "#.#.#.#."}));
  // Mode 11 writes white under set bits, which shows only on the unpainted row.
  EXPECT_EQ(paint(0xAA, 11), (Art{"wwwwwwww", "w.w.w.w."}));
  EXPECT_EQ(paint(0xFF, 11), (Art{"wwwwwwww", "wwwwwwww"}));
  EXPECT_EQ(paint(0x0F, 0x48), (Art{"wwww####", "wwww####"}));  // only the low six bits count

  // Erase uses the background pattern, fill the fill pattern, both by copy.
  const Pict p = decoded(PictBuilder(1, 0, 0, 2, 8)
                             .op(0x08).u16(11)
                             .op(0x02).pattern(0xF0).op(0x32).rect(0, 0, 1, 8)
                             .op(0x0A).pattern(0x33).op(0x34).rect(1, 0, 2, 8)
                             .end());
  // Under pen mode 11 set bits would turn white; they are black here, so neither erase nor fill
  // uses it.
  EXPECT_EQ(art(p), (Art{"####wwww", "ww##ww##"}));
  // The default background pattern is white, so an erase leaves opaque white and not 0.
  EXPECT_EQ(decoded(PictBuilder(1, 0, 0, 1, 1).op(0x32).rect(0, 0, 1, 1).end()).pixels[0], kWhite);
}

// The pen stamped at every point of a Bresenham line, as written down.
std::vector<uint32_t> reference_line(int w, int h, int x0, int y0, int x1, int y1, int pw, int ph) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), 0);
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // For the first case, 2,3 to 37,20, dx is 35, dy 17 and err 18. e2 is 36: x steps, y does not,
  // and err is 1. Next e2 is 2, so both step and err is 19.
  int err = dx - dy, x = x0, y = y0;
  for (int n = 0; n < 32768; ++n) {
    for (int yy = y; yy < y + ph; ++yy) {
      for (int xx = x; xx < x + pw; ++xx) {
        // The pen hangs right and down from its point, so at x = -2 a pen 4 wide still reaches
        // columns 0 and 1; each pixel is therefore tested by itself.
        if (xx >= 0 && yy >= 0 && xx < w && yy < h) px[static_cast<size_t>(yy * w + xx)] = kBlack;
      }
    }
    // Tested after the stamp, so the end point is painted and a line from 20,20 to 20,20 stamps
    // the pen once.
    if (x == x1 && y == y1) break;
    // Taken once for both tests, since the first changes err.
    const int e2 = 2 * err;
    if (e2 >= -dy) err -= dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  return px;
}

TEST(PictDraw, LinesStampThePenAtEveryPoint) {
  const struct {
    int x0, y0, x1, y1, pw, ph;
  } cases[] = {{2, 3, 37, 20, 1, 1},  {37, 20, 2, 3, 3, 2},   {5, 30, 9, -4, 2, 5},   {-10, 5, 50, 8, 4, 1},
               {20, 20, 20, 20, 3, 3}, {0, 0, 39, 29, 1, 12}, {39, 0, 0, 29, 7, 2},  {10, 25, 11, 2, 1, 1},
               {3, 3, 30, 3, 2, 40},   {-5, -5, -1, 40, 9, 9}};
  for (const auto& c : cases) {
    // The frame's corner is 100 down and 200 across, so the decoder has to subtract it to match
    // the reference, which draws from 0, 0.
    const Pict p = decoded(PictBuilder(1, 100, 200, 130, 240)
                               .op(0x07).point(c.ph, c.pw)
                               .op(0x20).point(c.y0 + 100, c.x0 + 200).point(c.y1 + 100, c.x1 + 200)
                               .end());
    EXPECT_EQ(p.pixels, reference_line(40, 30, c.x0, c.y0, c.x1, c.y1, c.pw, c.ph))
        << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " pen " << c.pw << "x" << c.ph;
  }
  // The pen moves: LineFrom and ShortLineFrom continue from the last end; the
  // ShortLine dh 0xC8 goes 56 to the left.
  const Pict p = decoded(PictBuilder(1, 0, 0, 3, 80)
                             .op(0x22).point(0, 70).u8(0xC8).u8(0)
                             .op(0x23).u8(0).u8(2)
                             .op(0x21).point(2, 16)
                             .end());
  const Art rows = art(p);
  // The first line ends at 70 - 56 = 14, the second goes down that column to row 2, the third runs
  // right to column 16.
  EXPECT_EQ(rows[0].find('#'), 14u);
  EXPECT_EQ(rows[0].rfind('#'), 70u);
  EXPECT_EQ(rows[1], std::string(14, '.') + "#" + std::string(65, '.'));
  EXPECT_EQ(rows[2].substr(14, 3), "###");
}

TEST(PictDraw, PolygonsFillByEvenOddAndFrameOpen) {
  auto poly = [](uint16_t opcode, const std::vector<std::pair<int, int>>& points) {
    PictBuilder p(1, 0, 0, 8, 8);
    // The size counts itself (2), the rectangle (8) and 4 for each point: a triangle gives 22.
    p.op(opcode).u16(static_cast<uint32_t>(10 + 4 * points.size())).rect(0, 0, 8, 8);
    for (const auto& [v, h] : points) p.point(v, h);
    return decoded(p.end());
  };
  // A fill joins the last point to the first by itself; row y then has 8 - y pixels.
  EXPECT_EQ(art(poly(0x71, {{0, 0}, {0, 8}, {8, 0}})),
            (Art{"########", "#######.", "######..", "#####...", "####....", "###.....", "##......", "#......."}));
  // A frame only joins the points in the order given, so the left side is missing until the first
  // point is repeated at the end.
  const Art open = art(poly(0x70, {{0, 0}, {0, 7}, {7, 0}}));
  EXPECT_EQ(open[0], "########");
  EXPECT_EQ(open[7], "#.......");
  EXPECT_EQ(open[3], "....#...");
  EXPECT_EQ(art(poly(0x70, {{0, 0}, {0, 7}, {7, 0}, {0, 0}}))[3], "#...#...");
  // A bow tie: both wings are inside, each crossing rounded to the nearest edge.
  EXPECT_EQ(art(poly(0x74, {{0, 0}, {8, 8}, {0, 8}, {8, 0}}))[1], "##.....#");

  Pict skipped = poly(0x73, {{0, 0}, {0, 8}, {8, 0}});
  // Opcode 0x73, an invert, is counted and not drawn; a polygon without points is no error and not
  // counted.
  EXPECT_EQ(skipped.skipped, 1);
  EXPECT_EQ(poly(0x71, {}).skipped, 0);
  // 8 is less than the 10 bytes of size and rectangle.
  EXPECT_EQ(failure(PictBuilder(1, 0, 0, 8, 8).op(0x71).u16(8).rect(0, 0, 1, 1).end()), "truncated data for opcode 113");
  EXPECT_EQ(failure(PictBuilder(1, 0, 0, 8, 8).op(0x71).u16(30).rect(0, 0, 1, 1).point(0, 0).unfinished()),
            "truncated data for opcode 113");
}

TEST(PictDraw, RegionsAndClipping) {
  // Each row lists the columns where inside and outside swap, relative to the row above. Row 0
  // switches on 0 to 5, row 2 takes out 2 and 3, row 4 puts them back and row 6 switches all off.
  const std::vector<std::pair<int, std::vector<int>>> donut = {
      {0, {0, 6}}, {2, {2, 4}}, {4, {2, 4}}, {6, {0, 6}}};
  const Pict painted = decoded(PictBuilder(1, 0, 0, 6, 6).op(0x81).region(0, 0, 6, 6, donut).end());
  EXPECT_EQ(art(painted), (Art{"######", "######", "##..##", "##..##", "######", "######"}));

  const Pict framed = decoded(PictBuilder(1, 0, 0, 6, 6).op(0x80).region(0, 0, 6, 6, donut).op(0x83).region(0, 0, 2, 2).end());
  EXPECT_EQ(framed.skipped, 2);
  EXPECT_EQ(art(framed)[0], "......");

  // Clip to the donut, then paint everything; a rectangular Clip later drops the mask.
  const Pict clipped = decoded(PictBuilder(1, 0, 0, 6, 6)
                                   .op(0x01).region(0, 0, 6, 6, donut)
                                   .op(0x09).pattern(0x00)
                                   .op(0x31).rect(0, 0, 6, 6)
                                   .op(0x01).region(1, 1, 5, 5)
                                   .op(0x09).pattern(0xFF)
                                   .op(0x31).rect(0, 0, 6, 6)
                                   .end());
  // Pattern 0x00 paints the donut white and leaves the hole alone. The second paint also covers
  // the hole, which it could not if the donut's mask still held.
  EXPECT_EQ(art(clipped), (Art{"wwwwww", "w####w", "w####w", "w####w", "w####w", "wwwwww"}));

  const Pict inset = decoded(PictBuilder(1, 0, 0, 30, 30).op(0x01).region(10, 10, 20, 20).op(0x31).rect(0, 0, 30, 30).end());
  size_t count = 0;
  for (size_t i = 0; i < inset.pixels.size(); ++i) {
    const int x = static_cast<int>(i % 30), y = static_cast<int>(i / 30);
    const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
    // Counts the pixels that are as expected: 100 black inside and 800 unpainted outside.
    count += inset.pixels[i] == (inside ? kBlack : 0u);
  }
  EXPECT_EQ(count, 900u);

  // A region shorter than its header is passed over.
  const Pict tiny = decoded(PictBuilder(1, 0, 0, 2, 2).op(0x01).u16(4).rect(0, 0, 1, 1).op(0x31).rect(0, 0, 2, 2).end());
  EXPECT_EQ(art(tiny), (Art{"##", "##"}));
  EXPECT_EQ(failure(PictBuilder(1, 0, 0, 2, 2).op(0x81).u16(40).rect(0, 0, 1, 1).end()), "truncated data for opcode 129");
}

TEST(PictDraw, InvertIsCountedEvenOffTheRaster) {
  const Pict p = decoded(PictBuilder(1, 0, 0, 4, 4)
                             .op(0x53).rect(100, 100, 110, 110)
                             .op(0x33).rect(0, 0, 4, 4)
                             .op(0x60).rect(0, 0, 4, 4).u16(0).u16(90)
                             .op(0x68).u16(0).u16(90)
                             .op(0x78).op(0x88).op(0xB0)
                             .end());
  // One for each opcode. They must also be passed over by their exact lengths: the first arc has a
  // rectangle and two angles, the second angles only, the last three no data.
  EXPECT_EQ(p.skipped, 7);
  EXPECT_EQ(art(p)[0], "....");
}

TEST(PictDraw, PixelPatternsAreReadAndIgnored) {
  PictBuilder p(2, 0, 0, 2, 8);
  p.op(0x0013).u16(1).pattern(0xAA);          // type 1: a pixel pattern
  // Row bytes with the top bit set mark a pixel map; the remaining value, 2 bytes, holds eight
  // pixels of 2 bits.
  p.u16(0x8002).rect(0, 0, 8, 8).u16(0).u16(0).u32(0).u32(0).u32(0).u16(0).u16(2).u16(1).u16(2).u32(0).u32(0).u32(0);
  // The count field holds the last index, so 1 means two entries of 8 bytes.
  p.u32(0).u16(0).u16(1).bytes(Bytes(16, 0));  // two colours
  p.bytes(Bytes(16, 0x55));                    // eight unpacked rows of two bytes
  p.op(0x0012).u16(2).pattern(0).u16(1).u16(2).u16(3);  // type 2: a dithered colour
  p.op(0x0014).u16(0).pattern(0);
  p.op(0x0031).rect(0, 0, 2, 8);
  // The pen keeps its default black and does not even take the 0xAA in front of the pixel pattern.
  // A wrong length for one of the patterns would put the reader out of step before the paint.
  EXPECT_EQ(art(decoded(p.end())), (Art{"########", "########"}));

  EXPECT_EQ(failure(PictBuilder(2, 0, 0, 2, 2).op(0x0012).u16(2).pattern(0).u16(1).unfinished()),
            "truncated pixel pattern");
  EXPECT_EQ(failure(PictBuilder(2, 0, 0, 2, 2).op(0x0012).u16(1).u16(0).unfinished()), "truncated pixel pattern");
  PictBuilder big_table(2, 0, 0, 2, 2);
  // A count field of 300 means 301 entries, more than an 8-bit index can reach.
  big_table.op(0x0012).u16(1).pattern(0).u16(2).rect(0, 0, 8, 8).bytes(Bytes(36, 0)).u32(0).u16(0).u16(300);
  EXPECT_EQ(failure(big_table.bytes(Bytes(64, 0)).end()), "bad pixel pattern");
  PictBuilder rows_short(2, 0, 0, 2, 2);
  // One table entry follows, then 10 bytes where eight rows of 2 need 16.
  rows_short.op(0x0012).u16(1).pattern(0).u16(2).rect(0, 0, 8, 8).bytes(Bytes(36, 0)).u32(0).u16(0).u16(0);
  EXPECT_EQ(failure(rows_short.bytes(Bytes(8, 0)).bytes(Bytes(10, 0)).end()), "truncated pixel pattern");
}

// One bitmap opcode. pixmap holds pack type, pixel size and component count;
// table, when given, the colours of a colour table by index.
struct Bitmap {
  uint16_t opcode = 0x0090;
  uint16_t row_bytes = 1;
  bool pixmap = false;
  int pack_type = 0, pixel_size = 1, components = 1;
  std::vector<uint32_t> table;
  std::vector<uint16_t> values;  // the entries' values; their places when empty
  uint16_t table_flags = 0;
  int width = 8, height = 1;
  // Top, left, bottom, right, for both rectangles.
  int src[4] = {0, 0, 1, 8};
  int dst[4] = {0, 0, 1, 8};
  int mode = 0;
  // Raw bytes including the region's own size word; empty for opcodes without a mask. rows is raw
  // as well, so packed rows must bring their length bytes.
  Bytes mask_region;
  Bytes rows;

  void write(PictBuilder& p) const {
    p.op(opcode);
    if (opcode == 0x009A || opcode == 0x009B) p.u32(0xFF);
    // The top bit tells a pixel map from a plain bitmap for the indexed opcodes; direct ones have
    // the longer header without it.
    p.u16(static_cast<uint32_t>(row_bytes | (pixmap && opcode < 0x009A ? 0x8000 : 0))).rect(0, 0, height, width);
    if (pixmap || opcode >= 0x009A) {
      p.u16(0).u16(static_cast<uint32_t>(pack_type)).u32(0).u32(0x480000).u32(0x480000).u16(0);
      p.u16(static_cast<uint32_t>(pixel_size)).u16(static_cast<uint32_t>(components)).u16(8).u32(0).u32(0).u32(0);
      if (opcode < 0x009A) {
        // The field is one less than the number of entries, so table must not be empty or the
        // subtraction wraps.
        p.u32(0).u16(table_flags).u16(static_cast<uint32_t>(table.size() - 1));
        for (size_t i = 0; i < table.size(); ++i) {
          const uint32_t c = table[i];
          // Multiplying by 0x101 widens 8 bits to 16: 0x80 becomes 0x8080. values, if used, needs
          // an element for every colour.
          p.u16(values.empty() ? static_cast<uint32_t>(i) : values[i]).u16(((c >> 16) & 0xFF) * 0x101).u16(((c >> 8) & 0xFF) * 0x101).u16((c & 0xFF) * 0x101);
        }
      }
    }
    p.rect(src[0], src[1], src[2], src[3]).rect(dst[0], dst[1], dst[2], dst[3]).u16(static_cast<uint32_t>(mode));
    p.bytes(mask_region).bytes(rows);
  }
};

// before writes its opcodes ahead of the bitmap, to set state or paint what lies under it.
Pict draw(const Bitmap& b, int frame_h, int frame_w, std::function<void(PictBuilder&)> before = {}) {
  PictBuilder p(2, 0, 0, frame_h, frame_w);
  if (before) before(p);
  b.write(p);
  return decoded(p.end());
}

std::string bitmap_failure(const Bitmap& b) {
  PictBuilder p(2, 0, 0, 4, 8);
  b.write(p);
  return failure(p.end());
}

TEST(PictDraw, OldBitmapsAndTransferModes) {
  Bitmap b;
  b.rows = {0xA5};
  EXPECT_EQ(art(draw(b, 1, 8)), Art{"#w#ww#w#"});
  // Paints the row red, then sets the foreground back to black so that the red does not colour the
  // bitmap.
  auto over_red = [](PictBuilder& p) { p.op(0x001A).u16(0xFFFF).u16(0).u16(0).op(0x0031).rect(0, 0, 1, 8).op(0x001A).u16(0).u16(0).u16(0); };
  // On red, 1 writes only black, 3 writes white under set bits, 4 swaps the colours and 36 leaves
  // white out. Mode 2 is drawn as a copy and counted; 0x40 keeps only its low six bits, 0.
  const struct {
    int mode;
    const char* row;
    int skipped;
  } modes[] = {{0, "#w#ww#w#", 0}, {1, "#r#rr#r#", 0}, {3, "wrwrrwrw", 0}, {4, "w#w##w#w", 0},
               {36, "#r#rr#r#", 0}, {2, "#w#ww#w#", 1}, {0x40, "#w#ww#w#", 0}};
  for (const auto& m : modes) {
    b.mode = m.mode;
    const Pict p = draw(b, 1, 8, over_red);
    EXPECT_EQ(art(p)[0], m.row) << m.mode;
    EXPECT_EQ(p.skipped, m.skipped) << m.mode;
  }

  // PackBitsRect with row bytes below 8 reads its rows unpacked.
  Bitmap packed = b;
  packed.mode = 0;
  packed.opcode = 0x0098;
  packed.row_bytes = 4;
  packed.width = 32;
  packed.src[3] = packed.dst[3] = 32;
  packed.rows = {0xFF, 0x00, 0x0F, 0xF0};
  EXPECT_EQ(art(draw(packed, 1, 32))[0], "########wwwwwwwwwwww########wwww");

  // A row whose packed length (3) is shorter than its literal (5 bytes) is
  // counted, and stays zero; the next row still reads.
  packed.row_bytes = 8;
  packed.width = 64;
  packed.height = 2;
  packed.src[2] = packed.dst[2] = 2;
  packed.src[3] = packed.dst[3] = 64;
  // 0x04 announces five literal bytes but two are left in the packed length. In the second row
  // 0xF9 repeats the next byte 257 - 249 = 8 times, filling all 64 pixels.
  packed.rows = {3, 0x04, 0xFF, 0xFF, 2, 0xF9, 0xFF};
  const Pict damaged = draw(packed, 2, 64);
  EXPECT_EQ(damaged.skipped, 1);
  EXPECT_EQ(art(damaged)[0], std::string(64, 'w'));
  EXPECT_EQ(art(damaged)[1], std::string(64, '#'));
}

TEST(PictDraw, BitmapsAreScaledIntoTheirDestination) {
  Bitmap b;
  b.opcode = 0x0090;
  b.row_bytes = 1;
  b.width = 4;
  b.height = 2;
  b.src[2] = 2;
  b.src[3] = 4;
  b.dst[0] = 1;
  b.dst[1] = 2;
  b.dst[2] = 5;
  b.dst[3] = 10;
  b.rows = {0xA0, 0x50};
  EXPECT_EQ(art(draw(b, 6, 12)), (Art{"............", "..##ww##ww..", "..##ww##ww..", "..ww##ww##..",
                                      "..ww##ww##..", "............"}));
  // Part of the source, shrunk; an empty destination draws nothing.
  b.src[1] = 1;
  b.dst[0] = 0;
  b.dst[1] = 0;
  b.dst[2] = 1;
  b.dst[3] = 3;
  // Source columns 1 to 3 go to a single row; of the two source rows the upper, 1010, is taken,
  // which gives 0, 1, 0.
  EXPECT_EQ(art(draw(b, 1, 4))[0], "w#w.");
  b.dst[3] = 0;
  EXPECT_EQ(art(draw(b, 1, 4))[0], "....");
}

TEST(PictDraw, IndexedAndDirectPixelMaps) {
  Bitmap indexed;
  indexed.opcode = 0x0098;
  indexed.pixmap = true;
  indexed.pixel_size = 4;
  indexed.row_bytes = 2;
  indexed.width = 4;
  indexed.src[3] = indexed.dst[3] = 4;
  indexed.table = {0xFFFFFF, 0xFF0000, 0x000000};
  indexed.rows = {0x01, 0x20};
  EXPECT_EQ(art(draw(indexed, 1, 4))[0], "wr#w");
  indexed.mode = 36;  // transparent: background-coloured pixels are not written
  EXPECT_EQ(art(draw(indexed, 1, 4))[0], ".r#.");
  indexed.mode = 1;  // srcOr: only ink; white is no ink
  EXPECT_EQ(art(draw(indexed, 1, 4))[0], ".r#.");
  // Without flag 0x8000 an entry lands at its value's low byte, with it at its place.
  indexed.mode = 0;
  indexed.table = {0xFF0000, 0x000000};
  indexed.values = {5, 0};
  indexed.rows = {0x50, 0x15};  // indices 5, 0, 1, 5
  // Red sits at 5 and black at 0; index 1 has no entry and comes out black.
  EXPECT_EQ(art(draw(indexed, 1, 4))[0], "r##r");
  indexed.table_flags = 0x8000;
  // Now red is at 0 and black at 1, and index 5 has no entry.
  EXPECT_EQ(art(draw(indexed, 1, 4))[0], "#r##");

  Bitmap rgb555;
  rgb555.opcode = 0x009A;
  rgb555.pixel_size = 16;
  rgb555.pack_type = 1;
  rgb555.row_bytes = 4;
  rgb555.width = 2;
  rgb555.src[3] = rgb555.dst[3] = 2;
  rgb555.rows = {0x7C, 0x00, 0x03, 0xFF};  // red, and green 0 / blue 31 plus green 31
  const Pict p555 = draw(rgb555, 1, 2);
  EXPECT_EQ(p555.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FFFF}));

  Bitmap planar;
  planar.opcode = 0x009A;
  planar.pixel_size = 32;
  planar.pack_type = 4;
  planar.components = 3;
  planar.row_bytes = 4 * 8;
  planar.width = 8;
  planar.src[3] = planar.dst[3] = 8;
  // Pack type 4 stores each component as a run of its own: eight literal reds, eight zeros for
  // green, eight times 0x07 for blue.
  planar.rows = {0x07, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0xF9, 0x00, 0xF9, 0x07};
  planar.rows.insert(planar.rows.begin(), static_cast<uint8_t>(planar.rows.size()));
  const Pict pp = draw(planar, 1, 8);
  EXPECT_EQ(pp.pixels[0], 0xFF100007u);
  EXPECT_EQ(pp.pixels[7], 0xFF800007u);

  Bitmap plain = planar;
  // Pack type 2 drops the unused byte, so two pixels take 6 bytes.
  plain.pack_type = 2;
  plain.width = 2;
  plain.src[3] = plain.dst[3] = 2;
  plain.rows = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(draw(plain, 1, 2).pixels, (std::vector<uint32_t>{0xFF010203, 0xFF040506}));
  // Pack type 1 keeps the unused byte in front of each pixel: 2 * 4 = 8.
  plain.pack_type = 1;
  plain.row_bytes = 8;
  plain.rows = {0, 1, 2, 3, 0, 4, 5, 6};
  EXPECT_EQ(draw(plain, 1, 2).pixels, (std::vector<uint32_t>{0xFF010203, 0xFF040506}));
}

TEST(PictDraw, RegionBitmapsDrawOnlyInsideTheirMask) {
  Bitmap b;
  b.opcode = 0x0091;
  b.row_bytes = 1;
  b.width = 8;
  b.rows = {0xFF};
  Bytes mask;
  // 10 is the smallest region: its size word and a rectangle, here columns 2 to 5.
  push16(mask, 10);
  for (int v : {0, 2, 1, 6}) push16(mask, static_cast<uint16_t>(v));
  b.mask_region = mask;
  EXPECT_EQ(art(draw(b, 1, 8))[0], "..####..");
  Bytes small;
  // A size of 8 can't hold even that.
  push16(small, 8);
  for (int v : {0, 0, 1, 1}) push16(small, static_cast<uint16_t>(v));
  b.mask_region = small;
  EXPECT_EQ(bitmap_failure(b), "bad mask region");
}

TEST(PictDraw, BitmapErrors) {
  Bitmap base;
  base.opcode = 0x0098;
  base.pixmap = true;
  base.pixel_size = 8;
  base.row_bytes = 8;
  base.table = {0, 0xFFFFFF};
  // Valid as it stands, so each case fails through its own change: length 9, then 0x07 for eight
  // literal bytes.
  base.rows = {9, 0x07, 0, 1, 0, 1, 0, 1, 0, 1};
  struct Case {
    const char* what;
    std::function<void(Bitmap&)> change;
    std::string error;
  };
  // Eight pixels need 8, 16 or 32 bytes a row at 8, 16 or 32 bits, so row sizes 7, 15 and 31 are
  // each one short. In the last case the length byte promises 9 bytes and 4 are left.
  const std::vector<Case> cases = {
      {"table of 257", [](Bitmap& b) { b.table.assign(257, 0); }, "bad colour table"},
      {"direct pixel size 24", [](Bitmap& b) { b.opcode = 0x009A; b.pixel_size = 24; },
       "unsupported direct pixel size 24"},
      {"pixel size 3", [](Bitmap& b) { b.pixel_size = 3; }, "unsupported pixel size 3"},
      {"row bytes too small", [](Bitmap& b) { b.row_bytes = 7; b.rows = Bytes(7, 0); }, "rowBytes too small"},
      {"16 bits too small", [](Bitmap& b) { b.opcode = 0x009A; b.pixel_size = 16; b.row_bytes = 15; },
       "rowBytes too small"},
      {"32 bits too small", [](Bitmap& b) { b.opcode = 0x009A; b.pixel_size = 32; b.pack_type = 1; b.row_bytes = 31; },
       "rowBytes too small"},
      {"empty bounds", [](Bitmap& b) { b.width = 0; }, "bad bitmap bounds"},
      {"wide bounds", [](Bitmap& b) { b.width = 8193; }, "bad bitmap bounds"},
      {"rows short", [](Bitmap& b) { b.rows.resize(5); }, "truncated pixel data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b = base;
    c.change(b);
    EXPECT_EQ(bitmap_failure(b), c.error);
  }
  // A header cut short.
  PictBuilder p(2, 0, 0, 4, 8);
  p.op(0x0090).u16(1).rect(0, 0, 1, 8).rect(0, 0, 1, 8);
  EXPECT_EQ(failure(p.unfinished()), "truncated bitmap header");
  PictBuilder q(2, 0, 0, 4, 8);
  // An indexed pixel map cut inside its header is reported as a bad colour table; a direct one,
  // which has no table, as a truncated header.
  q.op(0x0098).u16(0x8008).rect(0, 0, 1, 8).bytes(Bytes(20, 0));
  EXPECT_EQ(failure(q.unfinished()), "bad colour table");
  PictBuilder r(2, 0, 0, 4, 8);
  r.op(0x009A).u32(0).u16(0x8020).rect(0, 0, 1, 8).bytes(Bytes(20, 0));
  EXPECT_EQ(failure(r.unfinished()), "truncated bitmap header");
}

}  // namespace
}  // namespace zolta::assets
