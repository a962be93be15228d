/*
 * Checks where a picture lands in a window, which colours it shows there and which picture pixel a
 * window point belongs to. The geometry tests call plain functions with worked-out sizes and need
 * no window. The tests on PresenterTest open a window, resize it to a size whose coordinates can
 * be worked out by hand, run a present call inside capture() and compare single pixels of the
 * resulting Shot with colours written as 0xRRGGBB. Settings on presenter_, such as the overlay,
 * smoothing or screenshot path, are made before the present that has to show their effect.
 */
#include "platform/presenter.h"

#include <gtest/gtest.h>

#include "platform/presenter_geometry.h"
#include "platform/window_place.h"
#include "support/window_support.h"

namespace zolta {
namespace {

using testing::Shot;

// Exact comparison needs no tolerance here, because the expected values are whole numbers or
// halves, which a float holds exactly.
bool same(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(PresenterGeometry, PictureBox) {
  struct Case {
    int w, h;
    SDL_FRect box;
  };
  // The 4:3 box is limited by the shorter side: 1920 x 1080 gives 1080 * 4 / 3 = 1440 columns and
  // (1920 - 1440) / 2 = 240 of margin. At 641 x 480 the margin stays 0.5, so the box is not
  // rounded to whole pixels, and an empty window gives an empty box.
  const Case cases[] = {
      {1920, 1080, {240, 0, 1440, 1080}}, {1280, 960, {0, 0, 1280, 960}}, {1000, 1000, {0, 125, 1000, 750}},
      {641, 480, {0.5f, 0, 640, 480}},    {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SDL_FRect box = picture_box(c.w, c.h);
    EXPECT_TRUE(same(box, c.box)) << c.w << "x" << c.h << ": " << box.x << "," << box.y << " " << box.w << "x" << box.h;
  }
  // The whole factor is rounded down and never falls below 1: 1440 / 320 = 4.5 gives 4, 1080 / 200
  // = 5.4 gives 5, and 100 / 320 still gives 1.
  EXPECT_EQ(enlargement(1440, 320), 4);
  EXPECT_EQ(enlargement(1080, 200), 5);
  EXPECT_EQ(enlargement(100, 320), 1);
}

TEST(PresenterGeometry, PicturePoint) {
  const SDL_FRect box{240, 0, 1440, 1080};
  const std::array<int32_t, 2> size = {320, 200};
  struct Case {
    float x, y;
    bool inside;
    int fx, fy;
  };
  // The box takes in its left and top edges but not its right and bottom ones: x = 1679.9 is
  // (1679.9 - 240) * 320 / 1440 = 319.98, so column 319, while x = 1680 is already outside.
  const Case cases[] = {
      {240, 0, true, 0, 0},          {1679.9f, 1079.9f, true, 319, 199}, {100, 500, false, 0, 0},
      {1680, 500, false, 0, 0},      {500, 1080, false, 0, 0},           {239.9f, 10, false, 0, 0},
      {960, 540, true, 160, 100},
  };
  for (const Case& c : cases) {
    // Starting from -1, which is no valid pixel, shows up a call that returns true without setting
    // the point.
    int fx = -1;
    int fy = -1;
    EXPECT_EQ(picture_point(c.x, c.y, box, size, fx, fy), c.inside) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(fx, c.fx);
      EXPECT_EQ(fy, c.fy);
    }
  }
  int fx = 0;
  int fy = 0;
  EXPECT_FALSE(picture_point(300, 300, box, {0, 0}, fx, fy));          // nothing presented yet
  EXPECT_FALSE(picture_point(300, 300, {0, 0, 0, 10}, size, fx, fy));  // no area
}

// 1280 x 960 where it fits with its frame; else the largest 4:3 that does, centred in the
// usable area (panels left out), never under 640 x 400, the title bar kept on the screen.
TEST(PresenterGeometry, WindowFitsTheUsableArea) {
  struct Case {
    SDL_Rect usable;
    FrameEdges frame;
    WindowPlace place;
  };
  // The frame takes 20 rows above, 5 below and 1 column on each side. On 1366 x 768 that leaves
  // 768 - 25 = 743 rows, so 743 * 4 / 3 = 990 columns. The place is that of the content without
  // its frame: x = (1366 - 992) / 2 + 1 = 188 and y = 20.
  const FrameEdges openbox{20, 1, 5, 1};
  const Case cases[] = {
      {{0, 0, 2048, 1536}, {}, {384, 288, 1280, 960}},
      {{0, 0, 2048, 1536}, openbox, {384, 295, 1280, 960}},
      {{0, 0, 1366, 768}, {}, {171, 0, 1024, 768}},
      {{0, 0, 1366, 768}, openbox, {188, 20, 990, 743}},
      {{0, 0, 1600, 900}, openbox, {217, 20, 1166, 875}},
      {{0, 0, 1440, 900}, openbox, {137, 20, 1166, 875}},
      {{1920, 32, 1366, 736}, openbox, {2129, 52, 948, 711}},  // a second display with a top panel
      {{0, 0, 800, 420}, openbox, {80, 20, 640, 400}},          // the minimum wins
      {{0, 0, 600, 300}, openbox, {1, 20, 640, 400}},           // bigger than the screen: its top left kept on it
  };
  for (const Case& c : cases) {
    const WindowPlace p = fit_window(c.usable, c.frame, 1280, 960, 640, 400);
    EXPECT_EQ(p.x, c.place.x) << c.usable.w << "x" << c.usable.h;
    EXPECT_EQ(p.y, c.place.y) << c.usable.w << "x" << c.usable.h;
    EXPECT_EQ(p.w, c.place.w) << c.usable.w << "x" << c.usable.h;
    EXPECT_EQ(p.h, c.place.h) << c.usable.w << "x" << c.usable.h;
  }
}

// Indices run from 1 to 15 and leave out 0, the colour of the margins. A step right adds 1 and a
// step down adds 2 before the wrap, so touching pixels differ, diagonal ones too, and a sample
// that lands one pixel off shows a wrong colour.
Framebuffer stripes(int w, int h) {
  Framebuffer f;
  f.width = w;
  f.height = h;
  f.palette = kEgaPalette;
  f.pixels.resize(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f.pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(1 + (x + 2 * y) % 15);
  }
  return f;
}

// Packs the palette entry as 0xRRGGBB, the form in which a Shot's pixels are compared. The mask
// keeps the index within 16 colours.
uint32_t rgb(const Framebuffer& f, int x, int y) {
  const Rgb& c = f.palette[f.pixels[static_cast<size_t>(y * f.width + x)] & 15];
  return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
}

class PresenterTest : public testing::WindowTest {};

TEST_F(PresenterTest, GameFrameFillsThePictureBoxAtAnySize) {
  open();
  const Framebuffer frame = stripes(320, 200);
  struct Case {
    int w, h;
  };
  // The sizes cover margins at the sides (1920 x 1080), margins above and below (1000 x 1000) and
  // none, with both whole and fractional scales.
  for (const Case& c : {Case{1440, 1080}, Case{1920, 1080}, Case{1000, 1000}, Case{640, 480}, Case{1280, 960}}) {
    resize(c.w, c.h);
    const auto shot = capture([&] { presenter_->present(frame); });
    ASSERT_TRUE(shot->ok());
    ASSERT_EQ(shot->width(), c.w);
    const SDL_FRect box = presenter_->fit();
    // Letterbox margins are black.
    if (box.x >= 1) {
      EXPECT_EQ(shot->at(0, c.h / 2), 0u);
      EXPECT_EQ(shot->at(c.w - 1, c.h / 2), 0u);
    }
    if (box.y >= 1) {
      EXPECT_EQ(shot->at(c.w / 2, 0), 0u);
      EXPECT_EQ(shot->at(c.w / 2, c.h - 1), 0u);
    }
    // Each frame pixel is a solid block of its colour: its centre and the points a
    // third of a pixel inside each edge.
    const float sx = box.w / 320;
    const float sy = box.h / 200;
    // Misses are counted and checked once per size, so that a wrong scale gives one message
    // instead of thousands.
    int wrong = 0;
    for (int fy = 0; fy < 200; fy += 7) {
      for (int fx = 0; fx < 320; fx += 3) {
        // At 4.5 output pixels per frame pixel, frame column 10 spans 45 to 49.5 and is sampled at
        // 46, 47 and 48. Output column 49, which it shares with frame column 11, is left out.
        for (const auto& [dx, dy] : {std::pair{0.5f, 0.5f}, {0.3f, 0.3f}, {0.7f, 0.7f}}) {
          const int x = static_cast<int>(box.x + (static_cast<float>(fx) + dx) * sx);
          const int y = static_cast<int>(box.y + (static_cast<float>(fy) + dy) * sy);
          wrong += shot->at(x, y) != rgb(frame, fx, fy) ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    int fx = -1;
    int fy = -1;
    ASSERT_TRUE(presenter_->window_to_frame(box.x, box.y, fx, fy));
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
  }
  // 320 x 200 in a 1440 x 1080 box: enlarged 4 x 5, then stretched once.
  resize(1440, 1080);
  // The loop ended at 1280 x 960, where 960 / 200 = 4.8 allows only 4 rows per pixel, so the
  // layer's factors are checked after a new present at this size.
  presenter_->present(frame);
  EXPECT_EQ(presenter_->layers[Presenter::kFrameLayer].factor_x, 4);
  EXPECT_EQ(presenter_->layers[Presenter::kFrameLayer].factor_y, 5);
  int tw = 0;
  int th = 0;
  // Asks the texture itself for its size, so the factors are shown to be in use: 320 * 4 = 1280
  // and 200 * 5 = 1000.
  SDL_QueryTexture(presenter_->layers[Presenter::kFrameLayer].enlarged.get(), nullptr, nullptr, &tw, &th);
  EXPECT_EQ(tw, 1280);
  EXPECT_EQ(th, 1000);
}

TEST_F(PresenterTest, SharpScalingKeepsPaletteColoursAndSmoothScalingBlendsEdgesOnly) {
  open();
  resize(1440, 1080);
  const Framebuffer frame = stripes(320, 200);
  // Counts samples that match no palette colour, which can only come from mixing neighbours. Every
  // third pixel each way gives 480 x 360 samples.
  const auto count_blends = [&](const Shot& shot) {
    int blends = 0;
    for (int y = 0; y < 1080; y += 3) {
      for (int x = 0; x < 1440; x += 3) {
        bool palette = false;
        for (const Rgb& c : frame.palette) {
          palette = palette || shot.at(x, y) == ((uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]);
        }
        blends += palette ? 0 : 1;
      }
    }
    return blends;
  };
  const auto sharp = capture([&] { presenter_->present(frame); });
  EXPECT_EQ(count_blends(*sharp), 0);
  // Takes effect at the next present, on the same open window.
  presenter_->smooth = true;
  const auto smooth = capture([&] { presenter_->present(frame); });
  EXPECT_GT(count_blends(*smooth), 1000);
  // The middle of every enlarged block is still the pixel's own colour.
  EXPECT_EQ(smooth->at(static_cast<int>(10.5 * 4.5), static_cast<int>(20.5 * 5.4)), rgb(frame, 10, 20));
}

TEST_F(PresenterTest, CanvasAtItsIntegerScaleWithItsBackground) {
  open();
  resize(1920, 1080);
  Canvas canvas;
  // At scale 2 the canvas takes 1280 x 800 and is centred at ((1920 - 1280) / 2, (1080 - 800) / 2)
  // = (320, 140). It is not stretched to the 4:3 box, and its background colour also fills the
  // margins.
  canvas.reset(640, 400, 2, 0x203040);
  canvas.fill_rect(0, 0, 1, 1, 0xFF0000);
  canvas.fill_rect(639, 399, 1, 1, 0x00FF00);
  const auto shot = capture([&] { presenter_->present(canvas); });
  EXPECT_EQ(shot->at(100, 100), 0x203040u);  // margin
  EXPECT_EQ(shot->at(320, 140), 0xFF0000u);
  EXPECT_EQ(shot->at(321, 141), 0xFF0000u);
  EXPECT_EQ(shot->at(322, 142), 0x203040u);
  EXPECT_EQ(shot->at(1598, 938), 0x00FF00u);
  EXPECT_EQ(shot->at(1599, 939), 0x00FF00u);
  EXPECT_EQ(shot->at(1600, 940), 0x203040u);
  EXPECT_TRUE(same(presenter_->last_rect, {320, 140, 1280, 800}));
  int fx = 0;
  int fy = 0;
  // The way back divides by the scale: (1599 - 320) / 2 gives 639 and (939 - 140) / 2 gives 399.
  // Column 1600 is the first one past the canvas.
  ASSERT_TRUE(presenter_->window_to_frame(1599, 939, fx, fy));
  EXPECT_EQ(fx, 639);
  EXPECT_EQ(fy, 399);
  EXPECT_FALSE(presenter_->window_to_frame(1600, 500, fx, fy));
}

TEST_F(PresenterTest, OverlayDimsAndShowsOverEveryPresent) {
  open();
  resize(1280, 960);
  Framebuffer white = stripes(320, 200);
  std::fill(white.pixels.begin(), white.pixels.end(), 15);
  Canvas overlay;
  // Twice 100 x 50 is 200 x 100, centred at (540, 430). The magenta background occurs nowhere
  // else, so it would stand out if it were drawn.
  overlay.reset(100, 50, 2, 0xFF00FF);
  overlay.fill_rect(10, 10, 20, 10, 0x00FF00);

  presenter_->show_overlay(overlay, true);
  auto shot = capture([&] { presenter_->present(white); });
  // The point (5, 5) lies far outside the overlay's rectangle, so it shows that the whole picture
  // is dimmed. The checks allow a range, as the exact strength of the dimming is not fixed here.
  const uint32_t dimmed = shot->at(5, 5);
  EXPECT_LT(dimmed & 0xFF, 0x80u);
  EXPECT_GT(dimmed & 0xFF, 0x50u);
  EXPECT_EQ(shot->at(540 + 25, 430 + 25), 0x00FF00u);  // overlay at scale 2, centred
  EXPECT_EQ(shot->at(540 + 5, 430 + 5), dimmed);        // its background is see-through

  presenter_->show_overlay(overlay, false);
  shot = capture([&] { presenter_->present(white); });
  EXPECT_EQ(shot->at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(shot->at(540 + 25, 430 + 25), 0x00FF00u);

  Canvas empty;
  empty.reset(100, 50, 2, 0xFF00FF);
  // A new overlay replaces the old one: the green block is gone while the dimming stays. Equality
  // with the first dimmed value also shows that dimming does not build up from one present to the
  // next.
  presenter_->show_overlay(empty, true);
  shot = capture([&] { presenter_->present(white); });
  EXPECT_EQ(shot->at(540 + 25, 430 + 25), dimmed);

  // Hides the overlay together with its dimming.
  presenter_->overlay_shown = false;
  shot = capture([&] { presenter_->present(white); });
  EXPECT_EQ(shot->at(540 + 25, 430 + 25), 0xFFFFFFu);
}

TEST_F(PresenterTest, CompositeLayersInOrder) {
  open();
  resize(1280, 960);  // 320 x 200 composite: 4 x 4.8 output pixels per frame pixel
  graphics::Composite c;
  c.width = 320;
  c.height = 200;
  c.palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  c.background = 0x123456;
  c.base.assign(320 * 200, graphics::kTransparent);
  for (int x = 0; x < 40; ++x) c.base[static_cast<size_t>(10 * 320 + x)] = 4;  // row 10, red
  graphics::Image art;
  art.width = 2;
  art.height = 1;
  art.pixels = {0xFF00FF00, 0x00000000};  // green, transparent
  graphics::Image empty_art;
  // The 2 x 1 image is stretched to 20 x 10, so its green pixel covers columns 100 to 109 and its
  // transparent one columns 110 to 119.
  c.layers.push_back({&art, {0, 0, 2, 1}, {100, 100, 20, 10}});
  c.layers.push_back({&empty_art, {0, 0, 1, 1}, {0, 0, 320, 200}});  // skipped
  c.layers.push_back({nullptr, {0, 0, 1, 1}, {0, 0, 320, 200}});     // skipped
  c.overlay.assign(320 * 200, graphics::kTransparent);
  c.overlay[static_cast<size_t>(105 * 320 + 102)] = 14;  // over the art
  c.moved.assign(320 * 200, graphics::kTransparent);
  c.moved[static_cast<size_t>(0 * 320 + 0)] = 9;
  // Copies pixel (0, 0) of the moved picture to (300, 180). Index 9 must therefore appear there
  // and not at its own place.
  c.pieces.push_back({{0, 0, 1, 1}, {300, 180, 1, 1}});

  // Takes a point in frame pixels, where adding 0.5 aims at a pixel's centre: row 10.5 becomes
  // 10.5 * 4.8 = 50, inside the output rows 48 to 52 of row 10.
  const auto at = [](const Shot& s, float fx, float fy) {
    return s.at(static_cast<int>(fx * 4), static_cast<int>(fy * 4.8f));
  };
  auto shot = capture([&] { presenter_->present(c); });
  EXPECT_EQ(at(*shot, 20.5f, 10.5f), 0xAA0000u);   // base
  EXPECT_EQ(at(*shot, 50.5f, 50.5f), 0x000000u);   // base transparent over black
  EXPECT_EQ(at(*shot, 105.5f, 104.5f), 0x00FF00u); // art layer
  EXPECT_EQ(at(*shot, 115.5f, 104.5f), 0x000000u); // art transparent half
  EXPECT_EQ(at(*shot, 102.5f, 105.5f), 0xFFFF55u); // overlay over the art
  EXPECT_EQ(at(*shot, 300.5f, 180.5f), 0x5555FFu); // moved piece
  EXPECT_EQ(at(*shot, 0.5f, 0.5f), 0x000000u);     // moved itself is not drawn

  // Has no base picture. In that case the background colour shows, whereas the composite above has
  // a base and shows black where it is transparent, despite its background of 0x123456.
  graphics::Composite bare;
  bare.width = 320;
  bare.height = 200;
  bare.layers.push_back({&art, {0, 0, 1, 1}, {0, 0, 10, 10}});
  bare.pieces = c.pieces;  // no moved picture: no pieces
  shot = capture([&] { presenter_->present(bare); });
  EXPECT_EQ(at(*shot, 50.5f, 50.5f), 0x000000u);  // background FF000000 draws black
  EXPECT_EQ(at(*shot, 5.5f, 5.5f), 0x00FF00u);
  bare.background = 0x123456;
  shot = capture([&] { presenter_->present(bare); });
  EXPECT_EQ(at(*shot, 50.5f, 50.5f), 0x123456u);
  // Three presents of two composites have used the same image, and the skipped layers have added
  // no texture.
  EXPECT_EQ(presenter_->art.size(), 1u);  // one texture per image
}

TEST_F(PresenterTest, EditorPictureWithGridAndBoxes) {
  open();
  resize(800, 600);
  std::vector<uint32_t> pixels(64 * 32, 0x404040);
  presenter_->set_picture(pixels, 64, 32);
  std::vector<uint32_t> patch(64 * 32, 0xFF8000);
  // The patch is orange all over but only 8 x 4 pixels are taken over. At 10 window pixels each
  // they cover (100, 100) to (179, 139).
  presenter_->update_picture(patch, 0, 0, 8, 4);
  Presenter::PictureMarks marks;
  marks.grid = 3;  // too fine: no grid
  marks.grid_colour = 0xFFFFFF;
  // Boxes are given in window pixels, not picture pixels. This one covers columns 400 to 449 and
  // rows 300 to 339, which is where its outline is looked for.
  marks.boxes.push_back({{400, 300, 50, 40}, 0x00FFFF, 0});
  auto shot = capture([&] { presenter_->present_picture({0, 0, 64, 32}, {100, 100, 640, 320}, 0x101010, marks); });
  EXPECT_EQ(shot->at(50, 50), 0x101010u);
  EXPECT_EQ(shot->at(105, 105), 0xFF8000u);
  // This point is 105 = 35 * 3 pixels from the picture's corner, so a grid of 3 would have drawn a
  // white line through it.
  EXPECT_EQ(shot->at(205, 205), 0x404040u);
  EXPECT_EQ(shot->at(400, 320), 0x00FFFFu);  // a 1-pixel outline
  EXPECT_EQ(shot->at(401, 320), 0x404040u);
  EXPECT_EQ(shot->at(449, 320), 0x00FFFFu);
  EXPECT_EQ(shot->at(420, 339), 0x00FFFFu);
  int fx = 0;
  int fy = 0;
  ASSERT_TRUE(presenter_->window_to_frame(739, 419, fx, fy));
  EXPECT_EQ(fx, 63);
  EXPECT_EQ(fy, 31);

  // Grid lines are spaced in window pixels from the picture's corner, so the first inner ones lie
  // at 100 + 40 = 140.
  marks.grid = 40;
  marks.boxes.clear();
  shot = capture([&] { presenter_->present_picture({0, 0, 64, 32}, {100, 100, 640, 320}, 0x101010, marks); });
  EXPECT_EQ(shot->at(140, 250), 0xFFFFFFu);  // vertical line at x = 140
  EXPECT_EQ(shot->at(150, 140), 0xFFFFFFu);  // horizontal line at y = 140
  EXPECT_EQ(shot->at(150, 150), 0x404040u);
  EXPECT_EQ(shot->at(60, 140), 0x101010u);   // not outside the picture
}

TEST_F(PresenterTest, ScreenshotFailureIsAWarningAndDropped) {
  open();
  resize(640, 480);
  const testing::LogCapture log;
  // The folder does not exist, so writing the file must fail.
  presenter_->screenshot = (dir_ / "missing/x.bmp").string();
  presenter_->present(stripes(320, 200));
  EXPECT_EQ(log.count("WARN: Screenshot "), 1u);
  EXPECT_TRUE(presenter_->screenshot.empty());
  // The request was cleared by the failed attempt, so a second present neither tries nor warns
  // again.
  presenter_->present(stripes(320, 200));
  EXPECT_EQ(log.count("WARN: Screenshot "), 1u);
}

TEST_F(PresenterTest, WindowState) {
  open();
  EXPECT_EQ(std::string(SDL_GetWindowTitle(presenter_->window.get())), "ZOLTA! 2026");
  EXPECT_TRUE(SDL_GetWindowFlags(presenter_->window.get()) & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(presenter_->fullscreen());
  int fx = 0;
  int fy = 0;
  EXPECT_FALSE(presenter_->window_to_frame(10, 10, fx, fy));  // nothing presented yet
  presenter_->show_system_cursor(false);
  EXPECT_FALSE(presenter_->cursor_shown);
  presenter_->show_system_cursor(true);
  EXPECT_TRUE(presenter_->cursor_shown);
  presenter_->toggle_fullscreen();
  // SDL brings its window flags up to date while it handles events, so pending ones are pumped
  // before the state is read.
  SDL_PumpEvents();
  EXPECT_TRUE(presenter_->fullscreen());
  presenter_->set_fullscreen(false);
  SDL_PumpEvents();
  EXPECT_FALSE(presenter_->fullscreen());
}

}  // namespace
}  // namespace zolta
