// Snapshots of the live game, replays on the scratch machine, the self-check and the
// layers taken from a replay, on the smooth fake game.
#include <gtest/gtest.h>

#include "smooth_rig.h"

namespace zolta::game {
namespace {

using namespace testing;
using zolta::testing::GameMachine;

TEST(SmoothAddresses, SegmentOffsetsAndLinearAddressesAgree) {
  for (const smooth::CodePoint& point : smooth::kCodePoints) {
    EXPECT_EQ(point.linear, smooth::kCodeBase + point.offset) << std::hex << point.offset;
  }
  EXPECT_EQ(smooth::kCodeBase, static_cast<uint32_t>(smooth::kCodeSegment) * 16);
}

TEST(SmoothReplay, NothingBeforeTheFirstSnapshot) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  host::Ega::Frame out;
  EXPECT_FALSE(renderer.render(game.machine->emulated_ns(), out));
  EXPECT_EQ(renderer.self_check(), -1);
  EXPECT_EQ(out.width, 0);
  EXPECT_EQ(renderer.game_frames(), 0u);
}

TEST(SmoothReplay, ReplaysTheGamesPictureAndLeavesTheSnapshotAsItWas) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  run_frames(game, renderer, 3);
  ASSERT_GE(renderer.game_frames(), 3u);
  const uint16_t skipped = data_word(game.machine->memory.data, kSkippedCalls);

  EXPECT_EQ(renderer.self_check(), 0);
  host::Ega::Frame out;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(renderer.replay(i / 100.0, out));
  EXPECT_TRUE(renderer.scratch_memory().data == renderer.latest().memory);
  // The replays ran neither skipped routine on the live game, nor changed it.
  EXPECT_EQ(data_word(game.machine->memory.data, kSkippedCalls), skipped);
  EXPECT_EQ(renderer.display_frames(), 101u);
  EXPECT_FALSE(renderer.disabled());
}

TEST(SmoothReplay, InBetweenPictureHalfWayBetweenTwoGameFrames) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  run_frames(game, renderer, 3);
  const SmoothRenderer::Snapshot& prev = renderer.previous();
  const SmoothRenderer::Snapshot& last = renderer.latest();
  ASSERT_EQ(last.sequence, prev.sequence + 1);
  const uint16_t x_prev = data_word(prev.memory, smooth::kCars[0]);
  const uint16_t x_last = data_word(last.memory, smooth::kCars[0]);
  ASSERT_EQ(x_last - x_prev, 1280);

  host::Ega::Frame out;
  ASSERT_TRUE(renderer.render(last.time_ns + (last.time_ns - prev.time_ns) / 2, out));
  EXPECT_EQ(car_column(out), (x_prev + 640) / 256 * 8);
  ASSERT_TRUE(renderer.render(last.time_ns, out));
  EXPECT_EQ(car_column(out), x_prev / 256 * 8);
  // Past 250 ms the snapshot is too old: the race loop shows the live picture.
  EXPECT_FALSE(renderer.render(last.time_ns + 250'000'001, out));

  renderer.blend = false;
  ASSERT_TRUE(renderer.render(last.time_ns + 1000, out));
  EXPECT_EQ(car_column(out), x_last / 256 * 8);
}

TEST(SmoothReplay, RunawayDrawingTurnsSmoothingOffForGood) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  run_frames(game, renderer, 2);
  poke_data(*game.machine, kRunaway, 1);  // only a replay, which skips the routine that stops it, loops
  run_frames(game, renderer, 1);
  host::Ega::Frame out;
  EXPECT_FALSE(renderer.render(renderer.latest().time_ns, out));
  EXPECT_TRUE(renderer.disabled());
  EXPECT_NE(renderer.disabled_reason().find("20000000 cycles"), std::string::npos) << renderer.disabled_reason();
  const uint64_t replays = renderer.display_frames();
  EXPECT_FALSE(renderer.render(renderer.latest().time_ns, out));
  EXPECT_EQ(renderer.self_check(), -1);
  EXPECT_EQ(renderer.display_frames(), replays);
  // The failed replay was undone all the same.
  EXPECT_TRUE(renderer.scratch_memory().data == renderer.latest().memory);
}

TEST(SmoothReplay, PageWordOtherThanTheTwoPagesCapturesNoImage) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  run_frames(game, renderer, 2);
  const uint64_t sequence = renderer.pure_image(0).sequence;
  poke_linear(*game.machine, smooth::kPageWord.linear, 0xA400);
  run_frames(game, renderer, 2);
  EXPECT_EQ(renderer.pure_image(0).sequence, sequence);
  EXPECT_FALSE(renderer.pure_image(1).valid);
}

TEST(SmoothLayers, HorizonBandMemoryImageAndRefusals) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, true);
  run_frames(game, renderer, 2);
  SmoothRenderer::Layers layers;
  const uint64_t now = renderer.latest().time_ns;
  host::Ega::Frame frame;
  EXPECT_FALSE(renderer.render(now, frame));  // the classic picture is not made in layers mode
  EXPECT_EQ(renderer.self_check(), -1);

  ASSERT_TRUE(renderer.render_layers(now, layers));
  EXPECT_EQ(layers.rows, 0);  // no horizon copy on this page
  EXPECT_EQ(layers.back.width, 320);
  EXPECT_EQ(car_column(layers.back), data_word(renderer.previous().memory, smooth::kCars[0]) / 256 * 8);
  EXPECT_EQ(layers.front.pixels[50 * 320 + 10], 0xFF);   // the race window shows through
  EXPECT_NE(layers.front.pixels[150 * 320 + 10], 0xFF);  // the rest of the screen does not
  // The memory image is the replayed state at the memory-image point: the frame
  // counter is not yet counted up there.
  EXPECT_EQ(data_word(layers.memory, kFramesDrawn), data_word(renderer.latest().memory, kFramesDrawn));

  struct Case {
    uint16_t rows_word;
    int rows;
  };
  for (const Case c : {Case{5, 5}, Case{1, 1}, Case{0xFFFF, 1}}) {
    poke_data(*game.machine, kHorizonRows, c.rows_word);
    run_frames(game, renderer, 1);
    ASSERT_TRUE(renderer.render_layers(renderer.latest().time_ns, layers));
    EXPECT_EQ(layers.rows, c.rows) << c.rows_word;
    EXPECT_EQ(layers.src, 0x1234);
    EXPECT_EQ(layers.dst, 0x5678);
  }

  SmoothRenderer::Layers small;
  small.memory.assign(1000, 7);
  EXPECT_FALSE(renderer.render_layers(renderer.latest().time_ns, small));
  EXPECT_EQ(small.memory, std::vector<uint8_t>(1000, 7));
  EXPECT_EQ(small.back.width, 0);
}

// The race window's see-through pixels around the rear-view mirror, for each mirror
// view, with the mirror layer on and off.
TEST(SmoothLayers, MirrorMasks) {
  struct Case {
    uint16_t view_word;
    bool mirror_layer;
    int x, y;
    bool transparent;
  };
  const Case cases[] = {
      // No mirror layer: the game's own mirror stays, 8 pixels wider on each side.
      {0x0000, false, 95, 20, false},
      {0x0000, false, 120, 20, false},
      {0x0000, false, 120, 50, true},
      {0x0000, false, 186, 20, true},
      // View 0 with the mirror layer: its viewport and the rest see through, the frame stays.
      {0x0000, true, 120, 20, true},
      {0x0000, true, 95, 20, true},
      {0x0000, true, 186, 20, false},
      {0x0000, true, 250, 32, false},
      // View 1: the three frame pieces of its table stay.
      {0x0055, true, 16, 5, false},
      {0x0055, true, 23, 7, false},
      {0x0055, true, 24, 7, true},
      {0x0055, true, 60, 20, true},
      // View 2 uses its own viewport.
      {0x00FF, false, 60, 20, true},  // no mirror view: viewport of view 0
      {0xFFAB, false, 60, 20, false},
  };
  for (const Case& c : cases) {
    GameMachine game(smooth_game_exe());
    host::Machine& m = *game.machine;
    poke_data(m, smooth::kMirrorView, c.view_word);
    const auto viewport = [&](uint16_t at, int x0, int y0, int x1, int y1) {
      poke_data(m, at, static_cast<uint16_t>(x0));
      poke_data(m, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(y0));
      poke_data(m, static_cast<uint16_t>(at + 4), static_cast<uint16_t>(x1));
      poke_data(m, static_cast<uint16_t>(at + 6), static_cast<uint16_t>(y1));
    };
    viewport(smooth::kMirrorViewports[0], 100, 10, 150, 30);
    viewport(smooth::kMirrorViewports[1], 40, 10, 80, 30);
    viewport(smooth::kMirrorViewports[2], 50, 10, 90, 30);
    // View 1's frame piece 0: byte offset 5 x 40 + 2, 3 rows, 1 byte wide.
    poke_data(m, smooth::kMirrorFrameTables[0][0], 5 * 40 + 2);
    poke_data(m, smooth::kMirrorFrameTables[0][1], 3);
    m.memory.write8(smooth::kDataBase + smooth::kMirrorFrameTables[0][2], 1);
    SmoothRenderer renderer(m, true);
    renderer.mirror_layer = c.mirror_layer;
    run_frames(game, renderer, 2);
    SmoothRenderer::Layers layers;
    ASSERT_TRUE(renderer.render_layers(renderer.latest().time_ns, layers));
    const uint8_t pixel = layers.front.pixels[static_cast<size_t>(c.y * 320 + c.x)];
    EXPECT_EQ(pixel == 0xFF, c.transparent)
        << "view " << std::hex << c.view_word << " layer " << c.mirror_layer << std::dec << " at " << c.x << ","
        << c.y;
    EXPECT_EQ(layers.mirror, c.mirror_layer && renderer.mirror_image(0).valid);
  }
}

}  // namespace
}  // namespace zolta::game
