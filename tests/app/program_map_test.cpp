// zolta2026 racing on a city map: the fake game builds its own city, passes its
// game-start point and draws the 80 x 80 cell types, so a screenshot shows which city
// the game holds: the map file from the private "maps" folder, or the original.
#include <gtest/gtest.h>

#include "support/window_support.h"
#include "game/city_map.h"
#include "support/hostile_files.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCityGame = fs::path(ZOLTA_FIXTURE_DIR) / "CITY_GAME.EXE";

// The 16 colours of the EGA's default palette.
constexpr uint32_t kEgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class ProgramMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  // Runs the race with a shot at 1 s and returns it with the run's output.
  ProgramResult race(const std::string& map) {
    return run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--map", map, "--shot", "1",
                                "--quit-after", "1.2"},
                       Video::x11);
  }

  // The colour of the cell at map coordinates (x, y) in the shot of the fake game's picture
  // (cell 4 pixels wide at column 4 y, 2 rows high at row 2 (79 - x), in the 4:3 box).
  static uint32_t cell_colour(const Shot& shot, int x, int y) { return shot.picture_at(4 * y + 2, 2 * (79 - x) + 1); }

  // How many of the sampled cells (two in each big tile) differ from the map's colours.
  static int cells_unlike(const Shot& shot, const game::CityMap& map) {
    int wrong = 0;
    for (int x = 4; x < 80; x += 8) {
      for (int y = 8; y < 80; y += 16) wrong += cell_colour(shot, x, y) != kEgaColours[map.cell(x, y).type & 15];
    }
    return wrong;
  }

  ProgramFolder folder{kCityGame};
  fs::path maps = folder.home / "ZOLTA2026" / "maps";
};

// The fake game's own city: every cell type ends in 7 (light grey).
game::CityMap original_city() {
  game::CityMap map;
  for (auto& design : map.designs) design.fill({0x07, 0});
  return map;
}

// Big tile t shows design (7 t + 3) mod 12; design d's cells are colour d + 1 in its
// northern half and colour d in its southern half.
game::CityMap bayside() {
  game::CityMap map;
  for (int t = 0; t < 25; ++t) map.layout[t] = static_cast<uint8_t>((7 * t + 3) % 12);
  map.ground.fill(9);
  for (int d = 0; d < 12; ++d) {
    for (int c = 0; c < 256; ++c) map.designs[d][c] = {static_cast<uint8_t>(c >= 128 ? d + 1 : 0x20 + d), 1};
  }
  return map;
}

TEST_F(ProgramMapTest, RacesOnTheMapFile) {
  write_text(maps / "Bayside.zmap", bayside().serialize());
  const ProgramResult run = race("Bayside");
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Map: Bayside"), std::string::npos) << run.err;
  const size_t not_yet = run.err.find("Not in this build yet");
  if (not_yet != std::string::npos) {
    EXPECT_EQ(run.err.substr(not_yet, run.err.find('\n', not_yet) - not_yet).find("map"), std::string::npos) << run.err;
  }
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  EXPECT_EQ(cells_unlike(shot, bayside()), 0);
  EXPECT_EQ(cell_colour(shot, 79, 0), kEgaColours[12]);  // the north-west corner: design 11, northern half
}

// A map that isn't there, or a FIFO or a link to /dev/zero in its place: the race starts
// on the original city at once, and the log says why.
TEST_F(ProgramMapTest, AMapThatCantBeReadKeepsTheOriginal) {
  struct Case {
    const char* name;
    std::optional<Hostile> kind;
    std::string said;
  };
  const std::string why = "couldn't read " + (maps / "Harbour.zmap").string();
  const Case cases[] = {
      {"Nowhere", std::nullopt, "Map Nowhere: there's no map called \"Nowhere\"; the original instead"},
      {"Harbour", Hostile::fifo, "Map Harbour: " + why + " (not a regular file); the original instead"},
      {"Harbour", Hostile::dev_zero, "Map Harbour: " + why + " (not a regular file); the original instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind ? hostile_name(*c.kind) : "missing");
    if (c.kind) make_hostile(maps / "Harbour.zmap", *c.kind);
    fs::remove(folder.work / "shot_1.bmp");
    const ProgramResult run = race(c.name);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const Shot shot((folder.work / "shot_1.bmp").string());
    ASSERT_TRUE(shot.ok()) << run.err;
    EXPECT_EQ(cells_unlike(shot, original_city()), 0);
  }
}

TEST_F(ProgramMapTest, TheOriginalInstallsNothing) {
  write_text(maps / "original.zmap", "x");
  const ProgramResult run = race("original");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("Map"), std::string::npos) << run.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  EXPECT_EQ(cells_unlike(shot, original_city()), 0);
}

}  // namespace
}  // namespace zolta::testing
