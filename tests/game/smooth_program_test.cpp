// Smooth frames in zolta2026 itself: on the smooth fake game, whose car jumps 40
// pixels every game frame (a third of a second), screenshots between two game frames
// show the car in between with --fps smooth, and only at game positions without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_support.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

const std::filesystem::path kSmoothGame = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "SMOOTH_GAME.EXE";

// The car's left edge in row 50 of the 320x200 picture (4:3 box centred in the shot).
int car_left(const Shot& shot) {
  for (int x = 0; x < 320; ++x) {
    if (shot.picture_at(x + 0.5, 50.5) == 0xFF5555u) return x;
  }
  return -1;
}

struct SmoothRun {
  std::vector<int> car_columns;
  std::string log;
};

SmoothRun race(const char* fps) {
  EXPECT_TRUE(ensure_display());
  ProgramFolder folder(kSmoothGame);
  std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", "--fps", fps,
                                   "--draw-distance", "original", "--quit-after", "2.6"};
  std::vector<std::string> names;
  for (int k = 0; k < 20; ++k) {
    char at[16];
    std::snprintf(at, sizeof at, "%.2f", 1.5 + 0.05 * k);
    args.push_back("--shot");
    args.push_back(at);
    char name[32];
    std::snprintf(name, sizeof name, "shot_%g.bmp", 1.5 + 0.05 * k);
    names.push_back(name);
  }
  const ProgramResult run = run_program(folder, args, Video::x11);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  SmoothRun result;
  result.log = run.err;
  for (const std::string& name : names) {
    const Shot shot((folder.work / name).string());
    if (shot.ok()) result.car_columns.push_back(car_left(shot));
  }
  return result;
}

TEST(SmoothProgram, InBetweenPicturesOnlyWithSmoothFrames) {
  const SmoothRun smooth = race("smooth");
  ASSERT_GE(smooth.car_columns.size(), 3u) << smooth.log;
  int in_between = 0;
  for (const int x : smooth.car_columns) {
    EXPECT_GE(x, 0);
    in_between += x % 40 != 0 ? 1 : 0;
  }
  EXPECT_GE(in_between, 1) << smooth.log;
  EXPECT_NE(smooth.log.find("Frame rate: smooth (display refresh); draw distance: original"), std::string::npos)
      << smooth.log;
  EXPECT_NE(smooth.log.find("Smooth: "), std::string::npos) << smooth.log;
  EXPECT_NE(smooth.log.find(" ms per replay"), std::string::npos) << smooth.log;
  EXPECT_EQ(smooth.log.find("smooth frames"), std::string::npos) << smooth.log;  // not in the to-come warning

  const SmoothRun original = race("original");
  ASSERT_GE(original.car_columns.size(), 3u) << original.log;
  for (const int x : original.car_columns) EXPECT_EQ(x % 40, 0) << x;
  EXPECT_NE(original.log.find("Frame rate: original"), std::string::npos) << original.log;
  EXPECT_EQ(original.log.find("Smooth: "), std::string::npos) << original.log;
}

}  // namespace
}  // namespace zolta::testing
