// zolta2026 on a fake game whose car drives over a crest at speed 300 and heading 30
// degrees, drawing its side view and its track: improved driving flies over the crest,
// lane centering follows the true 30-degree line, and every race skips the retrace waits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "support/window_support.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDriveGame = fs::path(ZOLTA_FIXTURE_DIR) / "DRIVE_GAME.EXE";
constexpr uint32_t kCar = 0xFFFF55;    // colour 14
constexpr uint32_t kTrack = 0xFFFFFF;  // colour 15

class ProgramDrivingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  // What the fake game saved when Q ended it (drive_game.asm).
  struct Result {
    int frames = 0;
    long polls = 0;
    double x = 0;
    double y = 0;
    int air_max = 0;
  };

  // Runs a race with the given options: a shot at 4.5 s (in the flight) and one at
  // 8.5 s, Q at 9 s.
  ProgramResult race(const std::vector<std::string>& extra, Result& result) {
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", "--shot", "4.5", "--shot", "8.5",
                                     "--key", "9:10", "--quit-after", "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramResult run = run_program(folder, args, Video::x11);
    const std::vector<uint8_t> saved = read_bytes(folder.save_folder() / "RESULT.SAV");
    if (saved.size() == 18) {
      auto w = [&](size_t at) { return static_cast<int>(static_cast<int16_t>(saved[at] | saved[at + 1] << 8)); };
      result.frames = static_cast<uint16_t>(w(0));
      result.polls = static_cast<uint16_t>(w(2)) | static_cast<long>(static_cast<uint16_t>(w(4))) << 16;
      result.x = w(8) * 32768.0 + static_cast<uint16_t>(w(6));
      result.y = w(12) * 32768.0 + static_cast<uint16_t>(w(10));
      result.air_max = w(16);
    }
    return run;
  }

  ProgramFolder folder{kDriveGame};
};

// The colour of game pixel (x, y) of the 320x200 picture, in the 4:3 box centred in the shot.
uint32_t pixel(const Shot& shot, int x, int y) { return shot.picture_at(x + 0.5, y + 0.5); }

// The fake game's crest, and the highest ground row of the side view within a column.
int ground(int x) {
  if (x < 400 || x >= 1000) return 0;
  return x < 800 ? (x - 400) / 4 : (1000 - x) / 2;
}
int ground_row(int column) {
  int row = 99;
  for (int x = column * 8; x < column * 8 + 8; ++x) row = std::min(row, 90 - ground(x) / 2);
  return row;
}

// How far the car was seen above the ground in the side view, in rows.
int most_rows_above_ground(const Shot& shot) {
  int most = 0;
  for (int column = 0; column < 320; ++column) {
    for (int row = 0; row < 100; ++row) {
      if (pixel(shot, column, row) == kCar) most = std::max(most, ground_row(column) - row);
    }
  }
  return most;
}

// The rows of the track from above in a column.
std::vector<int> track_rows(const Shot& shot, int column) {
  std::vector<int> rows;
  for (int row = 100; row < 200; ++row) {
    if (pixel(shot, column, row) == kTrack) rows.push_back(row);
  }
  return rows;
}

// The row of the track at a column for a line of slope dy/dx from the start.
double line_row(int column, double slope) { return 199 - (column * 8 + 4) * slope / 16; }

const double kTan30 = std::tan(std::numbers::pi / 6);

void expect_track_on(const Shot& shot, double slope) {
  for (int column : {120, 160, 200}) {
    const std::vector<int> rows = track_rows(shot, column);
    ASSERT_FALSE(rows.empty()) << column;
    for (int row : rows) EXPECT_NEAR(row, line_row(column, slope), 1.5) << column;
  }
}


TEST_F(ProgramDrivingTest, OriginalDrivingStaysOnTheGroundOnTheRoundedTrack) {
  Result result;
  const ProgramResult run = race({}, result);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("Driving:"), std::string::npos) << run.err;  // no aids made
  const Shot flight((folder.work / "shot_4.5.bmp").string());
  const Shot later((folder.work / "shot_8.5.bmp").string());
  ASSERT_TRUE(flight.ok() && later.ok()) << run.err;
  EXPECT_EQ(most_rows_above_ground(flight), 0);
  expect_track_on(later, 0.5);  // the game's cut steps: 4 across, 2 up
  EXPECT_EQ(result.air_max, 0);
  EXPECT_EQ(result.y * 2, result.x);
  // Every race skips the retrace waits: a poll or two per frame instead of thousands.
  EXPECT_GT(result.frames, 400);
  EXPECT_LE(result.polls, result.frames * 3L);
}

TEST_F(ProgramDrivingTest, ImprovedDrivingFliesOverTheCrest) {
  Result result;
  const ProgramResult run = race({"--driving", "improved"}, result);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Driving: improved physics; lane centering off"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("improved driving"), std::string::npos) << run.err;  // not "not in this build"
  EXPECT_EQ(run.err.find("smooth freeway traffic"), std::string::npos) << run.err;
  const Shot flight((folder.work / "shot_4.5.bmp").string());
  ASSERT_TRUE(flight.ok()) << run.err;
  EXPECT_GT(most_rows_above_ground(flight), 10);
  EXPECT_GT(result.air_max, 20);
  EXPECT_LE(result.polls, result.frames * 3L);
}

TEST_F(ProgramDrivingTest, LaneCenteringFollowsTheTrueLine) {
  Result result;
  const ProgramResult run = race({"--lane-centering", "on"}, result);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Driving: original physics; lane centering on"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("lane centering\n"), std::string::npos) << run.err;
  const Shot flight((folder.work / "shot_4.5.bmp").string());
  const Shot later((folder.work / "shot_8.5.bmp").string());
  ASSERT_TRUE(flight.ok() && later.ok()) << run.err;
  EXPECT_EQ(most_rows_above_ground(flight), 0);
  expect_track_on(later, kTan30);
  EXPECT_NEAR(result.y / result.x, kTan30, 0.005);
}

}  // namespace
}  // namespace zolta::testing
