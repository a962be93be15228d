// Recognition and composition on frames made of the art kit's DOS pictures: which
// screens are found, where the art goes, which of the game's pixels stay over it,
// highlights, list mode, trimming and the PC-98 colours.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "art_kit.h"
#include "graphics/placement.h"
#include "host/machine.h"
#include "graphics/substitution.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

using test_art::ArtKit;
using test_art::Bytes;

constexpr std::array<uint32_t, 16> kEga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// One loaded set per art, shared by the tests (loading runs the kit's tools).
Substitution& set_of(Art art) {
  static std::unique_ptr<Substitution> mac, pc98;
  std::unique_ptr<Substitution>& s = art == Art::mac ? mac : pc98;
  if (!s) {
    ArtKit kit;
    s = std::make_unique<Substitution>(art, kit.folders());
  }
  return *s;
}

Substitution::Impl::Entry& entry_of(Substitution& s, Screen screen) {
  for (auto& e : s.impl->entries) {
    if (e.spec.screen == screen) return e;
  }
  throw std::logic_error("no such row");
}

struct Frame {
  int width = 640;
  int height = 200;
  Bytes pixels;
  std::array<uint32_t, 16> palette = kEga;
  FrameView view() const { return {pixels.data(), width, height, &palette}; }
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

Frame picture_frame(int width, int height, int seed) {
  return {width, height, test_art::kit_pixels(width, height, seed)};
}

Frame blank_frame(int width, int height, uint8_t value) {
  return {width, height, Bytes(static_cast<size_t>(width * height), value)};
}

TEST(Place, FitsArtToTheFoundRectangle) {
  struct Case {
    Fit fit;
    FRect want;
  } cases[] = {
      {Fit::contain, {0, 10.9375f, 640, 178.125f}},
      {Fit::cover, {-39.298f, 0, 718.596f, 200}},
      {Fit::width, {0, 21.875f, 640, 178.125f}},
      {Fit::stretch, {0, 0, 640, 200}},
  };
  for (const Case& c : cases) {
    const FRect r = place({0, 0, 640, 200}, 512, 342, c.fit, 640, 200, {});
    EXPECT_NEAR(r.x, c.want.x, 0.001) << static_cast<int>(c.fit);
    EXPECT_NEAR(r.y, c.want.y, 0.001) << static_cast<int>(c.fit);
    EXPECT_NEAR(r.w, c.want.w, 0.001) << static_cast<int>(c.fit);
    EXPECT_NEAR(r.h, c.want.h, 0.001) << static_cast<int>(c.fit);
  }
  // A content part fills the rectangle the way the whole art would.
  const FRect part = place({0, 0, 320, 80}, 640, 160, Fit::stretch, 320, 200, {0, 0, 320, 80});
  EXPECT_FLOAT_EQ(part.w, 640);
  EXPECT_FLOAT_EQ(part.h, 160);
  const FRect mapped = art_to_frame({10, 20, 200, 100}, 100, 50, {10, 5, 20, 10});
  EXPECT_FLOAT_EQ(mapped.x, 30);
  EXPECT_FLOAT_EQ(mapped.y, 30);
  EXPECT_FLOAT_EQ(mapped.w, 40);
  EXPECT_FLOAT_EQ(mapped.h, 20);
}

TEST(Recognition, FindsTheScreenTheFrameShows) {
  struct Case {
    const char* name;
    Frame frame;
    Screen want;  // none: nothing recognised
  };
  Frame penalty = blank_frame(640, 200, 0);
  const Bytes notice = test_art::kit_pixels(208, 121, 22);
  for (int y = 0; y < 121; ++y) {
    for (int x = 0; x < 208; ++x) penalty.at(360 + x, 20 + y) = notice[static_cast<size_t>(y * 208 + x)];
  }
  Case cases[] = {
      {"title", picture_frame(640, 200, 1), Screen::title},
      {"garage", picture_frame(640, 200, 9), Screen::garage},
      {"high scores", picture_frame(640, 200, 11), Screen::high_scores},
      {"penalty at its place", penalty, Screen::penalty},
      {"nothing drawn", blank_frame(640, 200, kTransparent), Screen::none},
  };
  Substitution& s = set_of(Art::mac);
  for (Case& c : cases) {
    Composite out;
    const bool shown = s.compose(c.frame.view(), out);
    if (c.want == Screen::none) {
      EXPECT_FALSE(shown) << c.name;
      EXPECT_TRUE(s.found().empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(shown) << c.name;
    ASSERT_FALSE(s.found().empty()) << c.name;
    EXPECT_EQ(s.found().front().screen, c.want) << c.name;
    EXPECT_GT(s.found().front().score, 0.9f) << c.name;
  }
  // A 640x200 row is never compared with a 320x200 frame.
  Frame small = picture_frame(320, 200, 9);
  Composite out;
  s.compose(small.view(), out);
  for (const auto& found : s.found()) EXPECT_NE(found.screen, Screen::garage);
  EXPECT_FALSE(entry_of(s, Screen::garage).shown);
}

TEST(Composition, GarageArtWithTheGamesPixelsOnTop) {
  Substitution& s = set_of(Art::mac);
  Frame f = picture_frame(640, 200, 9);
  // The game's text: an 8x8 block that differs from the DOS picture, away from the hidden areas.
  for (int y = 60; y < 68; ++y) {
    for (int x = 48; x < 56; ++x) f.at(x, y) = static_cast<uint8_t>(f.at(x, y) ^ 5);
  }
  // One stray differing pixel in agreeing surroundings stays the game's.
  f.at(100, 100) = static_cast<uint8_t>(f.at(100, 100) ^ 3);
  // The first indicator's test: 200 pixels of colour 4 in {0, 0, 82, 10}.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 82; ++x) f.at(x, y) = 4;
  }
  Composite out;
  ASSERT_TRUE(s.compose(f.view(), out));
  const auto& garage = entry_of(s, Screen::garage);
  EXPECT_TRUE(out.base.empty());  // the garage covers the frame: black under the art
  ASSERT_GE(out.layers.size(), 2u);
  EXPECT_EQ(out.layers[0].image, &garage.image);
  const FRect want = place({0, 0, 640, 200}, garage.image.width, garage.image.height, Fit::contain, 640, 200, {});
  EXPECT_FLOAT_EQ(out.layers[0].dst.y, want.y);
  EXPECT_EQ(out.layers[1].image, &garage.indicator_images[0]);
  EXPECT_EQ(out.overlay[60 * 640 + 50], f.at(50, 60));
  EXPECT_EQ(out.overlay[100 * 640 + 100], f.at(100, 100));
  EXPECT_EQ(out.overlay[80 * 640 + 300], kTransparent);  // agrees with the DOS picture
  EXPECT_EQ(out.overlay[5 * 640 + 200], f.at(200, 5));   // the kept top line
  EXPECT_EQ(out.overlay[150 * 640 + 50], kTransparent);  // hidden
  // The two remaps: pieces of `moved`, the second without colour 2.
  ASSERT_EQ(out.pieces.size(), 2u);
  EXPECT_EQ(out.pieces[0].src.x, 168);
  EXPECT_EQ(out.moved[30 * 640 + 200], f.at(200, 30));
  for (int y = 19; y < 118; ++y) {
    for (int x = 478; x < 598; ++x) {
      const uint8_t v = out.moved[static_cast<size_t>(y * 640 + x)];
      ASSERT_TRUE(v == kTransparent || v != 2);
    }
  }
  EXPECT_EQ(out.palette, kEga);
}

// The drawing contract carried out in software at one output pixel per frame pixel:
// base or background, the layers with their alpha, the overlay, the moved pieces.
std::vector<uint32_t> render(const Composite& c) {
  const size_t n = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  std::vector<uint32_t> out(n, c.background & 0xFFFFFFu);
  auto indexed = [&](const std::vector<uint8_t>& buffer, size_t i, uint32_t& pixel) {
    if (buffer[i] != kTransparent) pixel = c.palette[buffer[i] & 15] & 0xFFFFFFu;
  };
  if (!c.base.empty()) {
    for (size_t i = 0; i < n; ++i) indexed(c.base, i, out[i]);
  }
  // Nearest source pixel of each output pixel whose centre lies in dst.
  auto each = [&](FRect dst, IRect src, auto&& put) {
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const float u = (static_cast<float>(x) + 0.5f - dst.x) / dst.w, v = (static_cast<float>(y) + 0.5f - dst.y) / dst.h;
        if (u < 0 || v < 0 || u >= 1 || v >= 1) continue;
        put(out[static_cast<size_t>(y) * c.width + x], src.x + static_cast<int>(u * src.w), src.y + static_cast<int>(v * src.h));
      }
    }
  };
  for (const auto& layer : c.layers) {
    if (layer.image == nullptr || layer.image->width <= 0 || layer.image->height <= 0) continue;
    const Image& image = *layer.image;
    each(layer.dst, layer.src, [&](uint32_t& pixel, int sx, int sy) {
      const uint32_t p = image.pixels[static_cast<size_t>(sy) * image.width + sx];
      const uint32_t a = p >> 24;
      uint32_t mixed = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t over = p >> shift & 0xFF, under = pixel >> shift & 0xFF;
        mixed |= ((over * a + under * (255 - a)) / 255) << shift;
      }
      pixel = mixed;
    });
  }
  if (!c.overlay.empty()) {
    for (size_t i = 0; i < n; ++i) indexed(c.overlay, i, out[i]);
  }
  if (!c.moved.empty()) {
    for (const auto& piece : c.pieces) {
      each(piece.dst, piece.src, [&](uint32_t& pixel, int sx, int sy) {
        indexed(c.moved, static_cast<size_t>(sy) * c.width + sx, pixel);
      });
    }
  }
  return out;
}

TEST(Composition, RenderedGarageShowsArtGamePixelsAndBlack) {
  Substitution& s = set_of(Art::mac);
  Frame f = picture_frame(640, 200, 9);
  for (int y = 60; y < 68; ++y) {
    for (int x = 48; x < 56; ++x) f.at(x, y) = static_cast<uint8_t>(f.at(x, y) ^ 5);
  }
  Composite out;
  ASSERT_TRUE(s.compose(f.view(), out));
  const std::vector<uint32_t> shown = render(out);
  const Image& art = entry_of(s, Screen::garage).image;
  const FRect placed = out.layers[0].dst;
  auto art_at = [&](int x, int y) {
    const int ax = static_cast<int>((x + 0.5f - placed.x) / placed.w * art.width);
    const int ay = static_cast<int>((y + 0.5f - placed.y) / placed.h * art.height);
    return art.pixels[static_cast<size_t>(ay * art.width + ax)] & 0xFFFFFFu;
  };
  EXPECT_EQ(shown[62 * 640 + 50], kEga[f.at(50, 62)]);  // the game's pixels over the art
  EXPECT_EQ(shown[80 * 640 + 300], art_at(300, 80));    // the art where the frame agrees
  EXPECT_EQ(shown[195 * 640 + 300], 0u);                // black below the contained art
  EXPECT_EQ(shown[5 * 640 + 300], kEga[f.at(300, 5)]);  // the kept top line
  // The first remap's piece: frame pixels of {168, 19, 182, 101} drawn on the art.
  const FRect piece = out.pieces[0].dst;
  const int px = static_cast<int>(piece.x + piece.w / 2), py = static_cast<int>(piece.y + piece.h / 2);
  const int sx = 168 + static_cast<int>((px + 0.5f - piece.x) / piece.w * 182);
  const int sy = 19 + static_cast<int>((py + 0.5f - piece.y) / piece.h * 101);
  EXPECT_EQ(shown[static_cast<size_t>(py * 640 + px)], kEga[f.at(sx, sy)]);
}

TEST(Composition, TrackedPixelsStayEvenWhereTheyMatchThePicture) {
  host::Machine machine(host::MachineConfig{});  // outlives the substitution
  ArtKit kit;
  Substitution s(Art::mac, kit.folders());
  s.attach(machine);
  ASSERT_TRUE(s.impl->tracker);
  // Four rows of a 10-row glyph at column 80, row 60, in the colour the picture has there.
  const uint8_t rows[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  s.impl->tracker->glyph(60 * 80 + 10, 80, rows, 10, 11);
  Frame f = picture_frame(640, 200, 9);
  ASSERT_EQ(f.at(82, 61), 11);
  Composite out;
  ASSERT_TRUE(s.compose(f.view(), out));
  EXPECT_EQ(out.overlay[61 * 640 + 82], 11);            // drawn by the game: kept
  EXPECT_EQ(out.overlay[65 * 640 + 82], kTransparent);  // in the glyph's cell, not drawn
  EXPECT_EQ(out.overlay[61 * 640 + 200], kTransparent); // untracked and equal: the art
}

TEST(Composition, ListModeFollowsTheWordAndKeepsTheLastIndex) {
  Substitution& s = set_of(Art::mac);
  std::vector<uint8_t> memory(0x100000, 0);
  s.set_program_memory(memory.data());
  Frame f = blank_frame(320, 200, 0);
  for (int y = 100; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) f.at(x, y) = (x >= 8 && x < 312 && y >= 103 && y < 197) ? 1 : 9;
  }
  auto& excuses = entry_of(s, Screen::excuses);
  auto layer_of = [&](const Composite& out) {
    for (size_t j = 0; j < excuses.indicator_images.size(); ++j) {
      for (const auto& l : out.layers) {
        if (l.image == &excuses.indicator_images[j]) return static_cast<int>(j);
      }
    }
    return -1;
  };
  const uint32_t word = 0x20CBA;  // 224A:E81A
  memory[word] = 0xF8 + 6;
  memory[word + 1] = 0x5F;
  Composite out;
  ASSERT_TRUE(s.compose(f.view(), out));
  EXPECT_EQ(layer_of(out), 3);
  memory[word] = 0xF9;  // not on a step: the last index stays
  ASSERT_TRUE(s.compose(f.view(), out));
  EXPECT_EQ(layer_of(out), 3);
  s.set_program_memory(nullptr);
}

TEST(Composition, Pc98ColoursWithoutARecognisedScreen) {
  Substitution& s = set_of(Art::pc98);
  Frame f = blank_frame(320, 200, 0);
  f.at(3, 3) = 7;
  Composite out;
  ASSERT_TRUE(s.compose(f.view(), out));
  EXPECT_TRUE(out.layers.empty());
  EXPECT_EQ(out.base, f.pixels);
  EXPECT_EQ(out.palette[7], s.impl->palette[7]);
  EXPECT_EQ(out.palette[7], test_art::kit_pc98_rgb(7));
  // Sixteen colours none of which is standard stay as they are: the frame is shown as drawn.
  for (uint32_t& c : f.palette) c = 0x123456;
  out.width = 99;
  EXPECT_FALSE(s.compose(f.view(), out));
  EXPECT_EQ(out.width, 99);
  // The garage in PC-98 art keeps the generated palette too.
  Frame garage = picture_frame(640, 200, 9);
  ASSERT_TRUE(s.compose(garage.view(), out));
  EXPECT_EQ(s.found().front().screen, Screen::garage);
  EXPECT_EQ(out.palette[1], test_art::kit_pc98_rgb(1));
}

TEST(Composition, DosArtComposesNothing) {
  Substitution s(Art::dos, ArtFiles{});
  Frame f = picture_frame(640, 200, 9);
  Composite out;
  EXPECT_FALSE(s.compose(f.view(), out));
  EXPECT_TRUE(s.available().empty());
}

TEST(Trimming, LaterArtCutsOrDropsEarlierPieces) {
  using Pieces = std::vector<Composite::Piece>;
  struct Case {
    FRect cover;
    size_t count;
    bool kept;
    int rows;
    int columns;
  } cases[] = {
      {{0, 20, 10, 20}, 1, true, 20, 10},   // lower third covered: rows cut
      {{0, 10, 10, 5}, 1, false, 0, 0},     // covered in the middle: gone
      {{0, -5, 10, 15}, 1, true, 20, 10},   // upper third: rows cut from the top
      {{6, -5, 10, 50}, 1, true, 30, 6},    // right side: columns cut
      {{0, 20, 10, 20}, 0, true, 30, 10},   // art that came first covers nothing
      {{20, 0, 10, 30}, 1, true, 30, 10},   // no overlap
  };
  for (const Case& c : cases) {
    Pieces pieces = {{{0, 0, 10, 30}, {0, 0, 10, 30}}};
    trim_pieces(pieces, {{c.count, c.cover}});
    ASSERT_EQ(pieces.size(), c.kept ? 1u : 0u) << c.cover.y;
    if (!c.kept) continue;
    EXPECT_EQ(pieces[0].src.h, c.rows) << c.cover.y;
    EXPECT_EQ(pieces[0].src.w, c.columns) << c.cover.y;
    EXPECT_FLOAT_EQ(pieces[0].dst.h, static_cast<float>(c.rows));
  }
}

}  // namespace
}  // namespace zolta::graphics
