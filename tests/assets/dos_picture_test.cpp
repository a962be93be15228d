/*
 * Checks the two decoding steps of a picture, run-length bytes to bit planes and bit planes to one
 * byte per pixel, first chained on a whole picture made by the test encoders. The smaller cases
 * use hand-written bytes, which pin the format without help from the encoders.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/dos_picture.h"
#include "picture_encoders.h"

namespace zolta {
namespace {

TEST(DosPicture, TitlePictureRoundTrip) {
  const std::vector<uint8_t> pixels = test::sample_picture(640, 200);
  const std::vector<uint8_t> planes = test::encode_planar(pixels, 640, 200);
  const std::vector<uint8_t> packed = test::encode_rle(planes);
  // Packed data smaller than its source proves that runs are present, so the decoder's run path is
  // exercised too.
  ASSERT_LT(packed.size(), planes.size());
  const std::vector<uint8_t> unpacked = rle_decode(packed);
  ASSERT_EQ(unpacked.size(), 64000u);
  EXPECT_EQ(unpacked, planes);
  EXPECT_EQ(decode_planar(unpacked, 640, 200), pixels);
}

TEST(DosPicture, RleItems) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  // A byte from 0xC0 up carries a run length in its low six bits: 0xC3 0x07 gives three 0x07, and
  // length 0 gives nothing.
  const Case cases[] = {
      {{}, {}},
      {{0xC0, 0x55}, {}},
      {{0xC3, 0x07}, {0x07, 0x07, 0x07}},
      {{0xBF}, {0xBF}},
  };
  for (const Case& c : cases) EXPECT_EQ(rle_decode(c.in), c.out);

  // A longest run of a byte that needs the two-byte form, between literals.
  std::vector<uint8_t> expected{0x01};
  expected.insert(expected.end(), 63, 0xC0);
  expected.push_back(0x02);
  EXPECT_EQ(rle_decode(std::vector<uint8_t>{0x01, 0xFF, 0xC0, 0x02}), expected);
}

TEST(DosPicture, RleEndsInsideARun) {
  for (const std::vector<uint8_t>& in : {std::vector<uint8_t>{0xC1}, std::vector<uint8_t>{0x00, 0xC3, 0x07, 0xFF}}) {
    try {
      rle_decode(in);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "RLE data ends inside a run");
    }
  }
}

TEST(DosPicture, PlanarBitsAndSizes) {
  // One byte per plane here: bit 7 of plane 0 gives pixel 0 the value 1, bit 0 of plane 3 gives
  // pixel 7 the value 8.
  EXPECT_EQ(decode_planar(std::vector<uint8_t>{0x80, 0x00, 0x00, 0x01}, 8, 1),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 8}));
  // Bytes past the picture are ignored.
  const std::vector<uint8_t> pixels = test::sample_picture(16, 3);
  std::vector<uint8_t> planes = test::encode_planar(pixels, 16, 3);
  planes.insert(planes.end(), {1, 2, 3});
  EXPECT_EQ(decode_planar(planes, 16, 3), pixels);

  for (auto [w, h] : {std::pair{12, 1}, std::pair{0, 1}, std::pair{8, 0}, std::pair{-8, 1}}) {
    try {
      decode_planar(planes, w, h);
      ADD_FAILURE() << w << "x" << h;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "planar image size must be positive with width a multiple of 8");
    }
  }
  try {
    decode_planar(std::vector<uint8_t>{1, 2, 3}, 8, 2);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "planar image 8x2 needs 8 bytes, got 3");
  }
}

}  // namespace
}  // namespace zolta
