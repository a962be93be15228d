/*
 * Checks the conversions between the program's colour and picture types, with inputs small enough
 * to work out by hand. Colour bytes become float colours, and indexed or 32-bit pictures become
 * images, which are also cropped and masked. The last test moves a composite and looks at both
 * sides afterwards. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include "enhanced/scene.h"
#include "graphics/composite.h"
#include "graphics/image.h"

namespace zolta {
namespace {

using enhanced::SceneColour;

void expect_rgb(const float (&c)[3], uint32_t rgb) {
  EXPECT_FLOAT_EQ(c[0], static_cast<float>((rgb >> 16) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(c[1], static_cast<float>((rgb >> 8) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(c[2], static_cast<float>(rgb & 0xFF) / 255.0f);
}

// The low nibble gives color and the high one color2: 0x9B is 0xB (0x55FFFF) paired with 0x9
// (0x5555FF). Without dithering the two are averaged by channel, so green is (255 + 85) / 2 = 170.
// Equal nibbles, or a high nibble of 0 as in 0x0E, give the low colour alone.
TEST(SceneColour, PairsAndAverages) {
  const SceneColour pair = enhanced::scene_colour(0x9B, true);
  expect_rgb(pair.color, 0x55FFFF);
  expect_rgb(pair.color2, 0x5555FF);
  EXPECT_EQ(pair.dither, 1.0f);
  const SceneColour average = enhanced::scene_colour(0x9B, false);
  EXPECT_FLOAT_EQ(average.color[0], 0x55 / 255.0f);
  EXPECT_FLOAT_EQ(average.color[1], (0xFF + 0x55) / 2 / 255.0f);
  EXPECT_FLOAT_EQ(average.color[2], 1.0f);
  EXPECT_EQ(average.dither, 0.0f);
  for (bool dither : {false, true}) {
    const SceneColour solid = enhanced::scene_colour(0x77, dither);
    expect_rgb(solid.color, 0xAAAAAA);
    EXPECT_EQ(solid.dither, 0.0f);
    expect_rgb(enhanced::scene_colour(0x0E, dither).color, 0xFFFF55);
  }
  // Numbers past 15 wrap round: 17 gives colour 1.
  expect_rgb(enhanced::ega_colour(17).color, 0x0000AA);
  EXPECT_EQ(sizeof(enhanced::SceneVertex), 48u);
  const enhanced::Scene scene;
  EXPECT_EQ(scene.clip, (std::array<int32_t, 4>{0, 0, 320, 120}));
}

TEST(Image, FromIndexed) {
  graphics::Palette palette{};
  palette[3] = 0x00FF0000;
  palette[5] = 0x12345678;
  // Only the low nibble picks the palette entry, so 0x13 and 0x03 are both entry 3. The palette's
  // top byte is replaced by 0xFF.
  const uint8_t pixels[] = {0x13, 0x05, 0x03, 0xF5};
  const graphics::Image image = graphics::from_indexed(pixels, 2, 2, palette);
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF345678, 0xFFFF0000, 0xFF345678}));
  const graphics::Image empty = graphics::from_indexed(pixels, 0, 2, palette);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 2);
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(Image, FromOtherVersionsPictures) {
  graphics::Palette palette{};
  palette[2] = 0x00AA00;
  assets::Pc98Pic pc98;
  pc98.width = 2;
  pc98.height = 1;
  pc98.pixels = {0x12, 0x02};
  EXPECT_EQ(graphics::from_pc98(pc98, palette).pixels, (std::vector<uint32_t>{0xFF00AA00, 0xFF00AA00}));

  assets::Pict pict;
  pict.width = 3;
  pict.height = 1;
  pict.pixels = {0, 0x80123456, 0xFF000000};
  // Only the value 0 takes the second argument; half-transparent and opaque black pixels pass
  // unchanged.
  EXPECT_EQ(graphics::from_pict(pict, 0xFFFFFFFF).pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0x80123456, 0xFF000000}));
  EXPECT_EQ(graphics::from_pict(pict, 0).pixels[0], 0u);
  pict.pixels = {0, 0, 0};
  EXPECT_EQ(graphics::from_pict(pict, 0xFFFFFFFF).pixels, std::vector<uint32_t>(3, 0xFFFFFFFF));
}

TEST(Image, CropAndMask) {
  graphics::Image image;
  image.width = 100;
  image.height = 100;
  for (uint32_t i = 0; i < 10000; ++i) image.pixels.push_back(0xFF000000u | i);
  // The rectangle is cut to the image: -10 to 10 leaves 0 to 10, so result pixel 11 is row 1,
  // column 1, which is 1 * 100 + 1 = 101 in the source.
  graphics::Image c = graphics::crop(image, -10, -10, 20, 20);
  EXPECT_EQ(c.width, 10);
  EXPECT_EQ(c.height, 10);
  EXPECT_EQ(c.pixels[11], 0xFF000000u | 101u);
  c = graphics::crop(image, 95, 0, 20, 5);
  EXPECT_EQ(c.width, 5);
  EXPECT_EQ(c.height, 5);
  EXPECT_EQ(c.pixels[0], 0xFF000000u | 95u);
  c = graphics::crop(image, 200, 0, 10, 10);
  EXPECT_EQ(c.width, 0);
  EXPECT_EQ(c.height, 10);
  EXPECT_TRUE(c.pixels.empty());

  graphics::Image picture;
  picture.width = 5;
  picture.height = 1;
  picture.pixels = {0xFF111111, 0x80222222, 0xFF333333, 0xFF444444, 0xFF555555};
  graphics::Image mask = picture;
  mask.pixels = {0xFFFFFFFF, 0x00123456, 0xFF000000, 0xFF808080, 0x7FFFFFFF};
  // White and see-through mask pixels clear the picture's pixel to 0, while opaque black and mid
  // grey keep it.
  EXPECT_EQ(graphics::apply_mask(picture, mask).pixels,
            (std::vector<uint32_t>{0, 0, 0xFF333333, 0xFF444444, 0}));
  // A mask of another size is ignored and the picture comes back as it was.
  mask.height = 2;
  EXPECT_EQ(graphics::apply_mask(picture, mask).pixels, picture.pixels);
}

TEST(Composite, MoveTakesTheVectors) {
  graphics::Image image;
  graphics::Composite a;
  a.width = 320;
  a.height = 200;
  a.palette[1] = 0x123456;
  a.background = 0x00FF00;
  a.base.assign(64000, 1);
  a.layers.push_back({&image, {0, 0, 1, 1}, {0, 0, 1, 1}});
  a.overlay.assign(64000, 255);
  a.moved.assign(64000, 2);
  a.pieces.push_back({{0, 0, 4, 4}, {10, 10, 4, 4}});
  graphics::Composite b;
  EXPECT_EQ(b.background, 0xFF000000u);
  b = std::move(a);
  EXPECT_EQ(b.width, 320);
  EXPECT_EQ(b.palette[1], 0x123456u);
  EXPECT_EQ(b.background, 0x00FF00u);
  EXPECT_EQ(b.base.size(), 64000u);
  EXPECT_EQ(b.layers.size(), 1u);
  EXPECT_EQ(b.pieces.size(), 1u);
  // Empty vectors in the source show that they were moved; a move that fell back to copying would
  // fail here.
  EXPECT_TRUE(a.base.empty() && a.layers.empty() && a.overlay.empty() && a.moved.empty() && a.pieces.empty());
  EXPECT_EQ(a.width, 320);  // the source keeps its scalar fields
}

}  // namespace
}  // namespace zolta
