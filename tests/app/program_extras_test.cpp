// The Enhanced view's extras in zolta2026: on the city race the horizon band that the
// race copies from its panoramas in EGA memory, under each skyline setting, and lane
// centering's markings; on the extras game the menu car.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_support.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

const std::filesystem::path kCityRace = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_RACE.EXE";
const std::filesystem::path kExtrasGame = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "EXTRAS_GAME.EXE";

// The race's panoramas repeat these eight EGA colours along every row.
constexpr uint32_t kPanoramaColours[8] = {0xAAAAAA, 0x00AAAA, 0xAA00AA, 0x0000AA,
                                          0xAA5500, 0x00AA00, 0xAA0000, 0x000000};

bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

TEST(ProgramExtras, BothSkylinesKeepAnUnknownPanoramasBandAsPainted) {
  ASSERT_TRUE(ensure_display());
  for (const char* skyline : {"hills", "painted"}) {
    ProgramFolder folder(kCityRace);
    const ProgramResult run = run_program(
        folder,
        {"--game", folder.game.string(), "--no-launcher", "--fps", "original", "--draw-distance", "maximum",
         "--skyline", skyline, "--poke", "0.5:0120:1", "--shot", "3", "--quit-after", "3.5"},
        Video::x11);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(has(run.err, std::string("draw distance: maximum, ") + skyline + " skyline")) << run.err;
    EXPECT_TRUE(has(run.err, "City extracted")) << run.err;
    const Shot shot((folder.work / "shot_3.bmp").string());
    ASSERT_TRUE(shot.ok());
    // The band's rows between the walls down the street.
    int painted = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 136; x < 184; ++x) painted += shot.picture_at(x + 0.5, y + 0.5) == kPanoramaColours[x % 8] ? 1 : 0;
    }
    EXPECT_EQ(painted, 480) << skyline << ": the band shows the painted panorama";
    EXPECT_EQ(shot.picture_at(160.5, 12.5), 0x0000AA) << "below the band the race window's own colour";
  }
}

TEST(ProgramExtras, LaneCenteringTakesTheCitysMarkingsWithOrWithoutTheView) {
  // The city race's city has no lane markings, but it is read: from the Enhanced view's
  // city, or from one extracted for lane centering alone.
  ASSERT_TRUE(ensure_display());
  for (const char* distance : {"maximum", "original"}) {
    ProgramFolder folder(kCityRace);
    const ProgramResult run = run_program(folder,
                                          {"--game", folder.game.string(), "--no-launcher", "--fps", "original",
                                           "--draw-distance", distance, "--lane-centering", "on", "--quit-after", "2"},
                                          Video::x11);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(has(run.err, "Lane centering: 0 lane markings")) << distance << run.err;
    EXPECT_FALSE(has(run.err, "No lane centering")) << distance << run.err;
  }
}

TEST(ProgramExtras, MenuCarDrawnAtTheDisplaysResolution) {
  // The extras game's menu shows its car from 0.5 s on: a quad facing the camera from
  // game x 173.6 to 250.4 and y 130.8 to 169.2, in colour 12 (the game draws nothing).
  ASSERT_TRUE(ensure_display());
  ProgramFolder folder(kExtrasGame);
  const ProgramResult run = run_program(
      folder,
      {"--game", folder.game.string(), "--no-launcher", "--fps", "original", "--draw-distance", "maximum", "--poke",
       "0.5:0100:8", "--shot", "2", "--quit-after", "2.5"},
      Video::x11);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Shot shot((folder.work / "shot_2.bmp").string());
  ASSERT_TRUE(shot.ok());
  ASSERT_EQ(shot.width() % 320, 0);
  const int scale = shot.width() / 320;
  ASSERT_GE(scale, 2) << "the test display shows the picture enlarged";
  constexpr uint32_t kLightRed = 0xFF5555;
  EXPECT_EQ(shot.picture_at(212.5, 150.5), kLightRed);
  EXPECT_NE(shot.picture_at(212.5, 128.5), kLightRed);
  // Its edges fall between the game's pixels: the row through the middle starts and
  // ends at the display's pixels nearest 173.6 and 250.4 game pixels.
  const int row = static_cast<int>(150.5 / 200 * shot.height());
  int first = -1;
  int last = -1;
  for (int x = 0; x < shot.width(); ++x) {
    if (shot.at(x, row) != kLightRed) continue;
    if (first < 0) first = x;
    last = x;
  }
  EXPECT_NEAR(first, 173.6 * scale, 1.0);
  EXPECT_NEAR(last + 1, 250.4 * scale, 1.0);
}

}  // namespace
}  // namespace zolta::testing
