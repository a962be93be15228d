// An object editor opened on small made-up originals (a cube in slot 1, a marker in
// slots 0 and 3, one city object) in a window of the test display.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gamepad.h"
#include "platform/presenter.h"
#include "assets/game_dir.h"
#include "game/models/model_edit.h"
#include "support/display.h"
#include "support/temp_dir.h"
#include "ui/object_editor/editor.h"

namespace zolta::testing {

// Builds small models by hand and opens an editor on them, so tests can work with known
// coordinates instead of a booted game. Each model starts from the reference vertices, gets its
// own corners and faces after them, and goes into one set of originals. The fixture prepares
// display, window, gamepad and game folder before a test, and its open function then makes the
// editor on those.
inline constexpr uint16_t kCityRoutine = 0x1234;
// City objects share one id space with the model slots, so the routine is offset by kCityItem:
// slot 1 is item 1, this one is kCityItem + 0x1234.
inline constexpr int kCityId = ui::kCityItem + kCityRoutine;

inline game::ModelData reference_only() {
  game::ModelData model;
  model.vertices.assign(game::kReference.begin(), game::kReference.end());
  return model;
}

inline game::ModelData::Face quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  game::ModelData::Face face;
  face.flags = 0x0001;
  face.colour = 12;
  face.polygons = {{a, b, c, d}};
  return face;
}

// Corners 4-11 of a cube 20 across round the origin: vertex 4 + (x > 0) + 2 (y > 0) + 4 (z > 0).
inline game::ModelData cube() {
  game::ModelData model = reference_only();
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives vertex 9 at (10, -10, 10).
    model.vertices.push_back({static_cast<int16_t>(i & 1 ? 10 : -10), static_cast<int16_t>(i & 2 ? 10 : -10),
                              static_cast<int16_t>(i & 4 ? 10 : -10)});
  }
  model.faces = {quad(4, 5, 7, 6), quad(8, 10, 11, 9), quad(4, 6, 10, 8),
                 quad(5, 9, 11, 7), quad(4, 8, 9, 5),  quad(6, 7, 11, 10)};
  // Needs the finished face list, so it comes after the faces are set.
  game::make_orders(model);
  return model;
}

inline ui::GameObjects made_up_objects() {
  ui::GameObjects objects;
  game::ModelData marker = reference_only();
  marker.vertices.push_back({0, -5, 0});
  objects.originals[0] = marker;
  objects.originals[1] = cube();
  objects.originals[3] = marker;
  game::ModelData tower = reference_only();
  // These become vertices 4, 5 and 6, which the face below uses; negative y is up, so the tower is
  // 300 high.
  tower.vertices.insert(tower.vertices.end(), {{0, 0, 0}, {100, 0, 0}, {0, -300, 0}});
  game::ModelData::Face face;
  face.colour = 7;
  face.polygons = {{4, 5, 6}};
  tower.faces.push_back(face);
  game::make_orders(tower);
  objects.city_originals[kCityRoutine] = tower;
  objects.city_objects.push_back(enhanced::CityObject{kCityRoutine, 3, "Tall building"});
  return objects;
}

class ObjectEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here ends SetUp and skips the test body, but TearDown still runs, on null
    // pointers.
    ASSERT_TRUE(ensure_display()) << "Xvfb did not start";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    presenter_ = std::make_unique<Presenter>("ZOLTA! 2026");
    gamepad_ = std::make_unique<Gamepad>();
    game_dir_ = std::make_unique<GameDir>(dir_.path());
  }

  void TearDown() override {
    // The editor was built on the gamepad and presenter, so it goes before them.
    editor_.reset();
    gamepad_.reset();
    presenter_.reset();
  }

  // A fresh editor on the made-up originals (or `objects`), opened on the pack `start`.
  ui::Editor& open(const std::string& start = "", ui::GameObjects objects = made_up_objects()) {
    // Replaces the previous editor, so a reference from an earlier call dangles afterwards.
    editor_ = std::make_unique<ui::Editor>(*presenter_, *gamepad_, *game_dir_, dir_ / "objects", start, nullptr);
    std::string failure;
    EXPECT_TRUE(editor_->open(std::move(objects), failure)) << failure;
    return *editor_;
  }

  TempDir dir_{"zolta-object-editor"};
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<Gamepad> gamepad_;
  std::unique_ptr<GameDir> game_dir_;
  std::unique_ptr<ui::Editor> editor_;
};

}  // namespace zolta::testing
