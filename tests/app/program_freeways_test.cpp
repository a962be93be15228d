// zolta2026 racing the city without freeways: the fake game builds its city, passes its
// game-start point, draws the 80 x 80 cell types and then two traffic cars (white cells)
// through the game's car drawing, one of them on a Golden Gate road in a cell where the
// no-freeway city hides it. Two copies linked as two players race the same city.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/window_support.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = fs::path(ZOLTA_FIXTURE_DIR) / "NOFREEWAY_GAME.EXE";

constexpr uint32_t kGrey = 0xAAAAAA;     // the original city's cells (types ending in 7)
constexpr uint32_t kWhite = 0xFFFFFF;    // a car
constexpr uint32_t kMagenta = 0xAA00AA;  // cell type 55h, the new bay road
constexpr uint32_t kYellow = 0xFFFF55;   // cell type 3Eh
constexpr uint32_t kBlue = 0x0000AA;     // cell type C1h
constexpr uint32_t kBlack = 0x000000;    // cell type 50h

class ProgramFreewaysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  ProgramResult race(const std::string& freeways) {
    return run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--freeways", freeways, "--shot", "1",
                                "--quit-after", "1.2"},
                       Video::x11);
  }

  // The colour of the cell at map coordinates (x, y): 4 pixels wide at column 4 y, 2 rows
  // high at row 2 (79 - x), in the 4:3 box of the shot.
  static uint32_t cell_colour(const Shot& shot, int x, int y) {
    double w = shot.width();
    double h = shot.height();
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    const double left = (shot.width() - w) / 2;
    const double top = (shot.height() - h) / 2;
    return shot.at(static_cast<int>(left + (4 * y + 2) / 320.0 * w),
                   static_cast<int>(top + (2 * (79 - x) + 1) / 200.0 * h));
  }

  ProgramFolder folder{kGame};
};

TEST_F(ProgramFreewaysTest, FreewaysOffJoinsTheCityAndHidesTheCar) {
  const ProgramResult run = race("off");
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Freeways: off (one connected city)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("no freeways"), std::string::npos) << run.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  EXPECT_EQ(cell_colour(shot, 38, 5), kMagenta);
  EXPECT_EQ(cell_colour(shot, 30, 2), kBlack);
  EXPECT_EQ(cell_colour(shot, 18, 15), kYellow);
  EXPECT_EQ(cell_colour(shot, 20, 41), kBlue);
  EXPECT_EQ(cell_colour(shot, 37, 5), kGrey);
  EXPECT_EQ(cell_colour(shot, 10, 5), kGrey);   // car 1, hidden
  EXPECT_EQ(cell_colour(shot, 12, 7), kWhite);  // car 2
}

TEST_F(ProgramFreewaysTest, FreewaysOnKeepsTheOriginal) {
  const ProgramResult run = race("on");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("Freeways"), std::string::npos) << run.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  EXPECT_EQ(cell_colour(shot, 38, 5), kGrey);
  EXPECT_EQ(cell_colour(shot, 30, 2), kGrey);
  EXPECT_EQ(cell_colour(shot, 10, 5), kWhite);
  EXPECT_EQ(cell_colour(shot, 12, 7), kWhite);
}

// --freeways off on the host of a two-player link alone: its set-up names freeways on,
// so both copies race the original city and say so.
TEST_F(ProgramFreewaysTest, TwoPlayersRaceTheSameCity) {
  ProgramFolder host_folder{kGame};
  const fs::path host_log = host_folder.dir / "host.txt";
  ChildProcess host(background_program(host_folder, {"--game", host_folder.game.string(), "--no-launcher",
                                                     "--freeways", "off", "--link-listen", "0", "--shot", "1",
                                                     "--quit-after", "60"}),
                    host_log.string());
  ASSERT_TRUE(host.started());
  const int port = wait_for_link_port(host, host_log);
  ASSERT_GT(port, 0) << read_text(host_log);
  const ProgramResult guest =
      run_program(folder,
                  {"--game", folder.game.string(), "--no-launcher", "--link-connect",
                   "127.0.0.1:" + std::to_string(port), "--shot", "1", "--quit-after", "3"},
                  Video::x11);
  wait_for([&] { return read_text(host_log).find("Two players: racing") != std::string::npos || !host.running(); },
           kHangBound_ms, std::chrono::milliseconds(100));
  host.stop();
  const std::string host_text = read_text(host_log);
  ASSERT_EQ(guest.exit_code, 0) << guest.err;
  EXPECT_NE(host_text.find("(zolta2p/1 course=1 improved=0)"), std::string::npos) << host_text;
  EXPECT_NE(host_text.find("Two players: racing Player"), std::string::npos) << host_text;
  EXPECT_NE(guest.err.find("Two players: the host's setup: course 1, original driving"), std::string::npos)
      << guest.err;
  struct Side {
    const char* name;
    const std::string& log;
    fs::path shot;
  };
  for (const Side& side : {Side{"host", host_text, host_folder.work / "shot_1.bmp"},
                           Side{"guest", guest.err, folder.work / "shot_1.bmp"}}) {
    SCOPED_TRACE(side.name);
    EXPECT_NE(side.log.find("Freeways: on (two-player races use them)"), std::string::npos) << side.log;
    EXPECT_EQ(side.log.find("Freeways: off"), std::string::npos) << side.log;
    const Shot shot(side.shot.string());
    ASSERT_TRUE(shot.ok()) << side.log;
    EXPECT_EQ(cell_colour(shot, 38, 5), kGrey);
    EXPECT_EQ(cell_colour(shot, 10, 5), kWhite);
  }
}

}  // namespace
}  // namespace zolta::testing
