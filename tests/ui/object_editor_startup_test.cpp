// The object editor's start-up on fake games: the models and the city object read out
// of a booted game, a game that never reaches its start point, and a broken pack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "game/models/model_table.h"
#include "support/files.h"
#include "tests/ui/object_editor_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using ui::Editor;

static_assert(game::kModelTableLinear == 0x3B598);
static_assert(game::kStartPointLinear == 0x400B5);

class ObjectEditorStartTest : public ObjectEditorTest {
 protected:
  // A game folder holding the fixture as ZOLTA.EXE, and a temporary folder of this
  // test's own for the reading PC's save folder.
  void use_game(const char* fixture) {
    fs::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    fs::create_directories(dir_ / "game");
    fs::copy_file(fs::path(ZOLTA_FIXTURE_DIR) / fixture, dir_ / "game" / "ZOLTA.EXE");
    game_dir_ = std::make_unique<GameDir>(dir_ / "game");
  }

  // What is left in the test's temporary folder.
  std::vector<fs::path> left_over() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp")) found.push_back(entry.path());
    return found;
  }
};

TEST_F(ObjectEditorStartTest, ReadsModelsAndCityObjects) {
  use_game("OBJECT_GAME.EXE");
  game::ModelPack pack;
  game::ModelData edited = cube();
  pack.models[3] = edited;
  write_text(dir_ / "objects" / "Mine.zobj", pack.serialize());
  write_text(dir_ / "objects" / "Broken.zobj", "ZOLTA2026 MODELS 1\nmodel 99\n");

  const auto started = std::chrono::steady_clock::now();
  const ui::GameObjects objects = ui::read_game_objects(*game_dir_);
  const double read_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("Reading the fake game took %.0f ms\n", read_ms);
  EXPECT_EQ(objects.error, "");
  EXPECT_TRUE(left_over().empty());  // the reading PC's folder is gone

  // Slots 0 and 1 (the city's model), 2 empty, 3 the fixture's triangle.
  ASSERT_TRUE(objects.originals[1]);
  EXPECT_EQ(objects.originals[1]->vertices,
            (std::vector<game::ModelData::Vertex>{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}));
  EXPECT_TRUE(objects.originals[0]);
  EXPECT_FALSE(objects.originals[2]);
  ASSERT_TRUE(objects.originals[3]);
  EXPECT_EQ(objects.originals[3]->vertices.at(6), (game::ModelData::Vertex{0, -40, 30}));
  ASSERT_EQ(objects.originals[3]->faces.size(), 1u);
  EXPECT_EQ(objects.originals[3]->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));
  for (int slot = 4; slot < game::kModelSlots; ++slot) EXPECT_FALSE(objects.originals[slot]) << slot;

  // Of the second lists' routines only city_const draws a model of its own.
  ASSERT_EQ(objects.city_objects.size(), 1u);
  EXPECT_EQ(objects.city_objects[0].routine, 0x1020);
  EXPECT_EQ(objects.city_objects[0].uses, 2);
  ASSERT_EQ(objects.city_originals.count(0x1020), 1u);
  const game::ModelData& city = objects.city_originals.at(0x1020);
  EXPECT_EQ(city.vertices.size(), 7u);
  ASSERT_EQ(city.faces.size(), 1u);
  EXPECT_EQ(game::check_model(city), "");

  // The editor opened on what was read, with the pack and then with a broken one.
  Editor& e = open("Mine", objects);
  EXPECT_EQ(e.item_order, (std::vector<int>{0, 1, 3, ui::kCityItem + 0x1020}));
  EXPECT_EQ(e.list_rows, (std::vector<int>{0, 1, 3, ui::kHeaderRow, ui::kCityItem + 0x1020}));
  EXPECT_EQ(e.pack, pack);
  EXPECT_EQ(e.pack_name, "Mine");
  Editor& broken = open("Broken", objects);
  EXPECT_EQ(broken.status.rfind("Couldn't open \"Broken\": ", 0), 0u) << broken.status;
  EXPECT_TRUE(broken.pack.models.empty());
  EXPECT_EQ(broken.leave(), "Broken");
}

TEST_F(ObjectEditorStartTest, AGameThatNeverStartsShowsTheFailurePage) {
  use_game("STILL_GAME.EXE");
  const ui::GameObjects objects = ui::read_game_objects(*game_dir_);
  EXPECT_EQ(objects.error, "it didn't start");
  EXPECT_FALSE(objects.originals[1]);
  EXPECT_TRUE(left_over().empty());

  // The page waits for a key; one is waiting already.
  Editor e(*presenter_, *gamepad_, *game_dir_, dir_ / "objects", "Start", nullptr);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&key);
  EXPECT_FALSE(e.start_up([&] { return objects; }));
  EXPECT_EQ(e.canvas.background, 0x0E1324u);

  // A game folder without the game: the boot's own reason.
  fs::remove(dir_ / "game" / "ZOLTA.EXE");
  game_dir_ = std::make_unique<GameDir>(dir_ / "game");
  const ui::GameObjects none = ui::read_game_objects(*game_dir_);
  EXPECT_FALSE(none.originals[1]);
  EXPECT_NE(none.error, "");
  EXPECT_NE(none.error, "it didn't start");
}

}  // namespace
}  // namespace zolta::testing
