// The map editor's reading of the city: the fake game's 5 x 5 city and its world read in
// a private save folder that is gone afterwards; games without a city give the reason;
// and edits on the real world repaint only what they change, exactly as a full repaint.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/map_edits.h"
#include "ui/map_editor_city.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

// A game folder holding the fixture as ZOLTA.EXE (none for an empty fixture name).
fs::path game_folder(const TempDir& dir, const std::string& fixture) {
  const fs::path folder = dir / "Game";
  fs::create_directories(folder);
  if (!fixture.empty()) fs::copy_file(fs::path(ZOLTA_FIXTURE_DIR) / fixture, folder / "ZOLTA.EXE");
  return folder;
}

class MapEditorCity : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
  }
  // No folder of the editor's machine is left in the temporary folder.
  bool tmp_empty() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp_.path())) {
      if (entry.path().filename().string().rfind("zolta2026_map_editor", 0) == 0) return false;
    }
    return true;
  }

  TempDir tmp_{"zolta-tmp"};
  TempDir dir_{"zolta-map-city"};
  std::string old_tmpdir_;
};

TEST_F(MapEditorCity, ReadsTheCityOfTheGame) {
  game::CityMap map;
  enhanced::World world;
  std::string error;
  ASSERT_TRUE(ui::read_city(game_folder(dir_, "MAP_GAME.EXE"), map, world, error)) << error;
  EXPECT_TRUE(tmp_empty());
  EXPECT_TRUE(map.name.empty());
  for (int t = 0; t < 25; ++t) EXPECT_EQ(map.layout[t], t % 12) << t;
  EXPECT_EQ(map.ground[19], 7);
  EXPECT_EQ(map.ground[20], 9);
  EXPECT_EQ(map.designs[2][5], (game::CityMap::Cell{3, 2}));
  EXPECT_EQ(map.designs[7][200], (game::CityMap::Cell{1, 2}));
  EXPECT_EQ(world.width, 5);
  EXPECT_EQ(world.height, 5);
  EXPECT_TRUE(world.types[1].used);
  EXPECT_FALSE(world.types[4].used);
}

TEST_F(MapEditorCity, FailuresGiveTheirReason) {
  const struct {
    std::string fixture;
    std::string error;
  } cases[] = {
      {"SHOW_GAME.EXE", "the map isn't the original's 5 x 5 big tiles (or ZOLTA.EXE hasn't started yet)"},
      {"", "ZOLTA.EXE"},
  };
  for (const auto& c : cases) {
    TempDir dir("zolta-map-city");
    game::CityMap map;
    enhanced::World world;
    std::string error;
    EXPECT_FALSE(ui::read_city(game_folder(dir, c.fixture), map, world, error)) << c.fixture;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(tmp_empty()) << c.fixture;
  }
}

// Cells whose types draw objects, painted one by one and a big tile's design changed:
// the picture repaired around each edit equals the whole picture drawn afresh.
TEST_F(MapEditorCity, EditsRepaintLikeAWholeRender) {
  game::CityMap map;
  enhanced::World world;
  std::string error;
  ASSERT_TRUE(ui::read_city(game_folder(dir_, "MAP_GAME.EXE"), map, world, error)) << error;
  const TempDir maps("zolta-maps");
  int parts = 0;
  ui::MapEdits edits(map, world, maps.path(), {{}, [&](const std::vector<uint32_t>&, int, int, int, int) { ++parts; }});
  edits.repaint();
  const std::vector<uint32_t> original = edits.picture.pixels;
  edits.brush_type = 1;
  edits.brush_height = 1;
  edits.paint_start(2, 2);
  edits.paint_to(9, 14);
  edits.brush_type = 0;
  edits.paint_to(30, 30);
  edits.paint_end();
  edits.step_design(7, 1);
  edits.flip_ground(3);
  EXPECT_GT(parts, 0);
  EXPECT_NE(edits.picture.pixels, original);

  ui::MapEdits fresh(edits.working, world, maps.path(), {});
  fresh.repaint();
  EXPECT_EQ(edits.picture.pixels, fresh.picture.pixels);
  while (!edits.undo_stack.empty()) edits.undo();
  EXPECT_EQ(edits.picture.pixels, original);
}

}  // namespace
}  // namespace zolta::testing
