// The two-player markers and banner built from hand-written data segments and painted
// with the paletted rasteriser: the window arrow's angles, the ground arrow, the name
// tag's clamping and widths, characters outside the fonts, and the banner's place.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "enhanced/player_markers.h"
#include "enhanced/scene_paletted.h"

namespace zolta::enhanced {
namespace {

constexpr std::array<uint32_t, 16> kEga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<int, 4> kNone = {0, 0, 0, 0};

void put16(std::vector<uint8_t>& ds, uint16_t offset, int value) {
  ds[offset] = static_cast<uint8_t>(value & 0xFF);
  ds[static_cast<uint16_t>(offset + 1)] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put_position(std::vector<uint8_t>& ds, uint16_t low, uint16_t high, int value) {
  const int h = value >= 0 ? value / 32768 : -((-value + 32767) / 32768);
  put16(ds, high, h);
  put16(ds, low, value - h * 32768);
}

// The camera at (x, y, z) looking along heading (pitch, roll 0), the window 0-319 by
// 0-99 centred at (160, 50), the own car at (1000, 1000, 0), the other car at (ox, oy, 0).
std::vector<uint8_t> frame(int ox, int oy, int heading = 0, int camera_x = 800, int camera_z = 60) {
  std::vector<uint8_t> ds(65'536, 0);
  put_position(ds, 0x2C71, 0x2C93, camera_x);
  put_position(ds, 0x2C73, 0x2C95, 1000);
  put16(ds, 0x2C75, camera_z);
  put16(ds, 0x2C77, heading);
  put16(ds, 0x315E, 0);
  put16(ds, 0x315A, 0);
  put16(ds, 0x3160, 319);
  put16(ds, 0x315C, 99);
  put16(ds, 0x3169, 160);
  put16(ds, 0x316B, 50);
  put_position(ds, 0x2D35, 0x2D57, 1000);
  put_position(ds, 0x2D37, 0x2D59, 1000);
  put_position(ds, 0x2F09, 0x2F2B, ox);
  put_position(ds, 0x2F0B, 0x2F2D, oy);
  return ds;
}

// The scene painted over a picture of colour 2.
std::vector<uint8_t> paint(const Scene& scene) {
  std::vector<uint8_t> pixels(320 * 200, 2);
  draw_scene_paletted(scene, pixels.data(), 320, 200, kEga, kNone);
  return pixels;
}

// Rows top..bottom-1, columns left..right-1 as hex digits, one line a row.
std::string crop(const std::vector<uint8_t>& pixels, int left, int top, int right, int bottom) {
  std::string out;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) out += "0123456789ABCDEF"[pixels[static_cast<size_t>(y * 320 + x)] & 15];
    out += '\n';
  }
  return out;
}

// The bounding box of what was painted: left, top, right, bottom (exclusive).
std::array<int, 4> painted_box(const std::vector<uint8_t>& pixels) {
  std::array<int, 4> box = {320, 200, -1, -1};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixels[static_cast<size_t>(y * 320 + x)] == 2) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    }
  }
  return box;
}

MarkerOptions pixel_options(std::string name = "") {
  MarkerOptions o;
  o.name = std::move(name);
  o.pixel = true;
  return o;
}

TEST(PlayerMarkers, NothingOnTheFreewayWhileOffOrWithAnEmptyWindow) {
  struct Case {
    const char* what;
    uint16_t offset;
    int value;
  };
  for (const Case& c : {Case{"freeway", 0x2AD4, 1}, Case{"markers off", 0x842B, 1}, Case{"empty window", 0x3160, 0},
                        Case{"flat window", 0x315C, 0}}) {
    std::vector<uint8_t> ds = frame(1500, 1000);
    put16(ds, c.offset, c.value);
    Scene scene;
    EXPECT_FALSE(add_player_markers(ds.data(), pixel_options("Ann"), scene)) << c.what;
    EXPECT_TRUE(scene.vertices.empty() && scene.indices.empty()) << c.what;
  }
}

TEST(PlayerMarkers, WindowArrowFromTwoHundredUnits) {
  for (const auto& [dx, dy, drawn] : {std::tuple{199, 19, false}, std::tuple{200, 0, true}, std::tuple{0, -200, true}}) {
    const std::vector<uint8_t> ds = frame(1000 + dx, 1000 + dy);
    Scene scene;
    EXPECT_TRUE(add_player_markers(ds.data(), pixel_options(), scene));
    EXPECT_EQ(!scene.indices.empty(), drawn) << dx << "," << dy;
    EXPECT_EQ(scene.clip, (std::array<int32_t, 4>{0, 0, 320, 100}));
  }
}

TEST(PlayerMarkers, WindowArrowTurnsTowardTheOtherCarUpToTheSides) {
  // Ahead: top centre pointing up (yellow, outlined in black). To the side or behind:
  // at the side edge, lowered, pointing sideways.
  struct Case {
    int dx, dy;
    std::array<int, 4> box;
    const char* golden;
  };
  const Case cases[] = {
      {500, 0, {155, 2, 166, 20},
       "22222022222\n"
       "22220E02222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "220EEEEE022\n"
       "20EEEEEEE02\n"
       "20EEEEEEE02\n"
       "0EEEEEEEEE0\n"
       "2000EEE0002\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "2220EEE0222\n"
       "22220E02222\n"
       "22222022222\n"},
      {0, 500, {300, 41, 318, 52},
       "222222222202222222\n"
       "2222222220E0022222\n"
       "2222222220EEE02222\n"
       "2200000000EEEE0022\n"
       "20EEEEEEEEEEEEEE02\n"
       "0EEEEEEEEEEEEEEEE0\n"
       "20EEEEEEEEEEEEEE02\n"
       "2200000000EEEE0022\n"
       "2222222220EEE02222\n"
       "2222222220E0022222\n"
       "222222222202222222\n"},
      {-500, 0, {300, 41, 318, 52},
       "222222222202222222\n"
       "2222222220E0022222\n"
       "2222222220EEE02222\n"
       "2200000000EEEE0022\n"
       "20EEEEEEEEEEEEEE02\n"
       "0EEEEEEEEEEEEEEEE0\n"
       "20EEEEEEEEEEEEEE02\n"
       "2200000000EEEE0022\n"
       "2222222220EEE02222\n"
       "2222222220E0022222\n"
       "222222222202222222\n"},
      {0, -500, {2, 41, 20, 52},
       "222222202222222222\n"
       "2222200E0222222222\n"
       "22220EEE0222222222\n"
       "2200EEEE0000000022\n"
       "20EEEEEEEEEEEEEE02\n"
       "0EEEEEEEEEEEEEEEE0\n"
       "20EEEEEEEEEEEEEE02\n"
       "2200EEEE0000000022\n"
       "22220EEE0222222222\n"
       "2222200E0222222222\n"
       "222222202222222222\n"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> ds = frame(1000 + c.dx, 1000 + c.dy);
    Scene scene;
    Scene overlay;
    MarkerOptions options = pixel_options();
    options.overlay = &overlay;
    ASSERT_TRUE(add_player_markers(ds.data(), options, scene));
    EXPECT_TRUE(scene.indices.empty()) << "the arrow goes to the overlay";
    EXPECT_EQ(overlay.clip, scene.clip);
    const std::vector<uint8_t> pixels = paint(overlay);
    EXPECT_EQ(painted_box(pixels), c.box) << c.dx << "," << c.dy;
    EXPECT_EQ(crop(pixels, c.box[0], c.box[1], c.box[2], c.box[3]), c.golden) << c.dx << "," << c.dy;
  }
}

TEST(PlayerMarkers, GroundArrowInTheHelicopterViewAlsoInTheMirror) {
  const char* const golden =
      "2222222222002222222222\n"
      "2222222220EE0222222222\n"
      "222222220EEEE022222222\n"
      "22222220EEEEEE02222222\n"
      "2222200EEEEEEEE0022222\n"
      "222200EEEEEEEEEE002222\n"
      "22200EEEEEEEEEEEE00222\n"
      "2200EEEEEEEEEEEEEE0022\n"
      "20EEEEEEEEEEEEEEEEEE02\n"
      "00000000EEEEEE00000000\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "22222200EEEEEE00222222\n"
      "2222220000000000222222\n";
  for (const bool mirror : {false, true}) {
    // The mirror looks back with the pitch turned over: heading 180 and pitch 40 show
    // it what the main view sees at heading 0 and pitch -40, mirrored.
    std::vector<uint8_t> ds = frame(1500, 1000, mirror ? 180 : 0, 700, 400);
    ds[0x2ACF] = 1;
    put16(ds, 0x2C79, mirror ? 40 : -40);
    for (const auto& [offset, value] : {std::pair{0x35A3, 0}, {0x35A5, 0}, {0x35A7, 319}, {0x35A9, 99}, {0x35AB, 50},
                                        {0x35AD, 160}}) {
      put16(ds, static_cast<uint16_t>(offset), value);
    }
    Scene scene;
    Scene overlay;
    MarkerOptions options = pixel_options();
    options.overlay = &overlay;
    options.mirror_pass = mirror;
    ASSERT_TRUE(add_player_markers(ds.data(), options, scene));
    EXPECT_TRUE(overlay.indices.empty()) << "no window arrow in the helicopter view";
    const std::vector<uint8_t> pixels = paint(scene);
    EXPECT_EQ(painted_box(pixels), (std::array<int, 4>{149, 60, 171, 82})) << mirror;
    EXPECT_EQ(crop(pixels, 149, 60, 171, 82), golden) << mirror;
  }
}

TEST(PlayerMarkers, NameTagOverTheOtherCarClampedIntoTheWindow) {
  // "AB" in the small font: 4 x 2 - 1 pixels of text, 4 of margin, 2 of frame.
  struct Case {
    const char* what;
    int ox, oy, camera_z;
    std::array<int, 4> box;
    const char* golden;
  };
  const Case cases[] = {
      {"ahead, with its pointer", 1600, 1000, 60, {154, 53, 167, 63},
       "EEEEEEEEEEEEE\n"
       "E00000000000E\n"
       "E000F00FF000E\n"
       "E00F0F0F0F00E\n"
       "E00FFF0FF000E\n"
       "E00F0F0F0F00E\n"
       "E00F0F0FF000E\n"
       "E00000000000E\n"
       "EEEEEEEEEEEEE\n"
       "22222EE222222\n"},
      {"top above the window: clamped, no pointer", 900, 1000, 0, {154, 0, 167, 9},
       "EEEEEEEEEEEEE\n"
       "E00000000000E\n"
       "E000F00FF000E\n"
       "E00F0F0F0F00E\n"
       "E00FFF0FF000E\n"
       "E00F0F0F0F00E\n"
       "E00F0F0FF000E\n"
       "E00000000000E\n"
       "EEEEEEEEEEEEE\n"},
      {"behind the camera", 600, 1000, 60, {320, 200, -1, -1}, ""},
      {"off to the side", 1100, 2000, 60, {320, 200, -1, -1}, ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> ds = frame(c.ox, c.oy, 0, 800, c.camera_z);
    Scene scene;
    Scene overlay;
    MarkerOptions options = pixel_options("AB");
    options.overlay = &overlay;
    ASSERT_TRUE(add_player_markers(ds.data(), options, scene));
    const std::vector<uint8_t> pixels = paint(scene);
    EXPECT_EQ(painted_box(pixels), c.box) << c.what;
    if (c.box[2] > 0) {
      EXPECT_EQ(crop(pixels, c.box[0], c.box[1], c.box[2], c.box[3]), c.golden) << c.what;
    }
  }
}

TEST(PlayerMarkers, TagAvoidsTheMirror) {
  // The tag would land on the mirror's window (columns 140-180, rows 40-60): below it.
  std::vector<uint8_t> ds = frame(1600, 1000);
  for (const auto& [offset, value] : {std::pair{0x35A3, 140}, {0x35A5, 40}, {0x35A7, 180}, {0x35A9, 60}, {0x35AB, 50},
                                      {0x35AD, 160}}) {
    put16(ds, static_cast<uint16_t>(offset), value);
  }
  Scene scene;
  Scene overlay;
  MarkerOptions options = pixel_options("AB");
  options.overlay = &overlay;
  options.mirror_shown = true;
  ASSERT_TRUE(add_player_markers(ds.data(), options, scene));
  const std::array<int, 4> b = painted_box(paint(scene));
  EXPECT_EQ(b[1], 60 + 9) << "the frame starts 9 below the mirror";
  EXPECT_EQ(b[2] - b[0], 13);
}

TEST(PlayerMarkers, BannerCentredAndCharactersOutsideTheFonts) {
  const std::vector<uint8_t> ds = frame(1600, 1000);
  // Pixel mode: 23 characters make a box 4 x 23 - 1 + 4 = 95 wide, at (320 - 95) / 2
  // snapped to 113, its frame one pixel around it, 6 rows from the top.
  Scene banner;
  add_banner(ds.data(), "Name tag and arrow: off", pixel_options(), banner);
  EXPECT_EQ(painted_box(paint(banner)), (std::array<int, 4>{112, 5, 209, 14}));
  EXPECT_EQ(banner.clip, (std::array<int32_t, 4>{0, 0, 320, 100}));

  // A box 100 wide (8 x 4 text + 8 margin at 2.5 output pixels a font pixel): x = 110.
  MarkerOptions wide;
  wide.scale_x = 0.4f;
  Scene box;
  add_banner(ds.data(), "ABCD", wide, box);
  ASSERT_GE(box.vertices.size(), 8u);
  EXPECT_FLOAT_EQ(box.vertices[4].position[0], 110.0f) << "the background's left edge";
  EXPECT_FLOAT_EQ(box.vertices[5].position[0], 210.0f);
  EXPECT_FLOAT_EQ(box.vertices[0].position[0], 107.5f) << "the frame one font pixel out";

  // Code 200: the question mark in the 8 x 8 font, nothing in the small one.
  Scene high;
  Scene question;
  add_banner(ds.data(), "\xC8", MarkerOptions{}, high);
  add_banner(ds.data(), "?", MarkerOptions{}, question);
  ASSERT_EQ(high.vertices.size(), question.vertices.size());
  for (size_t i = 0; i < high.vertices.size(); ++i) {
    EXPECT_EQ(high.vertices[i].position[0], question.vertices[i].position[0]);
    EXPECT_EQ(high.vertices[i].position[1], question.vertices[i].position[1]);
  }
  EXPECT_GT(high.vertices.size(), 8u);
  Scene small;
  add_banner(ds.data(), "\xC8", pixel_options(), small);
  EXPECT_EQ(small.vertices.size(), 8u) << "frame and background only";

  // No window: no banner.
  std::vector<uint8_t> empty = ds;
  put16(empty, 0x3160, 0);
  Scene none;
  add_banner(empty.data(), "x", pixel_options(), none);
  EXPECT_TRUE(none.vertices.empty());
}

TEST(PlayerMarkers, DisplayResolutionShapesAndDepth) {
  // At 4 output pixels a game pixel (1080 rows and more would make the font pixel 2 of
  // them): the window arrow as four outlined fans, the 8 x 8 tag a quarter game pixel a
  // font pixel, both at the depth pass's 1.9 in the scene and 0 in the overlay.
  const std::vector<uint8_t> ds = frame(1600, 1000);
  MarkerOptions options;
  options.name = "AB";
  options.scale_x = 4;
  options.scale_y = 4;
  options.depth_buffer = true;
  Scene scene;
  Scene overlay;
  options.overlay = &overlay;
  ASSERT_TRUE(add_player_markers(ds.data(), options, scene));
  ASSERT_EQ(overlay.vertices.size(), 14u);
  EXPECT_EQ(overlay.indices.size(), 18u);
  float min_x = 1e9f, max_x = -1e9f;
  for (const SceneVertex& v : overlay.vertices) {
    EXPECT_EQ(v.depth, 0.0f);
    min_x = std::min(min_x, v.position[0]);
    max_x = std::max(max_x, v.position[0]);
  }
  EXPECT_NEAR((min_x + max_x) / 2, 160.0f, 0.01f) << "pointing up at the top centre";
  ASSERT_GE(scene.vertices.size(), 8u);
  for (const SceneVertex& v : scene.vertices) EXPECT_EQ(v.depth, 1.9f);
  // The frame (first fan after the pointer's three corners): 8 x 2 font pixels of text,
  // 8 of margin, one of frame each side, a quarter game pixel each.
  const float frame_width = scene.vertices[4].position[0] - scene.vertices[3].position[0];
  EXPECT_FLOAT_EQ(frame_width, (16 + 8 + 2) * 0.25f);
}

TEST(PlayerMarkers, SmallFontLetterA) {
  EXPECT_EQ(kFont3x5['A' - 32], (std::array<uint8_t, 5>{2, 5, 7, 5, 5}));
  EXPECT_EQ(kFont3x5[0], (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zolta::enhanced
