// PICT files written by ImageMagick and netpbm decode to their source pixels.
#include <gtest/gtest.h>

#include "assets/pict.h"
#include "pict_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

// A picture of a few colours with diagonal stripes, blocks and single pixels.
Picture make_picture(int width, int height, int colours) {
  static const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xC86432,
                                      0x0A141E, 0xFFFF00, 0x808080, 0x7F00FF, 0x00A0A0, 0x123456};
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int k = (x / 3 + y / 2 + (x * y) % 5) % colours;
      p.rgb.push_back(kColours[k]);
    }
  }
  return p;
}

Bytes ppm_of(const Picture& p) {
  const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  Bytes out(head.begin(), head.end());
  for (uint32_t c : p.rgb) {
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

void expect_pixels(const Pict& pict, const Picture& p) {
  ASSERT_EQ(pict.width, p.width);
  ASSERT_EQ(pict.height, p.height);
  ASSERT_EQ(pict.pixels.size(), p.rgb.size());
  size_t wrong = 0;
  for (size_t i = 0; i < p.rgb.size(); ++i) wrong += pict.pixels[i] != (0xFF000000u | p.rgb[i]);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(pict.skipped, 0);
}

struct Made {
  const char* tool;
  std::vector<std::string> args;  // the command, with IN and OUT for the files
  uint16_t bitmap_opcode;         // what the tool wrote
  int min_width;                  // narrower pictures are left out
};

TEST(Pict, RealToolsDecodeToTheirSourcePixels) {
  // ImageMagick packs rows of fewer than 8 bytes, which QuickDraw reads unpacked,
  // so its pictures with shorter rows are left out; netpbm refuses them itself.
  const std::vector<Made> tools = {
      {"ImageMagick, 32 bits", {"convert", "IN", "PICT:OUT"}, 0x009A, 2},
      {"ImageMagick, palette", {"convert", "IN", "-type", "Palette", "PICT:OUT"}, 0x0098, 8},
      {"netpbm", {"ppmtopict", "IN"}, 0x0098, 8},
  };
  const std::vector<Picture> pictures = {make_picture(37, 23, 8), make_picture(300, 9, 12), make_picture(8, 40, 2),
                                         make_picture(5, 40, 2), make_picture(1, 1, 1)};
  for (const auto& tool : tools) {
    for (const auto& picture : pictures) {
      if (picture.width < tool.min_width) continue;
      SCOPED_TRACE(std::string(tool.tool) + " " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height));
      TempDir dir;
      write_file(dir / "in.ppm", ppm_of(picture));
      std::vector<std::string> args;
      fs::path out = dir / "out.pict";
      fs::path stdout_file;
      for (const auto& a : tool.args) {
        if (a == "IN") {
          args.push_back((dir / "in.ppm").string());
        } else if (a == "PICT:OUT") {
          args.push_back("PICT:" + out.string());
        } else {
          args.push_back(a);
        }
      }
      if (tool.args[0] == "ppmtopict") stdout_file = out;
      ASSERT_EQ(run(args, dir.path(), {}, stdout_file), 0);
      const Bytes file = read_file(out);
      ASSERT_GT(file.size(), 512u + 12);
      // Both tools write a 512-byte file header and a version 2 picture.
      const Bytes picture_only(file.begin() + 512, file.end());
      Pict pict;
      std::string error;
      ASSERT_TRUE(decode_pict(file, pict, &error)) << error;
      EXPECT_EQ(pict.version, 2);
      expect_pixels(pict, picture);
      Pict again;
      ASSERT_TRUE(decode_pict(picture_only, again, &error)) << error;
      EXPECT_EQ(again.pixels, pict.pixels);
      bool seen = false;
      for (size_t i = 0; i + 1 < picture_only.size(); i += 2) seen |= get16(picture_only, i) == tool.bitmap_opcode;
      EXPECT_TRUE(seen);
    }
  }
}

TEST(Pict, TransparentPngKeepsItsColours) {
  // A PNG with an alpha channel makes ImageMagick write four planes per row.
  TempDir dir;
  const Picture picture = make_picture(20, 6, 5);
  write_file(dir / "in.ppm", ppm_of(picture));
  ASSERT_EQ(run({"convert", (dir / "in.ppm").string(), "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                 "+channel", (dir / "in.png").string()},
                dir.path()),
            0);
  ASSERT_EQ(run({"convert", (dir / "in.png").string(), "PICT:" + (dir / "out.pict").string()}, dir.path()), 0);
  Pict pict;
  std::string error;
  ASSERT_TRUE(decode_pict(read_file(dir / "out.pict"), pict, &error)) << error;
  expect_pixels(pict, picture);
}

}  // namespace
}  // namespace zolta::assets
