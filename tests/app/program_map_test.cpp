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

// A friend's map, object pack and sound bank, each with a line of escape sequences and
// invisible characters longer than any screen, chosen by names and in a game folder that
// hold such characters too: each log line that quotes them shows printable text cut short.
TEST_F(ProgramMapTest, TextFromFilesAndNamesIsLoggedPrintableAndShort) {
  const std::string hostile = "\x1b]0;owned\a\x1b[2J\xE2\x80\xAE\xD8\x9C" + std::string(900'000, 'x');
  const std::string quoted = "\"?]0;owned??[2J??" + std::string(24, 'x') + "...\"";
  write_text(maps / "Harbour\xE2\x81\xA6.zmap", "ZOLTA2026 MAP 1\n" + hostile + "\n");
  write_text(folder.preferences() / "objects" / "Junk\xE3\x85\xA4.zobj", "ZOLTA2026 MODELS 1\n" + hostile + "\n");
  write_text(folder.preferences() / "config" / "adlib.ini", "[engine]\nvolume = " + hostile + "\n");
  const fs::path game = folder.dir / "My\x1b[8mGame";
  fs::create_directory_symlink(folder.game, game);
  const ProgramResult run =
      run_program(folder, {"--game", game.string(), "--no-launcher", "--map", "Harbour\xE2\x81\xA6", "--objects",
                           "Junk\xE3\x85\xA4", "--quit-after", "0.2"},
                  Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err.substr(0, 2000);
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
  const std::string said[] = {
      "Game folder: " + (folder.dir / "My?[8mGame").string() + "\n",
      "Map Harbour?: line 2: unexpected " + quoted + "; the original instead\n",
      "Objects Junk?: line 2: " + quoted + " outside a model; the original's instead\n",
      "AdLib sound bank, line 2: " + quoted + " isn't a number for volume\n",
  };
  for (const std::string& line : said) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err.substr(0, 2000);
  }
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_LT(run.err.size(), 20'000u);
}

// A map whose name settings.ini can't keep as it is is refused on the command line, as
// the launch menu doesn't list it, instead of being looked for under another name.
TEST_F(ProgramMapTest, ANameSettingsCantKeepIsRefused) {
  write_text(maps / "Bay\x01side.zmap", bayside().serialize());
  const ProgramResult run =
      run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--map", "Bay\x01side", "--quit-after", "0.2"},
                  Video::x11);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.err.find("--map needs a name without control characters or spaces at either end (not \"Bay?side\")\n"),
            0u)
      << run.err;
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
