// The paletted scene rasteriser's edge cases, then cells drawn by the scene builder and
// painted through it, against small golden pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "enhanced/scene_builder.h"
#include "enhanced/scene_paletted.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

constexpr std::array<uint32_t, 16> kEga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0x555500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<int, 4> kNone = {0, 0, 0, 0};
const char* const kGoldenTopDown =
    "22222222222222222222222222222222\n"
    "22222222222222222222222222222222\n"
    "22222222222244444444222222222222\n"
    "22222222222244444444222222222222\n"
    "22222222222244777744222222222222\n"
    "22222222222244777744222222222222\n"
    "22222222222244777744222222222222\n"
    "22222222222244777744222222222222\n"
    "22222222222244444444222222222222\n"
    "22222222222244444444222222222222\n"
    "22222222222222222222222222222222\n"
    "22222222222222222222222222222222\n";
const char* const kGoldenAhead =
    "00000000000000000000000000000000\n"
    "00000000000000000000000000000000\n"
    "00000000000000000000000000000000\n"
    "00000000000000000000000000000000\n"
    "00000000000000000000000000000000\n"
    "00000000000000000000000000000000\n"
    "99999999999999999999999999999999\n"
    "22222222222222222222222222222222\n"
    "22222222222222222222222222222222\n"
    "22222222222222777722222222222222\n"
    "22222222222444444444422222222222\n"
    "22222222222222222222222222222222\n";

SceneVertex at(float x, float y, float r = 1, float g = 1, float b = 1, float a = 1) {
  SceneVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.color[0] = r;
  v.color[1] = g;
  v.color[2] = b;
  v.color[3] = a;
  return v;
}

Scene triangles(std::initializer_list<SceneVertex> vertices) {
  Scene s;
  s.clip = {0, 0, 20, 20};
  s.vertices = vertices;
  for (int32_t i = 0; i + 2 < static_cast<int32_t>(s.vertices.size()); i += 3) s.indices.insert(s.indices.end(), {i, i + 1, i + 2});
  return s;
}

int painted(const std::vector<uint8_t>& pixels, uint8_t colour = 15) {
  int n = 0;
  for (uint8_t p : pixels) n += p == colour ? 1 : 0;
  return n;
}

TEST(ScenePaletted, EdgeCases) {
  std::vector<uint8_t> pixels(20 * 20, 0);
  // Alpha below one half is skipped; one half is drawn.
  draw_scene_paletted(triangles({at(0, 0, 1, 1, 1, 0.49f), at(10, 0), at(0, 10)}), pixels.data(), 20, 20, kEga, kNone);
  EXPECT_EQ(painted(pixels), 0);
  draw_scene_paletted(triangles({at(0, 0, 1, 1, 1, 0.5f), at(10, 0), at(0, 10)}), pixels.data(), 20, 20, kEga, kNone);
  EXPECT_GT(painted(pixels), 40);
  // Two triangles sharing the diagonal through pixel centres both paint it.
  std::fill(pixels.begin(), pixels.end(), 0);
  draw_scene_paletted(triangles({at(0.5f, 0.5f, 1, 0, 0), at(10.5f, 0.5f, 1, 0, 0), at(10.5f, 10.5f, 1, 0, 0),
                                 at(0.5f, 0.5f, 0, 1, 0), at(10.5f, 10.5f, 0, 1, 0), at(0.5f, 10.5f, 0, 1, 0)}),
                      pixels.data(), 20, 20, kEga, kNone);
  // Red first (nearest 4, AA0000); then green (2, 00AA00) over it on the diagonal.
  EXPECT_EQ(pixels[5 * 20 + 5], 2);
  EXPECT_EQ(pixels[2 * 20 + 8], 4);
  // Halfway between black (0) and blue (1): the lower index.
  std::fill(pixels.begin(), pixels.end(), 9);
  const float half = 0xAA / 255.0f / 2;
  draw_scene_paletted(triangles({at(0, 0, 0, 0, half), at(10, 0, 0, 0, half), at(0, 10, 0, 0, half)}), pixels.data(),
                      20, 20, kEga, kNone);
  EXPECT_EQ(pixels[1 * 20 + 1], 0);
  // Degenerate, non-finite and far-off triangles.
  std::fill(pixels.begin(), pixels.end(), 0);
  draw_scene_paletted(triangles({at(0, 0), at(5, 5), at(10, 10)}), pixels.data(), 20, 20, kEga, kNone);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  draw_scene_paletted(triangles({at(0, 0), at(inf, 0), at(0, 10)}), pixels.data(), 20, 20, kEga, kNone);
  draw_scene_paletted(triangles({at(0, 0), at(10, nan), at(0, 10)}), pixels.data(), 20, 20, kEga, kNone);
  EXPECT_EQ(painted(pixels), 0);
  draw_scene_paletted(triangles({at(-1e30f, -1e30f), at(1e30f, -1e30f), at(0, 1e30f)}), pixels.data(), 20, 20, kEga,
                      kNone);
  EXPECT_EQ(painted(pixels), 400);  // cut to the picture before any conversion
}

TEST(ScenePaletted, ClipAndExclude) {
  std::vector<uint8_t> pixels(200 * 60, 0);
  Scene s = triangles({at(-50, -50), at(400, -50), at(-50, 400)});
  s.clip = {5, 5, 180, 50};
  draw_scene_paletted(s, pixels.data(), 200, 60, kEga, {100, 10, 150, 40});
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 200; ++c) {
      const bool in_clip = c >= 5 && c < 180 && r >= 5 && r < 50;
      const bool excluded = c >= 100 && c < 150 && r >= 10 && r < 40;
      EXPECT_EQ(pixels[static_cast<size_t>(r * 200 + c)], in_clip && !excluded ? 15 : 0) << c << "," << r;
    }
  }
  // A clip rectangle reaching past the picture writes nothing outside it.
  std::vector<uint8_t> small(10 * 10 + 10, 7);
  s.clip = {-100, -100, 1000, 1000};
  draw_scene_paletted(s, small.data(), 10, 10, kEga, kNone);
  EXPECT_EQ(painted(small), 100);
  EXPECT_EQ(small[100], 7);
}

// The picture as text, every 10th column of every 10th row, one hex digit per pixel.
std::string sample(const std::vector<uint8_t>& pixels) {
  std::string out;
  for (int r = 5; r < 120; r += 10) {
    for (int c = 5; c < 320; c += 10) out += "0123456789ABCDEF"[pixels[static_cast<size_t>(r * 320 + c)] & 15];
    out += '\n';
  }
  return out;
}

std::string render(const World& world, const std::vector<uint8_t>& image, SceneOptions options) {
  SceneBuilder builder(world);
  Scene scene;
  builder.build(image.data(), options, scene);
  std::vector<uint8_t> pixels(320 * 200, 0);
  draw_scene_paletted(scene, pixels.data(), 320, 200, kEga, kNone);
  return sample(pixels);
}

TEST(ScenePaletted, CellsAgainstGoldenPictures) {
  World world = testing::empty_world();
  // Cell (8, 8): a square of colour 4 on the ground, and a smaller square standing in it.
  world.types[1].used = true;
  world.types[1].lists[0] = {{0x100, 0, 0, 0}};
  world.types[1].lists[1] = {{0x101, 512, 512, 0}};
  world.routines.push_back(testing::square_routine(0x100, 4, 2048, 0));
  world.routines.push_back(testing::square_routine(0x101, 0x9E, 1024, 200));
  world.cells[8 * 16 + 8].type = 1;
  SceneOptions options;
  options.radius = 2;
  const auto image = testing::frame_image(8 * 2048 + 1024, 8 * 2048 + 1024, 6000, 0, -90);
  EXPECT_EQ(render(world, image, options), kGoldenTopDown);
  // From 1000 above cell (5, 8), looking along +x towards it: the water beyond the
  // tile's edge, the tile, the cell's square and the standing square in perspective.
  const auto ahead = testing::frame_image(5 * 2048 + 1024, 8 * 2048 + 1024, 1000, 0, 0);
  options.radius = 8;
  EXPECT_EQ(render(world, ahead, options), kGoldenAhead);
}

}  // namespace
}  // namespace zolta::enhanced
