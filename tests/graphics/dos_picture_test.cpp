// The DOS picture decoders: packed pictures, sprite files and the dashboard, with
// the reasons they give for data they cannot read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/picture_encoders.h"
#include "graphics/dos_picture.h"

namespace zolta::graphics {
namespace {

using Bytes = std::vector<uint8_t>;

// The unpacked bytes of a 16 x 1 picture come back as its four plane pairs.
Bytes planes_of(const DosPicture& picture) { return test::encode_planar(picture.pixels, picture.width, picture.height); }

// Every case starts from a picture that already has a mask and from an error text already set, so
// the checks also cover what the decoder leaves alone: a success must not touch the error, and a
// failure must leave the width at 0 and the pixels empty.
TEST(DosPicture, PackedPictures) {
  struct Case {
    const char* name;
    Bytes data;
    int offset;
    int width;
    int height;
    // This also serves as the expected result: a case with bytes here must decode, and an empty
    // list means the decoder must refuse the data.
    Bytes planes;  // expected unpacked bytes, or empty for a failure
    const char* error;
  };
  // A 16 x 1 picture unpacks to 8 bytes, 2 for each of 4 planes. A byte from 0xC0 up is a run
  // whose low six bits give the count and whose next byte gives the value, so C3 07 becomes three
  // 07s, while 41 and BF stand for themselves. C9 FF asks for nine bytes and is cut to the eight
  // that fit.
  const Case cases[] = {
      {"run, then a plain byte", {0xC3, 0x07, 0x41, 0xBF, 0x00, 0x00, 0x00, 0x00}, 0, 16, 1,
       {0x07, 0x07, 0x07, 0x41, 0xBF, 0x00, 0x00, 0x00}, ""},
      {"empty run", {0xC0, 0x07, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 16, 1, {1, 2, 3, 4, 5, 6, 7, 8}, ""},
      {"run cut at the end", {0xC9, 0xFF}, 0, 16, 1, Bytes(8, 0xFF), ""},
      {"at an offset", {9, 9, 0xC8, 0x11}, 2, 16, 1, Bytes(8, 0x11), ""},
      {"ends on a run byte", {1, 2, 3, 4, 5, 6, 7, 0xC1}, 0, 16, 1, {}, "packed data ends early"},
      {"too little data", {1, 2, 3}, 0, 16, 1, {}, "packed data ends early"},
      {"offset at the end", {1, 2, 3}, 3, 16, 1, {}, "packed data ends early"},
      {"offset past the end", {1, 2, 3}, 4, 16, 1, {}, "file too short"},
      {"width not a multiple of 8", Bytes(100, 0), 0, 12, 1, {}, "invalid picture size"},
      {"no rows", Bytes(100, 0), 0, 16, 0, {}, "invalid picture size"},
      {"negative offset", Bytes(100, 0), -1, 16, 1, {}, "invalid picture size"},
  };
  for (const Case& c : cases) {
    DosPicture picture;
    picture.mask = {1, 0, 1};
    std::string error = "untouched";
    const bool ok = decode_dos_picture(c.data, c.offset, c.width, c.height, picture, &error);
    EXPECT_EQ(ok, !c.planes.empty()) << c.name;
    if (ok) {
      EXPECT_EQ(picture.width, c.width) << c.name;
      // The pixels are encoded back to planes, so the table can list plain unpacked bytes instead
      // of 16 colour values.
      EXPECT_EQ(planes_of(picture), c.planes) << c.name;
      EXPECT_EQ(error, "untouched") << c.name;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(picture.width, 0) << c.name;
      EXPECT_TRUE(picture.pixels.empty()) << c.name;
    }
    EXPECT_EQ(picture.mask, (Bytes{1, 0, 1})) << c.name;  // pictures leave the mask alone
  }
  DosPicture white;
  // With no error string to fill, a null pointer is accepted. FF in all four planes sets each bit
  // of the colour, so all 16 pixels become 15.
  ASSERT_TRUE(decode_dos_picture(Bytes{0xC9, 0xFF}, 0, 16, 1, white, nullptr));
  EXPECT_EQ(white.pixels, Bytes(16, 15));
}

// The header is two words, low byte first, with the width in bytes rather than pixels. Mask bytes
// and then unpacked plane bytes follow.
TEST(DosPicture, Sprites) {
  // w = 2 bytes, h = 3 rows: 4 + 6 mask bytes + 24 plane bytes.
  Bytes sprite = {2, 0, 3, 0, 0x0F, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  const Bytes planes = test::encode_planar(Bytes(48, 9), 16, 3);
  sprite.insert(sprite.end(), planes.begin(), planes.end());
  ASSERT_EQ(sprite.size(), 34u);
  DosPicture picture;
  std::string error;
  ASSERT_TRUE(decode_dos_sprite(sprite, picture, &error)) << error;
  EXPECT_EQ(picture.width, 16);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.pixels, Bytes(48, 9));
  ASSERT_EQ(picture.mask.size(), 48u);
  // A clear bit in the file becomes 1 in the mask: 0F FF gives four ones and twelve zeros, and the
  // second row's 00 00 gives sixteen ones.
  EXPECT_EQ(Bytes(picture.mask.begin(), picture.mask.begin() + 16),
            (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(picture.mask.begin() + 16, picture.mask.begin() + 32), Bytes(16, 1));

  struct Case {
    const char* name;
    Bytes data;
    const char* error;
  };
  const Case failures[] = {
      {"three bytes", {2, 0, 3}, "file too short"},
      {"one byte short", Bytes(sprite.begin(), sprite.end() - 1), "not a sprite"},
      {"no width", {0, 0, 3, 0, 0, 0, 0, 0}, "not a sprite"},
      {"too wide", {129, 0, 1, 0, 0, 0, 0, 0}, "not a sprite"},
      {"too tall", {1, 0, 0xE1, 0x01, 0, 0, 0, 0}, "not a sprite"},
  };
  for (const Case& c : failures) {
    DosPicture untouched;
    // Cleared for each case so that the previous case's reason cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(decode_dos_sprite(c.data, untouched, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(untouched.mask.empty()) << c.name;
  }
}

TEST(DosPicture, DashboardInTheProgramImage) {
  // The dashboard's packed data begins at byte 256 of the image, so 256 filler bytes stand in
  // front of it.
  Bytes image(256, 0x90);
  const Bytes packed = test::encode_rle(test::encode_planar(Bytes(320 * 80, 5), 320, 80));
  image.insert(image.end(), packed.begin(), packed.end());
  DosPicture dash;
  ASSERT_TRUE(decode_dos_dash(image, dash, nullptr));
  EXPECT_EQ(dash.width, 320);
  EXPECT_EQ(dash.height, 80);
  EXPECT_EQ(dash.pixels, Bytes(320 * 80, 5));

  std::string error;
  // 256 bytes end just where the packed data should begin. 300 bytes leave 44 zeros, which unpack
  // to 44 plain bytes of the 12800 that 320 x 80 pixels need.
  EXPECT_FALSE(decode_dos_dash(Bytes(256, 0), dash, &error));
  EXPECT_EQ(error, "program image too short");
  EXPECT_FALSE(decode_dos_dash(Bytes(300, 0), dash, &error));
  EXPECT_EQ(error, "packed data ends early");
}

}  // namespace
}  // namespace zolta::graphics
