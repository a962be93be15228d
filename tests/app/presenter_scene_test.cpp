/*
 * Presents small triangle scenes in a window, captures the output and compares single colours with
 * the expected ones. Rectangles go into a scene through rect() and vertex(), race() presents it
 * between a black back picture and a front picture, and at() turns a frame position into an output
 * pixel. Many tests overlap a near red rectangle with a farther green one that comes later in the
 * list: red in the overlap means depth decided, green means list order did. A test has to call
 * open() before it presents or samples.
 */
#include <gtest/gtest.h>

#include "platform/presenter.h"
#include "platform/presenter_gpu.h"
#include "support/window_support.h"

namespace zolta {
namespace {

using testing::Shot;

// Colours are 0xRRGGBB, the form in which captured pixels are compared.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kYellow = 0xFFFF00;

// Splits each 0xRRGGBB colour into floats from 0 to 1, so 0x00FF00 gives 0, 1, 0, with alpha fixed
// at 1. A larger depth is nearer. rgb2 is the second colour of the dither pattern.
SceneVertex vertex(float x, float y, uint32_t rgb, float depth, bool dither = false, uint32_t rgb2 = 0) {
  const auto c = [](uint32_t v, int shift) { return static_cast<float>((v >> shift) & 0xFF) / 255.0f; };
  return SceneVertex{{x, y}, {c(rgb, 16), c(rgb, 8), c(rgb, 0), 1}, depth, {c(rgb2, 16), c(rgb2, 8), c(rgb2, 0), 1},
                     dither ? 1.0f : 0.0f};
}

// An axis-aligned rectangle as two triangles.
void rect(Scene& s, float x0, float y0, float x1, float y1, uint32_t rgb, float depth, bool dither = false,
          uint32_t rgb2 = 0) {
  // Taken before the corners are added, so the indices point at this rectangle's own vertices. A
  // second rectangle in a scene starts at 4 and adds 4, 5, 6, 4, 6, 7.
  const auto base = static_cast<int32_t>(s.vertices.size());
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    s.vertices.push_back(vertex(x, y, rgb, depth, dither, rgb2));
  }
  for (int32_t i : {0, 1, 2, 0, 2, 3}) s.indices.push_back(base + i);
}

// Opens the clip to the whole 320 x 200 frame; a default scene stops at row 120 and would cut off
// the lower rectangles.
Scene full_clip() {
  Scene s;
  s.clip = {0, 0, 320, 200};
  return s;
}

// A frame of one palette index throughout. With kTransparent it serves as a front picture that
// hides nothing.
Framebuffer solid(int index, int w = 320, int h = 200) {
  Framebuffer f;
  f.width = w;
  f.height = h;
  f.palette = kEgaPalette;
  f.pixels.assign(static_cast<size_t>(w * h), static_cast<uint8_t>(index));
  return f;
}

class SceneTest : public testing::WindowTest {
 protected:
  // A race frame: the back picture, the scenes, a see-through front picture.
  std::unique_ptr<Shot> race(const Scene& scene, const Scene* mirror = nullptr, const Scene* markers = nullptr,
                             const Framebuffer* front = nullptr) {
    // Index 0 shows as black, so a sample of 0 means that no scene, mirror, marker or front pixel
    // covered that place.
    const Framebuffer back = solid(0);
    const Framebuffer clear_front = solid(graphics::kTransparent);
    return capture([&] { presenter_->present(back, scene, front ? *front : clear_front, mirror, markers); });
  }
  // The colour shown at the middle of frame pixel (fx, fy) of a 320 x 200 frame.
  uint32_t at(const Shot& shot, float fx, float fy) const {
    // Scales through the fitted box, so the same frame position works at any window size. The
    // added half aims at the pixel's middle, away from its edges: at 1280 x 960, frame pixel (75,
    // 75) is read at output (302, 362).
    const SDL_FRect box = presenter_->fit();
    return shot.at(static_cast<int>(box.x + (fx + 0.5f) * box.w / 320), static_cast<int>(box.y + (fy + 0.5f) * box.h / 200));
  }
};

// The rectangles overlap from 50 to 100, and (75, 75) lies there. With the depth pass red wins by
// 1.0 against 0.5 although green is drawn later; depth_frames counts only frames that went through
// that pass.
TEST_F(SceneTest, NearerTriangleCoversALaterFartherOne) {
  open();
  resize(1280, 960);
  ASSERT_TRUE(presenter_->depth_pass_available());
  Scene scene = full_clip();
  rect(scene, 10, 10, 100, 100, kRed, 1.0f);    // near, first
  rect(scene, 50, 50, 150, 150, kGreen, 0.5f);  // farther, later
  auto shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kRed);
  EXPECT_EQ(at(*shot, 125, 125), kGreen);
  EXPECT_EQ(at(*shot, 200, 20), 0u);
  EXPECT_EQ(presenter_->depth_frames, 1u);

  presenter_->depth_buffer = false;  // the 2D path: list order
  shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kGreen);
  EXPECT_EQ(at(*shot, 20, 20), kRed);
  EXPECT_EQ(presenter_->depth_frames, 1u);
}

// The software renderer has no depth pass, so the overlap shows the later green without any
// setting being changed.
TEST_F(SceneTest, WithoutGlTheTrianglesKeepTheirOrder) {
  open("software");
  resize(1280, 960);
  EXPECT_FALSE(presenter_->depth_pass_available());
  Scene scene = full_clip();
  rect(scene, 10, 10, 100, 100, kRed, 1.0f);
  rect(scene, 50, 50, 150, 150, kGreen, 0.5f);
  const auto shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kGreen);
  EXPECT_EQ(at(*shot, 20, 20), kRed);
}

// At equal depth the later triangle must still replace the earlier one, as it would in list order.
// Both rectangles reach down to row 150, so black at row 120 can only come from the clip, whose
// bottom edge is exclusive.
TEST_F(SceneTest, EqualDepthsLaterWinsAndTheClipHolds) {
  open();
  resize(1280, 960);
  Scene scene;  // the default clip: 320 x 120
  rect(scene, 10, 10, 100, 150, kRed, 0.8f);
  rect(scene, 50, 50, 150, 150, kGreen, 0.8f);
  const auto shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kGreen);
  EXPECT_EQ(at(*shot, 20, 20), kRed);
  EXPECT_EQ(at(*shot, 20, 119), kRed);
  EXPECT_EQ(at(*shot, 20, 120), 0u);  // below the clip rectangle
  EXPECT_EQ(at(*shot, 75, 130), 0u);
}

// The pattern depends on the frame pixel, not the output pixel: an even fx + fy shows the first
// colour, an odd one the second. At 1000 x 750 a frame pixel is 3.125 x 3.75 output pixels, so
// this size also checks the pattern at a fractional scale.
TEST_F(SceneTest, DitherCheckerboardFollowsFramePixels) {
  open();
  Scene scene = full_clip();
  rect(scene, -40, -30, 400, 260, kRed, 1.0f, true, kBlue);  // beyond the picture on every side
  rect(scene, 0, 100, 320, 200, kYellow, 1.5f);  // a solid shade: never dithered
  for (bool depth : {false, true}) {
    for (const auto& [w, h] : {std::pair{1000, 750}, {1280, 960}}) {
      resize(w, h);
      presenter_->depth_buffer = depth;
      presenter_->dither = true;
      auto shot = race(scene);
      int wrong = 0;
      // Both steps are odd, so the samples fall on even and odd sums alike.
      for (int fy = 0; fy < 100; fy += 3) {
        for (int fx = 0; fx < 320; fx += 5) {
          wrong += at(*shot, static_cast<float>(fx), static_cast<float>(fy)) != (((fx + fy) & 1) ? kBlue : kRed);
        }
      }
      EXPECT_EQ(wrong, 0) << (depth ? "depth pass " : "2D path ") << w << "x" << h;
      // Neighbours with sums 161 and 162: a dithered surface would show two different colours
      // here.
      EXPECT_EQ(at(*shot, 11, 150), kYellow);
      EXPECT_EQ(at(*shot, 12, 150), kYellow);

      // With dithering off the first colour fills everything, including (11, 10), whose odd sum
      // would otherwise show blue.
      presenter_->dither = false;
      shot = race(scene);
      EXPECT_EQ(at(*shot, 10, 10), kRed);
      EXPECT_EQ(at(*shot, 11, 10), kRed);
    }
  }
}

// The scene's depth of 1.9 is greater than any in the mirror, so the mirror would vanish if both
// shared one set of depths.
TEST_F(SceneTest, MirrorIsDepthTestedApartWithinItsClip) {
  open();
  resize(1280, 960);
  Scene scene = full_clip();
  rect(scene, 0, 0, 320, 200, kGreen, 1.9f);  // very near, everywhere
  Scene mirror;
  mirror.clip = {100, 20, 220, 60};
  // The first vertex carries the background colour and no index refers to it, since rect() starts
  // counting at 1 after it. It has to be added before the rectangles.
  mirror.vertices.push_back(vertex(0, 0, kCyan, 0));  // the mirror's background colour
  rect(mirror, 90, 30, 150, 50, kRed, 0.2f);          // far, but only against the mirror
  rect(mirror, 140, 10, 160, 70, kBlue, 0.1f);        // farther than the red: behind it
  for (bool depth : {true, false}) {
    presenter_->depth_buffer = depth;
    const auto shot = race(scene, &mirror);
    const char* path = depth ? "depth pass" : "2D path";
    EXPECT_EQ(at(*shot, 120, 40), kRed) << path;
    EXPECT_EQ(at(*shot, 200, 40), kCyan) << path;
    EXPECT_EQ(at(*shot, 95, 40), kGreen) << path;   // left of the clip
    EXPECT_EQ(at(*shot, 150, 15), kGreen) << path;  // above it
    EXPECT_EQ(at(*shot, 155, 55), kBlue) << path;
    // Both mirror rectangles cover this point: depth picks red, 0.2 against 0.1, and list order
    // picks the later blue.
    EXPECT_EQ(at(*shot, 145, 40), depth ? kRed : kBlue) << path;
  }
}

// Each sample sits where a layer meets the ones below it. The scene stops at column 200, which
// leaves the back picture visible at (250, 100).
TEST_F(SceneTest, LayerOrderOfARaceFrame) {
  open();
  resize(1280, 960);
  Scene scene = full_clip();
  rect(scene, 0, 0, 200, 200, kGreen, 0.5f);
  Scene mirror;
  mirror.clip = {250, 0, 320, 40};
  mirror.vertices.push_back(vertex(0, 0, kCyan, 0));
  Framebuffer front = solid(graphics::kTransparent);
  for (int x = 0; x < 320; ++x) front.pixels[static_cast<size_t>(150 * 320 + x)] = 14;  // a yellow row
  front.pixels[static_cast<size_t>(20 * 320 + 260)] = 0;  // an opaque black pixel over the mirror
  Scene markers = full_clip();
  // Its depth of 0 would lose to the scene's 0.5 in a shared depth test, so red at (105, 150)
  // shows that markers are drawn as a layer of their own.
  rect(markers, 100, 140, 110, 160, kRed, 0.0f);  // flat, over everything
  Canvas overlay;
  overlay.reset(64, 48, 1, 0xFF00FF);
  overlay.fill_rect(0, 0, 4, 4, 0xFFFFFF);
  presenter_->show_overlay(overlay, false);

  const auto shot = race(scene, &mirror, &markers, &front);
  EXPECT_EQ(at(*shot, 50, 50), kGreen);       // scene over the back picture
  EXPECT_EQ(at(*shot, 250, 150), 0xFFFF55u);  // front picture over the back
  EXPECT_EQ(at(*shot, 50, 150), 0xFFFF55u);   // and over the scene
  EXPECT_EQ(at(*shot, 270, 20), kCyan);       // the mirror's background
  EXPECT_EQ(at(*shot, 260, 20), 0u);          // front picture over the mirror
  EXPECT_EQ(at(*shot, 105, 150), kRed);       // markers over the front picture
  EXPECT_EQ(at(*shot, 250, 100), 0u);         // the back picture
  // The 64 x 48 overlay is centred in the 1280 x 960 output and starts at (608, 456); this reads
  // one pixel inside its white 4 x 4 corner.
  EXPECT_EQ(shot->at(640 - 32 + 1, 480 - 24 + 1), 0xFFFFFFu);  // the overlay over everything

  // The composite takes the front picture's place.
  presenter_->overlay_shown = false;
  graphics::Composite art;
  art.width = 320;
  art.height = 200;
  art.palette[5] = 0xAA00AA;
  art.base.assign(320 * 200, graphics::kTransparent);
  // The only opaque pixel of the composite, so (50, 50) shows the art and (60, 50) still shows the
  // scene.
  art.base[static_cast<size_t>(50 * 320 + 50)] = 5;
  const Framebuffer back = solid(0);
  const auto composed = capture([&] { presenter_->present(back, scene, art, &mirror, &markers); });
  EXPECT_EQ(at(*composed, 50, 50), 0xAA00AAu);
  EXPECT_EQ(at(*composed, 60, 50), kGreen);
  EXPECT_EQ(at(*composed, 105, 150), kRed);
  EXPECT_EQ(at(*composed, 270, 20), kCyan);
}

// One failed pass turns depth off for the presenter's whole life. The frame in which it fails is
// still drawn complete, in list order.
TEST_F(SceneTest, FailedPassFallsBackForGood) {
  open();
  resize(1280, 960);
  Scene scene = full_clip();
  rect(scene, 10, 10, 100, 100, kRed, 1.0f);
  rect(scene, 50, 50, 150, 150, kGreen, 0.5f);
  const testing::LogCapture log;
  presenter_->fail_next_depth_pass();
  auto shot = race(scene);
  EXPECT_EQ(log.count("WARN: Depth buffer dropped: "), 1u);
  EXPECT_FALSE(presenter_->depth_pass_available());
  EXPECT_EQ(at(*shot, 75, 75), kGreen);  // that frame already in list order
  shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kGreen);
  // Still one after the second frame: the pass is not tried again, so the warning does not repeat
  // with every frame.
  EXPECT_EQ(log.count("Depth buffer dropped"), 1u);
  EXPECT_EQ(presenter_->depth_frames, 0u);
}

TEST_F(SceneTest, OldOpenGlMeansNoDepthBuffer) {
  ::setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
  // Has to exist before open(), because both expected messages are logged while the window and
  // renderer are set up.
  const testing::LogCapture log;
  // Mesa reads the override when the context is created, so it is set around this call only and
  // cleared before it can reach later tests.
  open();
  ::unsetenv("MESA_GL_VERSION_OVERRIDE");
  EXPECT_EQ(log.count("WARN: No depth buffer: "), 1u);
  EXPECT_EQ(log.count("INFO: Renderer: "), 1u);
  EXPECT_FALSE(presenter_->depth_pass_available());
  resize(1280, 960);
  Scene scene = full_clip();
  rect(scene, 10, 10, 100, 100, kRed, 1.0f);
  rect(scene, 50, 50, 150, 150, kGreen, 0.5f);
  const auto shot = race(scene);
  EXPECT_EQ(at(*shot, 75, 75), kGreen);
}

// With frame_resolution the scene is drawn into a 320 x 200 target and then enlarged, so its edges
// step in whole frame pixels whatever the window size.
TEST_F(SceneTest, FrameResolutionDrawsTheSceneInFramePixels) {
  open();
  resize(1280, 960);
  presenter_->frame_resolution = true;
  Scene scene = full_clip();
  // A single triangle and not rect(), because only a slanted edge shows whether the drawing
  // happened in frame pixels or output pixels.
  scene.vertices = {vertex(0, 0, kRed, 1), vertex(320, 0, kRed, 1), vertex(0, 200, kRed, 1)};
  scene.indices = {0, 1, 2};
  const auto shot = race(scene);
  EXPECT_EQ(presenter_->gpu->target_width, 320);
  EXPECT_EQ(presenter_->gpu->target_height, 200);
  EXPECT_EQ(presenter_->depth_frames, 1u);
  float sx = 0;
  float sy = 0;
  presenter_->frame_scale(320, 200, sx, sy);
  EXPECT_EQ(sx, 1.0f);
  // Along the diagonal every frame pixel is one solid block of 4 x 4.8 output pixels.
  int mixed = 0;
  // Follows the slanted edge from bottom left to top right: column 0 gives row 199, column 160
  // gives row 99. Each block is 4 columns wide and at least 4 rows tall, so the compared pixels
  // stay within one block.
  for (int fx = 0; fx < 320; fx += 4) {
    const int fy = 200 - fx * 200 / 320 - 1;
    const uint32_t first = shot->at(fx * 4, static_cast<int>(fy * 4.8f + 0.5f));
    for (int dy = 1; dy < 4; ++dy) {
      for (int dx = 0; dx < 4; ++dx) mixed += shot->at(fx * 4 + dx, static_cast<int>(fy * 4.8f + 0.5f) + dy) != first;
    }
  }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(at(*shot, 10, 10), kRed);
  EXPECT_EQ(at(*shot, 300, 190), 0u);
}

// A vertex takes 48 bytes, so 125,000 need 6,000,000: too many for 4 MiB, hence 8 MiB. The 750,000
// bytes of indices pass 512 KiB and take 1 MiB. The small scene afterwards must not shrink the
// buffer.
TEST_F(SceneTest, BuffersGrowByDoublingAndStay) {
  open();
  resize(640, 480);
  Scene big = full_clip();
  while (big.vertices.size() < 125'000) rect(big, 0, 0, 1, 1, kRed, 1.0f);  // 6 MB of vertices
  race(big);
  EXPECT_EQ(presenter_->gpu->vertex_capacity, 8u << 20);
  EXPECT_EQ(presenter_->gpu->index_capacity, 1u << 20);  // 187,500 indices: 750,000 bytes
  Scene small = full_clip();
  rect(small, 0, 0, 10, 10, kRed, 1.0f);
  const auto shot = race(small);
  EXPECT_EQ(presenter_->gpu->vertex_capacity, 8u << 20);
  EXPECT_EQ(at(*shot, 5, 5), kRed);
}

// Here scene coordinates are output pixels, so samples are read from the shot directly and not
// through at(). The default driver settles the overlap at (250, 175) by depth, the software one by
// list order.
TEST_F(SceneTest, ViewOverTheWholeOutput) {
  for (const char* driver : {static_cast<const char*>(nullptr), "software"}) {
    open(driver);
    resize(800, 600);
    Scene scene;
    scene.clip = {0, 0, 800, 600};
    rect(scene, 100, 100, 300, 200, kRed, 1.0f);
    rect(scene, 200, 150, 400, 300, kGreen, 0.5f);
    // The colour passed along fills whatever the scene leaves uncovered, as at (50, 50).
    const auto shot = capture([&] { presenter_->present_view(scene, kBlue); });
    EXPECT_EQ(shot->at(50, 50), kBlue);
    EXPECT_EQ(shot->at(150, 150), kRed);
    EXPECT_EQ(shot->at(250, 175), driver == nullptr ? kRed : kGreen);
    EXPECT_EQ(shot->at(350, 250), kGreen);
    EXPECT_EQ(presenter_->last_size[0], 0);
    // Drops this presenter before the next round opens one with the other driver.
    presenter_.reset();
  }
}

}  // namespace
}  // namespace zolta
