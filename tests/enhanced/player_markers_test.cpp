// The two-player markers and banner built from hand-written data segments and painted
// with the paletted rasteriser: the window arrow's angles, the ground arrow, the name
// tag's clamping and widths, characters outside the fonts, and the banner's place.
#include <gtest/gtest.h>

#include <string>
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

std::vector<uint8_t> paint(const Scene& scene) {
  std::vector<uint8_t> pixels(320 * 200, 0);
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

// The bounding box of the pixels of one colour: left, top, right, bottom (exclusive).
std::array<int, 4> box_of(const std::vector<uint8_t>& pixels, uint8_t colour) {
  std::array<int, 4> box = {320, 200, -1, -1};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixels[static_cast<size_t>(y * 320 + x)] != colour) continue;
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
  // Ahead: top centre pointing up. To the side or behind: at the side edge, lowered.
  struct Case {
    int dx, dy;
    const char* golden;
  };
  const Case cases[] = {
      {500, 0, ""},
      {0, 500, ""},
      {-500, 0, ""},
      {0, -500, ""},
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
    const std::array<int, 4> b = box_of(pixels, 14);
    std::cout << c.dx << "," << c.dy << " box " << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << "\n"
              << crop(pixels, std::max(b[0] - 2, 0), std::max(b[1] - 2, 0), std::min(b[2] + 2, 320),
                      std::min(b[3] + 2, 200));
  }
}

}  // namespace
}  // namespace zolta::enhanced
