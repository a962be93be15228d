/*
 * Checks decoding of planar pictures, lookup by name, the search for a palette in an executable
 * and the conversion to RGB. Pictures are encoded by a helper, decoded again and compared pixel by
 * pixel. Palette tests build a small executable in which palette_bytes supplies the entries and
 * exe_with_palette puts the routine's bytes in front of them. Failure tests pass the same output
 * object to call after call, so one that writes to it before failing shows up.
 */
#include <gtest/gtest.h>

#include "assets/pc98_picture.h"
#include "picture_encoders.h"

namespace zolta::assets {
namespace {

TEST(Pc98Picture, EveryKnownPictureRoundTrips) {
  ASSERT_EQ(pc98_pics().size(), 18u);
  for (const Pc98PicInfo& info : pc98_pics()) {
    const std::vector<uint8_t> pixels = test::sample_picture(info.width, info.height);
    const std::vector<uint8_t> data = test::encode_planar(pixels, info.width, info.height);
    Pc98Pic pic;
    std::string error;
    ASSERT_TRUE(decode_pc98_pic(info.name, data, pic, &error)) << info.name << ": " << error;
    EXPECT_EQ(pic.width, info.width);
    EXPECT_EQ(pic.height, info.height);
    EXPECT_EQ(pic.pixels, pixels) << info.name;
  }
}

TEST(Pc98Picture, NameLookup) {
  const Pc98PicInfo* penalty = pc98_pic_info("penalty.pic");
  ASSERT_NE(penalty, nullptr);
  EXPECT_EQ(penalty->name, "PENALTY.PIC");
  EXPECT_EQ(penalty->width, 208);
  EXPECT_EQ(penalty->height, 121);
  // Case is ignored, and the result points into the table itself, so addresses can be compared.
  EXPECT_EQ(pc98_pic_info("Title.Pic"), &pc98_pics()[0]);
  for (const char* name : {"PENALTY", "PENALTY.PIC ", "", "PENALTY.PICX"}) {
    EXPECT_EQ(pc98_pic_info(name), nullptr) << name;
  }
  EXPECT_EQ(pc98_pic_info("GARAGE.PIC")->text,
            "garage (DOS GARAGE.BIN with \"NORMAL\" for \"STOCK\" and the graph grid drawn in)");
}

TEST(Pc98Picture, Failures) {
  Pc98Pic pic;
  pic.width = 1;  // left alone by every failure
  std::string error = "untouched";
  const std::vector<uint8_t> dash(25599, 0);
  EXPECT_FALSE(decode_pc98_pic("DASH.PIC", dash, pic, &error));
  EXPECT_EQ(error, "picture needs 25600 bytes, got 25599");
  struct Size {
    int w, h;
  };
  // 8200 is a multiple of 8, so only the 8192 limit can reject it; 12 is in range but not a
  // multiple of 8.
  for (Size s : {Size{0, 1}, Size{8200, 1}, Size{8, 8193}, Size{12, 1}, Size{8, 0}}) {
    EXPECT_FALSE(decode_pc98_pic(dash, s.w, s.h, pic, &error));
    EXPECT_EQ(error, "invalid picture size");
  }
  EXPECT_FALSE(decode_pc98_pic("", dash, pic, &error));
  EXPECT_EQ(error, "unknown picture ");
  EXPECT_FALSE(decode_pc98_pic("SKY.PIC", dash, pic, nullptr));
  EXPECT_EQ(pic.width, 1);
  EXPECT_TRUE(pic.pixels.empty());

  // Four bits a pixel: 8192 pixels take 4096 bytes, and all bits set give index 15.
  const std::vector<uint8_t> one_row(4 * 1024, 0xFF);
  error = "kept";
  ASSERT_TRUE(decode_pc98_pic(one_row, 8192, 1, pic, &error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(pic.pixels, std::vector<uint8_t>(8192, 15));
}

// The fourth byte, 0x8A, equals the routine's first, so a search meets a false start just before
// the real match.
std::vector<uint8_t> exe_with_palette(const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> exe = {'M', 'Z', 0x90, 0x8A};
  const uint8_t routine[] = {0x8A, 0xC4, 0xE6, 0xA8, 0xAC, 0xE6, 0xAC, 0xAC, 0xE6,
                             0xAA, 0xAC, 0xE6, 0xAE, 0xFE, 0xC4, 0xE2, 0xEF, 0xC3};
  exe.insert(exe.end(), std::begin(routine), std::end(routine));
  exe.insert(exe.end(), entries.begin(), entries.end());
  return exe;
}

std::vector<uint8_t> palette_bytes(const std::array<Pc98Color, 16>& palette) {
  std::vector<uint8_t> out;
  for (const Pc98Color& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

TEST(Pc98Picture, PaletteBehindItsRoutine) {
  std::array<Pc98Color, 16> wanted{};
  for (uint8_t i = 0; i < 16; ++i) wanted[i] = {i, static_cast<uint8_t>(15 - i), static_cast<uint8_t>(i / 2)};
  std::array<Pc98Color, 16> out = kPc98Palette;
  std::vector<uint8_t> exe = exe_with_palette(palette_bytes(wanted));
  exe.push_back(0x00);
  ASSERT_TRUE(read_pc98_palette(exe, out));
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(out[i].r, wanted[i].r);
    EXPECT_EQ(out[i].g, wanted[i].g);
    EXPECT_EQ(out[i].b, wanted[i].b);
  }

  // Too short behind the routine, no routine, or a component above 15 at the first
  // occurrence although a second one is good: false and the output unchanged.
  std::vector<uint8_t> bad = palette_bytes(wanted);
  // Byte 7 is the green of entry 2 (2 * 3 + 1), so entries 0 and 1 are good and an early copy
  // would already have changed them.
  bad[7] = 16;
  std::vector<uint8_t> twice = exe_with_palette(bad);
  const std::vector<uint8_t> good = exe_with_palette(palette_bytes(wanted));
  twice.insert(twice.end(), good.begin(), good.end());
  std::vector<uint8_t> short_exe = exe_with_palette(palette_bytes(wanted));
  short_exe.pop_back();
  out = kPc98Palette;
  // 20 bytes are the 4 of the header and 16 of the routine's 18.
  for (const auto& bytes : {twice, short_exe, std::vector<uint8_t>(good.begin(), good.begin() + 20),
                            std::vector<uint8_t>{}}) {
    EXPECT_FALSE(read_pc98_palette(bytes, out));
    // The default has 11 here and the wanted palette 1 / 2 = 0, so a copy of the first entries
    // alone is noticed.
    EXPECT_EQ(out[1].b, 11);
  }
}

TEST(Pc98Picture, RgbLevels) {
  // A level is multiplied by 0x11: 11 becomes 0xBB.
  EXPECT_EQ(pc98_rgb({15, 0, 11}), 0xFF00BBu);
  EXPECT_EQ(pc98_rgb({0, 0, 0}), 0x000000u);
  EXPECT_EQ(pc98_rgb(kPc98Palette[9]), 0x4444FFu);
}

}  // namespace
}  // namespace zolta::assets
