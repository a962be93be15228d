// The Macintosh dashboard and course map on guest memory images: the addresses, the
// gauge levels, digits, lamps and gears, the fill order of a gauge, the course words,
// the DOS font, text drawing and moved strips.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "art_kit.h"
#include "graphics/mac_screens.h"
#include "graphics/substitution.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

using Memory = std::vector<uint8_t>;

void put16(Memory& m, uint32_t at, int v) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(MacScreens, AddressesAreTheGamesVariables) {
  constexpr uint32_t kDataSegment = 0x224A;
  const std::pair<uint32_t, uint32_t> cases[] = {
      {kSpeedAddress, 0x3AA1}, {kGearAddress, 0x2D45},  {kGearCountAddress, 0x2D47}, {kFlagAAddress, 0x2D50},
      {kFlagBAddress, 0x2AD7}, {kFlagCAddress, 0x2D51}, {kSideAddress, 0x2B84},      {kAuxAddress, 0x2B87},
      {kCourseAddress, 0xFD10}, {kFontAddress, 0xF3DE},
  };
  for (const auto& [linear, offset] : cases) EXPECT_EQ(linear, kDataSegment * 16 + offset) << std::hex << linear;
  EXPECT_EQ(kRevsAddress, 0x4591Fu);
}

TEST(MacDash, LevelsGearsAndState) {
  const std::pair<int, int> speed[] = {{0, 0}, {5, 1}, {10, 5}, {95, 64}, {200, 64}};
  for (const auto& [v, level] : speed) EXPECT_EQ(speed_level(v), level) << v;
  const std::pair<int, int> revs[] = {{1, 6}, {70, 64}, {500, 64}};
  for (const auto& [v, level] : revs) EXPECT_EQ(revs_level(v), level) << v;
  struct Gear {
    int count, gear, picture;
  } gears[] = {{3, 9, 5}, {5, 2, 8}, {6, 0, 13}, {200, 65535, 20}};
  for (const Gear& g : gears) EXPECT_EQ(gear_picture(g.gear, g.count), g.picture) << g.count << " " << g.gear;

  const DashState none = read_dash_state(nullptr);
  EXPECT_EQ(none.gear_count, 4);
  EXPECT_EQ(none.speed, 0);
  Memory m(0x100000, 0);
  put16(m, kSpeedAddress, 123);
  put16(m, kRevsAddress, 45);
  put16(m, kSideAddress, 0xFFFF);
  m[kGearCountAddress] = 5;
  const DashState s = read_dash_state(m.data());
  EXPECT_EQ(s.speed, 123);
  EXPECT_EQ(s.revs, 45);
  EXPECT_EQ(s.side_state, -1);
  EXPECT_EQ(s.gear_count, 5);
}

TEST(MacDash, GaugeFillsFromItsFoot) {
  // A 4x6 gauge: a column at x 0 touching the bottom, and a separate pixel at (3, 0).
  Image lit{4, 6, std::vector<uint32_t>(24, 0)};
  for (int y = 0; y < 6; ++y) lit.pixels[static_cast<size_t>(y * 4)] = 0xFF112233u;
  lit.pixels[3] = 0xFF445566u;
  const Image base{4, 6, std::vector<uint32_t>(24, 0xFF000000u)};
  const std::vector<Image> steps = gauge_steps(lit, base);
  ASSERT_EQ(steps.size(), 65u);
  auto shown = [&](int level, int x, int y) { return steps[static_cast<size_t>(level)].pixels[static_cast<size_t>(y * 4 + x)] != 0; };
  // Seeds (rows 4 and 5) at level 0; the column fills upward to (0, 0) at distance 4;
  // the lone pixel is measured straight across: 3 from the seed (0, 4) gives 5, the largest.
  EXPECT_TRUE(shown(0, 0, 5) && shown(0, 0, 4));
  EXPECT_FALSE(shown(0, 0, 3));
  EXPECT_TRUE(shown(52, 0, 0));  // 52 x 5 >= 64 x 4
  EXPECT_FALSE(shown(51, 0, 0));
  EXPECT_FALSE(shown(63, 3, 0));
  EXPECT_TRUE(shown(64, 3, 0));
  const std::vector<Image> none = gauge_steps(base, base);
  for (const Image& i : none) EXPECT_EQ(std::count(i.pixels.begin(), i.pixels.end(), 0u), 24);
}

// The level at which each lit pixel first shows, by the rule itself: the search from the
// two lowest rows, then every pixel it did not reach measured to every pixel it did.
std::vector<int> levels_by_the_rule(const Image& lit) {
  const int w = lit.width, h = lit.height;
  std::vector<int> dist(lit.pixels.size(), -2);  // -2: not lit
  int lowest = -1;
  for (size_t i = 0; i < dist.size(); ++i) {
    if (lit.pixels[i] != 0) dist[i] = -1, lowest = static_cast<int>(i) / w;
  }
  std::vector<int> reached;
  for (size_t i = 0; i < dist.size(); ++i) {
    if (dist[i] == -1 && static_cast<int>(i) / w >= lowest - 1) dist[i] = 0, reached.push_back(static_cast<int>(i));
  }
  for (size_t q = 0; q < reached.size(); ++q) {
    const int x = reached[q] % w, y = reached[q] / w;
    for (int j = 0; j < w * h; ++j) {
      if (dist[static_cast<size_t>(j)] == -1 && std::abs(j % w - x) <= 1 && std::abs(j / w - y) <= 1) {
        dist[static_cast<size_t>(j)] = dist[static_cast<size_t>(reached[q])] + 1;
        reached.push_back(j);
      }
    }
  }
  std::vector<int> rest(dist.size(), 0);
  int most = 1;
  for (size_t i = 0; i < dist.size(); ++i) {
    if (dist[i] == -2) continue;
    if (dist[i] == -1) {
      double best = 1e300;
      for (int r : reached) {
        best = std::min(best, std::hypot(static_cast<int>(i) % w - r % w, static_cast<int>(i) / w - r / w) +
                                  dist[static_cast<size_t>(r)]);
      }
      rest[i] = static_cast<int>(best);
    } else {
      rest[i] = dist[i];
    }
    most = std::max(most, rest[i]);
  }
  std::vector<int> level(dist.size(), -1);
  for (size_t i = 0; i < dist.size(); ++i) {
    if (dist[i] != -2) level[i] = static_cast<int>((64 * static_cast<int64_t>(rest[i]) + most - 1) / most);
  }
  return level;
}

// Gauges of scattered blocks and lone pixels, most of them apart from the foot: each
// pixel shows from the level that the rule gives.
TEST(MacDash, GaugePiecesApartFillAsTheRuleSays) {
  std::mt19937 random(2026);
  for (int round = 0; round < 40; ++round) {
    const int w = 8 + static_cast<int>(random() % 40), h = 8 + static_cast<int>(random() % 40);
    Image lit{w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), 0)};
    for (int block = 0; block < 6; ++block) {
      const int x0 = static_cast<int>(random() % w), y0 = static_cast<int>(random() % h);
      const int bw = 1 + static_cast<int>(random() % (w / 3)), bh = 1 + static_cast<int>(random() % (h / 3));
      for (int y = y0; y < std::min(h, y0 + bh); ++y) {
        for (int x = x0; x < std::min(w, x0 + bw); ++x) lit.pixels[static_cast<size_t>(y * w + x)] = 0xFF112233u;
      }
    }
    for (int k = 0; k < w * h / 8; ++k) lit.pixels[random() % lit.pixels.size()] = 0xFF445566u;
    const Image base{w, h, std::vector<uint32_t>(lit.pixels.size(), 0)};
    const std::vector<Image> steps = gauge_steps(lit, base);
    const std::vector<int> expected = levels_by_the_rule(lit);
    int wrong = 0;
    for (size_t i = 0; i < lit.pixels.size(); ++i) {
      int shown = -1;
      for (int level = 64; level >= 0 && steps[static_cast<size_t>(level)].pixels[i] != 0; --level) shown = level;
      wrong += shown != expected[i];
    }
    EXPECT_EQ(wrong, 0) << "gauge " << round << ", " << w << "x" << h;
  }
}

Substitution& mac_set() {
  static std::unique_ptr<Substitution> s;
  if (!s) {
    test_art::ArtKit kit;
    s = std::make_unique<Substitution>(Art::mac, kit.folders());
  }
  return *s;
}

Substitution::Impl::Entry& entry_of(Screen screen) {
  for (auto& e : mac_set().impl->entries) {
    if (e.spec.screen == screen) return e;
  }
  throw std::logic_error("no such row");
}

TEST(MacDash, DrawsGaugesDigitsSideAndLamps) {
  auto& dash = entry_of(Screen::dashboard);
  ASSERT_TRUE(dash.handler);
  Memory m(0x100000, 0);
  put16(m, kSpeedAddress, 200);
  put16(m, kSideAddress, 0xFFFF);
  std::vector<uint8_t> pixels(320 * 200, 0);
  // The DOS dashboard as drawn, with the first lamp's region changed in 6 pixels.
  dash.dos.width = 320;
  dash.dos.height = 80;
  dash.dos.pixels.assign(320 * 80, 0);
  for (int x = 112; x < 118; ++x) pixels[static_cast<size_t>(137 * 320 + x)] = 5;
  const std::array<uint32_t, 16> palette{};
  const FrameView frame{pixels.data(), 320, 200, &palette};
  Composite out;
  dash.handler->compose({&frame, m.data(), &dash.dos, {0, 120, 320, 80}, {0, 120, 320, 80}, 512, 146}, out);
  // side, speed bar, three digits, two revs digits, lamp 1, the light off.
  ASSERT_EQ(out.layers.size(), 9u);
  EXPECT_EQ(out.layers[1].image->width, 56);  // the speedometer at level 64
  const int digit_x[] = {out.layers[2].src.x, out.layers[3].src.x, out.layers[4].src.x};
  EXPECT_EQ(digit_x[0], 0);
  EXPECT_EQ(digit_x[1], 0);
  EXPECT_EQ(digit_x[2], 16);  // 200, right to left
  EXPECT_EQ(out.layers[5].src.x, 0);
  EXPECT_EQ(out.layers[6].src.x, 0);  // 00
  for (int x = 112; x < 117; ++x) pixels[static_cast<size_t>(137 * 320 + x)] = 5;
  pixels[117 + 137 * 320] = 0;  // 5 differ: the lamp stays dark
  Composite dark;
  dash.handler->compose({&frame, m.data(), &dash.dos, {0, 120, 320, 80}, {0, 120, 320, 80}, 512, 146}, dark);
  EXPECT_EQ(dark.layers.size(), 8u);
}

TEST(MacMap, CourseFontTextAndStrips) {
  Memory m(0x100000, 0);
  const std::pair<int, int> courses[] = {{0, 0}, {1, 1}, {4, 4}, {5, 0}};
  for (const auto& [word, course] : courses) {
    put16(m, kCourseAddress, word);
    EXPECT_EQ(read_map_course(m.data()), course) << word;
  }
  EXPECT_EQ(read_map_course(nullptr), 0);

  // A font: every glyph but the space has its rows set.
  for (int i = 10; i < 960; ++i) m[kFontAddress + static_cast<uint32_t>(i)] = 0x81;
  const DosFont font = read_dos_font(m.data());
  EXPECT_TRUE(font.valid);
  m[kFontAddress + 3] = 0x10;
  EXPECT_FALSE(read_dos_font(m.data()).valid);
  m[kFontAddress + 3] = 0;

  Image image{20, 40, std::vector<uint32_t>(800, 0)};
  EXPECT_EQ(draw_text(image, font, "AB", 5, 0, 3, 0xFF000000u), 5 + 48);
  EXPECT_EQ(draw_text(image, font, "\xC1", 0, 0, 3, 0xFFFFFFFFu), 24);
  Image clipped{32, 40, std::vector<uint32_t>(32 * 40, 0)};
  draw_text(clipped, font, "A", -4, 0, 4, 0xFF00FF00u);
  EXPECT_EQ(clipped.pixels[0], 0u);            // column 0 lies at -4 to -1
  EXPECT_EQ(clipped.pixels[24], 0xFF00FF00u);  // column 7 at 24 to 27
  EXPECT_EQ(clipped.pixels[39 * 32 + 27], 0xFF00FF00u);

  std::vector<uint8_t> pixels(640 * 200, 4);
  pixels[185 * 640 + 500] = 2;
  pixels[185 * 640 + 501] = kTransparent;
  const std::array<uint32_t, 16> palette{};
  const FrameView frame{pixels.data(), 640, 200, &palette};
  Composite out;
  move_pixels(frame, {480, 180, 160, 10}, 0x0010, {0, 0, 160, 10}, out);
  move_pixels(frame, {480, 190, 160, 10}, 0x0010, {200, 0, 160, 10}, out);
  EXPECT_EQ(out.pieces.size(), 2u);
  EXPECT_EQ(out.moved[185 * 640 + 499], 4);
  EXPECT_EQ(out.moved[185 * 640 + 500], kTransparent);
  EXPECT_EQ(out.moved[185 * 640 + 501], kTransparent);
  EXPECT_EQ(out.moved[195 * 640 + 600], 4);

  auto& map = entry_of(Screen::course_map);
  ASSERT_TRUE(map.handler);
  put16(m, kCourseAddress, 2);
  auto compose_map = [&](Composite& into) {
    map.handler->compose({&frame, m.data(), &map.dos, {0, 0, 640, 200}, {0, 10.9375f, 640, 178.125f}, 512, 342}, into);
  };
  // Before the game's font is in memory: the plain inset map.
  std::fill_n(m.begin() + kFontAddress, 960, uint8_t{0});
  Composite plain;
  compose_map(plain);
  ASSERT_EQ(plain.layers.size(), 3u);  // highlight, map, box frame
  const int plain_width = plain.layers[1].image->width;
  for (uint32_t p : plain.layers[0].image->pixels) ASSERT_TRUE(p == 0 || p == 0xFFE02828u);
  EXPECT_EQ(plain.pieces.size(), 2u);
  EXPECT_FLOAT_EQ(plain.pieces[0].dst.x, 320 - 170);
  // Then the labelled map, four times as large.
  for (int i = 10; i < 960; ++i) m[kFontAddress + static_cast<uint32_t>(i)] = 0x81;
  Composite shown;
  compose_map(shown);
  ASSERT_EQ(shown.layers.size(), 3u);
  EXPECT_EQ(shown.layers[1].image->width, 4 * plain_width);
  put16(m, kCourseAddress, 0);
  Composite nothing;
  map.handler->compose({&frame, m.data(), &map.dos, {0, 0, 640, 200}, {0, 0, 640, 200}, 512, 342}, nothing);
  EXPECT_TRUE(nothing.layers.empty());
}

}  // namespace
}  // namespace zolta::graphics
