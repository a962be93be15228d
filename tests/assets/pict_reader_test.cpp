// The PICT header, the opcode table and its limits, on hand-built opcode streams.
#include <gtest/gtest.h>

#include "assets/pict.h"
#include "pict_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Feeds hand-built streams to decode_pict and checks pixels, text items or the exact error
// message. Most tests chain a PictBuilder, pass its bytes through decode(), which keeps the
// success flag, picture and error together, and probe single pixels with pixel(). A small painted
// rectangle often serves as the probe: it lands in the right place only if the opcodes before it
// were read at their right lengths. The last test calls unpack_bits directly.
struct Result {
  bool ok = false;
  Pict pict;
  std::string error;
};

Result decode(const Bytes& bytes) {
  Result r;
  r.ok = decode_pict(bytes, r.pict, &r.error);
  return r;
}

// x and y count from the frame's top left corner, not from QuickDraw's origin. Nothing checks
// them, so callers must stay inside the frame.
uint32_t pixel(const Pict& p, int x, int y) { return p.pixels[static_cast<size_t>(y * p.width + x)]; }

TEST(PictReader, HeadersWithAndWithoutTheFilePreamble) {
  // The frame starts at (10, 5), so the painted rectangle covers the 2 x 2 pixels at the picture's
  // own corner: pixel (0, 0) is opaque black and (2, 0), just right of it, stays 0.
  const Bytes v1 = PictBuilder(1, 5, 10, 25, 40).op(0x31).rect(5, 10, 7, 12).end();
  Bytes filed(512, 0);
  push(filed, v1);
  const Result plain = decode(v1);
  const Result with_header = decode(filed);
  ASSERT_TRUE(plain.ok) << plain.error;
  ASSERT_TRUE(with_header.ok) << with_header.error;
  EXPECT_EQ(plain.pict.version, 1);
  EXPECT_EQ(plain.pict.left, 10);
  EXPECT_EQ(plain.pict.top, 5);
  EXPECT_EQ(plain.pict.width, 30);
  EXPECT_EQ(plain.pict.height, 20);
  EXPECT_EQ(plain.pict.pixels, with_header.pict.pixels);
  EXPECT_EQ(pixel(plain.pict, 0, 0), 0xFF000000u);
  EXPECT_EQ(pixel(plain.pict, 2, 0), 0u);

  const Result v2 = decode(PictBuilder(2, 0, 0, 4, 4).op(0x0C00).bytes(Bytes(24, 0)).end());
  ASSERT_TRUE(v2.ok) << v2.error;
  EXPECT_EQ(v2.pict.version, 2);

  // The smallest version 1 header: 2 bytes of size, 8 of frame, 2 of version. One more byte, 0xFF,
  // completes an empty picture whose four pixels stay 0.
  Bytes twelve = PictBuilder(1, 0, 0, 2, 2).unfinished();
  ASSERT_EQ(twelve.size(), 12u);
  Result r = decode(twelve);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "picture ends without OpEndPic");
  twelve.push_back(0xFF);
  r = decode(twelve);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.pict.pixels, std::vector<uint32_t>(4, 0));

  // 11 bytes are one short of a version 1 header; 600 are enough to look past a 512-byte preamble
  // as well, and find no version there either.
  for (const Bytes& junk : {Bytes(11, 0), Bytes(600, 0), bytes_of("GIF89a and more bytes")}) {
    r = decode(junk);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "not a PICT (no version opcode)");
  }
  // Only 12 bytes after the preamble: version 2 needs 14.
  Bytes short_v2(512, 0);
  push(short_v2, Bytes(10, 0));
  push(short_v2, Bytes{0x00, 0x11});
  EXPECT_EQ(decode(short_v2).error, "not a PICT (no version opcode)");
}

TEST(PictReader, FrameLimits) {
  // Two limits meet here: 4096 x 8192 is 33,554,432 pixels and passes, one more row fails; 1 x
  // 8193 has few pixels but too long a side. The negative bottom is stored as a 16-bit two's
  // complement value and must be read back as signed.
  const struct {
    int bottom, right;
    bool ok;
  } cases[] = {{4096, 8192, true}, {4097, 8192, false}, {8192, 4096, true}, {1, 8193, false},
               {10, 0, false},    {0, 10, false},      {-5, 10, false}};
  for (const auto& c : cases) {
    const Result r = decode(PictBuilder(1, 0, 0, c.bottom, c.right).end());
    EXPECT_EQ(r.ok, c.ok) << c.bottom << "x" << c.right;
    if (!c.ok) {
      EXPECT_EQ(r.error, "bad picture frame");
    }
  }
}

TEST(PictReader, OpcodeDataIsSkippedByTheTable) {
  // Each skipping opcode is followed by a paintRect whose pixel shows that
  // the stream stayed in step.
  struct Case {
    const char* what;
    std::function<void(PictBuilder&)> add;
  };
  // Most of the data is nonzero, often 0xFF, so that a skip of the wrong length tends to run into
  // a bad opcode or OpEndPic instead of harmless zeros. For 0x0200 and 0x7F00 the length is twice
  // the high byte: 2 * 2 = 4 and 2 * 127 = 254.
  const std::vector<Case> cases = {
      {"0x0200 skips 4", [](PictBuilder& p) { p.op(0x0200).u32(0xFFFFFFFF); }},
      {"0x7F00 skips 254", [](PictBuilder& p) { p.op(0x7F00).bytes(Bytes(254, 0xFF)); }},
      {"0x8123 skips its length", [](PictBuilder& p) { p.op(0x8123).u32(3).bytes({0xFF, 0xFF, 0xFF}); }},
      {"0x8000 has no data", [](PictBuilder& p) { p.op(0x8000); }},
      {"HeaderOp", [](PictBuilder& p) { p.op(0x0C00).bytes(Bytes(24, 0xFF)); }},
      {"LongComment", [](PictBuilder& p) { p.op(0x00A1).u16(100).u16(3).bytes({1, 2, 3}); }},
      {"ShortComment", [](PictBuilder& p) { p.op(0x00A0).u16(130); }},
      {"reserved length16", [](PictBuilder& p) { p.op(0x0026).u16(1).u8(9); }},
      {"reserved length32", [](PictBuilder& p) { p.op(0x00D5).u32(2).u16(9); }},
      {"reserved without data", [](PictBuilder& p) { p.op(0x00B5).op(0x0017).op(0x001C).op(0x003E); }},
      {"odd data then an aligned opcode", [](PictBuilder& p) { p.op(0x0004).u8(1).op(0x0000); }},
      {"text and pen settings",
       [](PictBuilder& p) {
         // The 3 after 0x002C is the length of all its data, and that alone decides where the next
         // opcode starts.
         p.op(0x0005).u16(0).op(0x0006).u32(0).op(0x0010).u32(0).u32(0).op(0x0015).u16(0).op(0x0016).u16(0);
         p.op(0x001D).u16(0).u16(0).u16(0).op(0x001F).u16(0).u16(0).u16(0).op(0x002C).u16(3).bytes({0, 9, 65});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictBuilder p(2, 0, 0, 4, 4);
    c.add(p);
    p.op(0x0031).rect(1, 1, 2, 2);
    const Result r = decode(p.end());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pixel(r.pict, 1, 1), 0xFF000000u);
  }
}

TEST(PictReader, TruncationsAndLimits) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // Returns a new builder for each case, so no stream carries over bytes from another;
  // unfinished() copies them out before the temporary goes away.
  auto v2 = [] { return PictBuilder(2, 0, 0, 4, 4); };
  // Where the message names an opcode it does so in decimal: 161 is 0x00A1, 49 is 0x0031. Opcodes
  // 0x0200 and 0x8123 get the general message, and a short HeaderOp or VersionOp is reported as a
  // missing OpEndPic.
  const std::vector<Case> cases = {
      {"LongComment one byte short", v2().op(0x00A1).u16(1).u16(100).bytes(Bytes(99, 0)).unfinished(),
       "truncated data for opcode 161"},
      {"0x0200 short", v2().op(0x0200).u16(0).unfinished(), "truncated opcode data"},
      {"0x8123 without its length", v2().op(0x8123).u16(0).unfinished(), "truncated opcode data"},
      {"0x8123 without its data", v2().op(0x8123).u32(10).u32(0).unfinished(), "truncated opcode data"},
      {"HeaderOp short", v2().op(0x0C00).bytes(Bytes(10, 0)).unfinished(), "picture ends without OpEndPic"},
      {"VersionOp short", v2().op(0x0011).u8(2).unfinished(), "picture ends without OpEndPic"},
      {"paintRect short", v2().op(0x0031).u16(0).u16(0).unfinished(), "truncated data for opcode 49"},
      {"text string short", v2().op(0x0028).point(5, 5).u8(10).bytes(bytes_of("abc")).unfinished(),
       "truncated data for opcode 40"},
      {"reserved length32 short", v2().op(0x00D0).u32(100).unfinished(), "truncated data for opcode 208"},
      {"no OpEndPic", v2().op(0x0000).unfinished(), "picture ends without OpEndPic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = decode(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }

  // 999,999 opcodes, the version opcode among them, may come before OpEndPic;
  // one more is too many.
  PictBuilder most(1, 0, 0, 1, 1);
  // In version 1 an opcode is one byte without padding, so each zero byte here is one opcode with
  // no data.
  most.bytes(Bytes(999998, 0x00));
  EXPECT_TRUE(decode(most.end()).ok);
  PictBuilder too_many(1, 0, 0, 1, 1);
  too_many.bytes(Bytes(999999, 0x00));
  const Result r = decode(too_many.end());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "too many opcodes");
}

TEST(PictReader, TextItemsAndTheirPen) {
  // Positions are relative to the frame, so (v 50, h 60) becomes x 30, y 30. The later items move
  // from where the previous text started, not from its end: 200 right gives x 230, 10 down gives y
  // 40, then 1 right and 2 down give 231, 42. The literal "\x03" "abc" is split because a, b and c
  // would otherwise be read as more hex digits.
  const Bytes bytes = PictBuilder(2, 20, 30, 120, 230)
                          .op(0x0003).u16(21)
                          .op(0x000D).u16(12)
                          .op(0x0004).u8(1)
                          .op(0x0028).point(50, 60).u8(3).bytes(bytes_of("ab\x8A"))
                          .op(0x0029).u8(200).u8(1).bytes(bytes_of("x"))
                          .op(0x002A).u8(10).u8(0)
                          .op(0x002B).u8(1).u8(2).u8(2).bytes(bytes_of("yz"))
                          .op(0x002C).u16(6).u16(4).bytes(bytes_of("\x03" "abc"))
                          .op(0x000C).u16(10).u16(0)
                          .op(0x0028).point(70, 110).u8(1).bytes(bytes_of("o"))
                          .end();
  const Result r = decode(bytes);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.pict.texts.size(), 5u);
  const auto& t = r.pict.texts;
  EXPECT_EQ(t[0].x, 30);
  EXPECT_EQ(t[0].y, 30);
  EXPECT_EQ(t[0].font, 21);
  EXPECT_EQ(t[0].size, 12);
  EXPECT_EQ(t[0].face, 1);
  EXPECT_EQ(t[0].text, "ab\x8A");
  EXPECT_EQ(t[1].x, 230);  // dh is unsigned: 200 to the right
  EXPECT_EQ(t[2].y, 40);
  EXPECT_EQ(t[2].text, "");
  EXPECT_EQ(t[3].x, 231);
  EXPECT_EQ(t[3].y, 42);
  // After Origin(10, 0): 110 - (30 + 10).
  EXPECT_EQ(t[4].x, 100 - 30);
  EXPECT_EQ(t[4].y, 50);
  // 0x002C selects the font it names, replacing the 21 set by 0x0003.
  EXPECT_EQ(t[4].font, 4);
}

TEST(PictReader, OriginMovedBeyondTheIntegerRange) {
  PictBuilder p(2, 0, 0, 4, 4);
  // 70,000 * 32,767 is 2,293,690,000, more than a 32-bit int holds. The first rectangle then lies
  // far left of the frame and paints nothing, and the text's x is clamped to INT32_MIN.
  for (int i = 0; i < 70000; ++i) p.op(0x000C).u16(32767).u16(0);
  p.op(0x0031).rect(0, 0, 4, 4);
  p.op(0x0028).point(2, 10).u8(1).bytes(bytes_of("a"));
  // Moving back by the same amount must return the origin to exactly 0. Had the sum been clamped
  // on the way out, the last rectangle would miss pixel (1, 1).
  for (int i = 0; i < 70000; ++i) p.op(0x000C).u16(static_cast<uint16_t>(-32767)).u16(0);
  p.op(0x0031).rect(1, 1, 2, 2);
  const Result r = decode(p.end());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.pict.texts.size(), 1u);
  EXPECT_EQ(r.pict.texts[0].x, INT32_MIN);
  EXPECT_EQ(r.pict.texts[0].y, 2);
  EXPECT_EQ(pixel(r.pict, 0, 0), 0u);
  EXPECT_EQ(pixel(r.pict, 1, 1), 0xFF000000u);
}

TEST(PictReader, OldColoursAndRgbColours) {
  // The values are QuickDraw's eight classic colour constants, plus 31, which is none of them and
  // is expected to paint black.
  const struct {
    uint32_t value;
    uint32_t rgb;
  } cases[] = {{30, 0xFFFFFF}, {33, 0x000000}, {31, 0x000000}, {69, 0xFCF305}, {137, 0xF20884},
               {205, 0xDD0806}, {273, 0x02ABEA}, {341, 0x1FB714}, {409, 0x0000D4}};
  for (const auto& c : cases) {
    const Result r = decode(PictBuilder(1, 0, 0, 2, 2).op(0x0E).u32(c.value).op(0x31).rect(0, 0, 1, 1).end());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(pixel(r.pict, 0, 0), 0xFF000000u | c.rgb) << c.value;
  }
  // Each 16-bit component keeps its high byte without rounding, so 0x12FF gives 0x12. 0x0031
  // paints with the foreground and 0x0032 erases with the background; the old-style 0x000F then
  // replaces the RGB background.
  const Result rgb = decode(PictBuilder(2, 0, 0, 2, 2)
                                .op(0x001A).u16(0x12FF).u16(0x3400).u16(0x56AA)
                                .op(0x001B).u16(0xAB00).u16(0xCD00).u16(0xEF00)
                                .op(0x0031).rect(0, 0, 1, 1)
                                .op(0x0032).rect(1, 1, 2, 2)
                                .op(0x000F).u32(205)
                                .op(0x0032).rect(0, 1, 1, 2)
                                .end());
  ASSERT_TRUE(rgb.ok) << rgb.error;
  EXPECT_EQ(pixel(rgb.pict, 0, 0), 0xFF123456u);
  EXPECT_EQ(pixel(rgb.pict, 1, 1), 0xFFABCDEFu);
  EXPECT_EQ(pixel(rgb.pict, 1, 0), 0xFFDD0806u);
}

TEST(PictReader, UnpackBits) {
  uint8_t out[8] = {};
  // 0x02 copies the next 3 bytes, 0xFE repeats the next one 3 times (257 - 254), 0x80 does nothing
  // and 0x00 copies one byte. The return value is the input consumed, 9, not the 7 bytes written.
  const Bytes bytes = {0x02, 1, 2, 3, 0xFE, 9, 0x80, 0x00, 7};
  EXPECT_EQ(unpack_bits(bytes, out, 7, 1), 9);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{1, 2, 3, 9, 9, 9, 7}));
  // Output past the size is dropped; a literal still consumes its bytes.
  EXPECT_EQ(unpack_bits(Bytes{0x03, 1, 2, 3, 4, 0x00, 5}, out, 2, 1), 5);
  // A literal of two with one byte left, and below it a repeat with no byte to repeat, both fail
  // with -1.
  EXPECT_EQ(unpack_bits(Bytes{0x01, 1}, out, 2, 1), -1);
  EXPECT_EQ(unpack_bits(Bytes{0xFF}, out, 2, 1), -1);
  EXPECT_EQ(unpack_bits({}, out, 0, 1), 0);
  // Units of two bytes; a repeated unit that meets the end writes its first byte.
  std::fill(std::begin(out), std::end(out), 0);
  // 0x00 copies AB CD and 0xFE asks for 12 34 three times, 8 bytes in all for a size of 7. The
  // last 0x34 is dropped, and out[7] staying 0 shows that nothing is written past the size.
  EXPECT_EQ(unpack_bits(Bytes{0x00, 0xAB, 0xCD, 0xFE, 0x12, 0x34}, out, 7, 2), 6);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0xAB, 0xCD, 0x12, 0x34, 0x12, 0x34, 0x12, 0}));
}

}  // namespace
}  // namespace zolta::assets
