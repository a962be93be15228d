// The object editor's state on made-up originals: opening, framing and browsing, one
// edit per undo step, putting objects back, and saving packs.
#include <gtest/gtest.h>

#include <cmath>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "tests/ui/object_editor_support.h"
#include "ui/pack_files.h"

namespace zolta::testing {
namespace {

using ui::Cmd;
using ui::Editor;

TEST_F(ObjectEditorTest, OpensWithListsViewportsAndFraming) {
  Editor& e = open();
  EXPECT_EQ(e.item_order, (std::vector<int>{0, 1, 3, kCityId}));
  EXPECT_EQ(e.list_rows, (std::vector<int>{0, 1, 3, ui::kHeaderRow, kCityId}));
  EXPECT_EQ(e.current, 1);
  EXPECT_EQ(e.active_view, 3);
  const std::array<ui::ViewKind, 4> kinds = {ui::ViewKind::Top, ui::ViewKind::Front, ui::ViewKind::Left,
                                             ui::ViewKind::Perspective};
  const std::array<std::array<double, 3>, 4> angles = {{{180, 90, 1}, {180, 0, 1}, {90, 0, 1}, {215, 22, 0}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e.viewports[i].kind, kinds[i]) << i;
    EXPECT_EQ(e.viewports[i].yaw, angles[i][0]) << i;
    EXPECT_EQ(e.viewports[i].pitch, angles[i][1]) << i;
    EXPECT_EQ(e.viewports[i].flat, angles[i][2] != 0) << i;
  }
  // The cube's half diagonal is 17.3, so the radius is the least, 40.
  EXPECT_EQ(e.radius, 40);
  EXPECT_EQ(e.viewports[0].distance, 104);
  EXPECT_EQ(e.item_name(1), "Falcora (yours)");
  EXPECT_EQ(e.item_name(kCityId), "Tall building 1234");

  // Without city objects the list has no header row.
  ui::GameObjects plain = made_up_objects();
  plain.city_objects.clear();
  plain.city_originals.clear();
  EXPECT_EQ(open("", plain).list_rows, (std::vector<int>{0, 1, 3}));
}

TEST_F(ObjectEditorTest, FailsWithoutModelOne) {
  ui::GameObjects objects = made_up_objects();
  objects.originals[1].reset();
  objects.error = "it didn't start";
  Editor e(*presenter_, *gamepad_, *game_dir_, dir_ / "objects", "Mine", nullptr);
  std::string failure;
  EXPECT_FALSE(e.open(objects, failure));
  EXPECT_EQ(failure, "The object editor couldn't read the objects from ZOLTA.EXE: it didn't start");
}

TEST_F(ObjectEditorTest, OpensThePackOrSaysWhyNot) {
  game::ModelPack pack;
  pack.models[3] = cube();
  write_text(dir_ / "objects" / "Good.zobj", pack.serialize());
  write_text(dir_ / "objects" / "Bad.zobj", "not a pack\n");

  Editor& good = open("Good");
  EXPECT_EQ(good.pack, pack);
  EXPECT_EQ(good.pack_name, "Good");
  EXPECT_EQ(good.status, "");

  Editor& bad = open("Bad");
  EXPECT_TRUE(bad.pack.models.empty());
  EXPECT_EQ(bad.pack_name, "");
  EXPECT_EQ(bad.status, "Couldn't open \"Bad\": not a ZOLTA! 2026 models file.");
  EXPECT_EQ(bad.leave(), "Bad");
}

TEST_F(ObjectEditorTest, FramesByRadius) {
  struct Case {
    int half_width;  // vertices at x = -w and +w
    double radius;
    double distance;
    int grid_base;
    int shape_size;
  };
  const Case cases[] = {
      {0, 40, 104, 1, 20},     // only the reference frame
      {200, 200, 520, 8, 104},  // 100 / 8 = 12.5 rounds to 13
      {48, 48, 124.8, 2, 24},
  };
  Editor& e = open();
  for (const Case& c : cases) {
    game::ModelData model = reference_only();
    if (c.half_width > 0) {
      model.vertices.push_back({static_cast<int16_t>(-c.half_width), 0, 6});
      model.vertices.push_back({static_cast<int16_t>(c.half_width), 0, 6});
    }
    e.originals[1] = model;
    e.grid = 77;
    e.frame_model();
    EXPECT_DOUBLE_EQ(e.radius, c.radius) << c.half_width;
    EXPECT_DOUBLE_EQ(e.viewports[2].distance, c.distance) << c.half_width;
    EXPECT_EQ(e.viewports[1].target, (std::array<double, 3>{0, 0, c.half_width > 0 ? 6.0 : 0.0})) << c.half_width;
    EXPECT_EQ(e.grid_base, c.grid_base) << c.half_width;
    EXPECT_EQ(e.grid, c.grid_base) << c.half_width;
    EXPECT_EQ(e.shape_size, c.shape_size) << c.half_width;
  }
}

TEST_F(ObjectEditorTest, StepsThroughTheItemsAndWraps) {
  Editor& e = open();
  struct Case {
    int from;
    int delta;
    int to;
  };
  const Case cases[] = {{0, -1, kCityId}, {kCityId, 1, 0}, {1, 1, 3}, {3, 1, kCityId}, {42, 1, 1}, {42, -1, kCityId}};
  for (const Case& c : cases) {
    e.current = c.from;
    e.picked_vertices = {4};
    e.scroll_to_current = false;
    e.step_model(c.delta);
    EXPECT_EQ(e.current, c.to) << c.from << " " << c.delta;
    EXPECT_TRUE(e.picked_vertices.empty());
    EXPECT_TRUE(e.scroll_to_current);
  }
}

TEST_F(ObjectEditorTest, EachOperationIsOneUndoStep) {
  Editor& e = open();
  const game::ModelData original = cube();

  // An operation that changes nothing leaves no record and no unsaved mark.
  e.nudge({5, 0, 0});  // nothing picked
  e.run_cmd(Cmd::Delete, 0);
  e.picked_vertices = {4};
  e.nudge({0, 0, 0});
  EXPECT_TRUE(e.undo.empty());
  EXPECT_FALSE(e.unsaved);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);

  // Moving and moving back keeps an entry equal to the original; two undos remove it.
  e.nudge({3, 0, 0});
  e.nudge({-3, 0, 0});
  ASSERT_EQ(e.undo.size(), 2u);
  ASSERT_NE(ui::edited(e.pack, 1), nullptr);
  EXPECT_EQ(*ui::edited(e.pack, 1), original);
  EXPECT_TRUE(e.unsaved);
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(ui::edited(e.pack, 1)->vertices[4], (game::ModelData::Vertex{-7, -10, -10}));
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
  EXPECT_FALSE(e.enabled(Cmd::Undo));
  e.run_cmd(Cmd::Redo, 0);
  EXPECT_EQ(ui::edited(e.pack, 1)->vertices[4], (game::ModelData::Vertex{-7, -10, -10}));
  EXPECT_TRUE(e.enabled(Cmd::Redo));

  // A new edit drops what could be redone.
  e.picked_vertices = {5};
  e.nudge({0, 1, 0});
  EXPECT_TRUE(e.redo.empty());

  // Undo of an edit of another item makes that item current and frames it.
  e.run_cmd(Cmd::ChooseItem, kCityId);
  e.picked_vertices = {6};
  e.nudge({0, -900, 0});
  e.run_cmd(Cmd::ChooseItem, 1);
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(e.current, kCityId);
  EXPECT_EQ(ui::edited(e.pack, kCityId), nullptr);
  EXPECT_TRUE(e.scroll_to_current);
  EXPECT_DOUBLE_EQ(e.radius, std::sqrt(100.0 * 100 + 300.0 * 300) / 2);
}

TEST_F(ObjectEditorTest, PutsObjectsBack) {
  Editor& e = open();
  e.picked_vertices = {4};
  e.nudge({0, 0, 2});
  const game::ModelData moved = *ui::edited(e.pack, 1);
  ASSERT_TRUE(e.enabled(Cmd::RevertObject));
  e.run_cmd(Cmd::RevertObject, 0);
  EXPECT_EQ(e.prompt, ui::Prompt::RevertObject);
  e.revert_object();
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
  EXPECT_EQ(e.status, "Falcora (yours) is the original's again.");
  EXPECT_FALSE(e.enabled(Cmd::RevertObject));

  // Undo brings the edited model back; redo takes the entry away again, so nothing
  // equal to the original is left to be saved.
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(*ui::edited(e.pack, 1), moved);
  e.run_cmd(Cmd::Redo, 0);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
  EXPECT_TRUE(e.pack.models.empty());

  // Without an entry nothing is said.
  e.status.clear();
  e.revert_object();
  EXPECT_EQ(e.status, "");

  // Every object back: cannot be undone.
  e.picked_vertices = {4};
  e.nudge({0, 0, 2});
  e.run_cmd(Cmd::ChooseItem, kCityId);
  e.picked_vertices = {5};
  e.nudge({1, 0, 0});
  ASSERT_TRUE(e.save("Both"));
  e.run_cmd(Cmd::RevertAll, 0);
  EXPECT_EQ(e.prompt, ui::Prompt::RevertAll);
  e.revert_all();
  EXPECT_TRUE(e.pack.models.empty());
  EXPECT_TRUE(e.pack.objects.empty());
  EXPECT_FALSE(e.enabled(Cmd::Undo));
  EXPECT_FALSE(e.enabled(Cmd::Redo));
  EXPECT_TRUE(e.unsaved);
  EXPECT_TRUE(e.picked_vertices.empty());
  EXPECT_EQ(e.status, "Every object is the original's again.");
}

// "(changed)" and the question on closing follow whether the pack differs from the one
// last opened or saved, whatever the edits, undos and redos in between.
TEST_F(ObjectEditorTest, TheChangedMarkFollowsThePack) {
  game::ModelPack opened;
  opened.models[3] = cube();
  write_text(dir_ / "objects" / "Opened.zobj", opened.serialize());
  for (const std::string& start : {std::string(), std::string("Opened")}) {
    SCOPED_TRACE(start);
    Editor& e = open(start);
    EXPECT_FALSE(e.unsaved);
    e.add_shape(game::Shape::Cube);
    EXPECT_TRUE(e.unsaved);
    e.run_cmd(Cmd::Undo, 0);
    EXPECT_FALSE(e.unsaved);
    e.run_cmd(Cmd::Close, 0);
    EXPECT_TRUE(e.leaving);
    EXPECT_EQ(e.prompt, ui::Prompt::None);
    e.leaving = false;

    e.run_cmd(Cmd::Redo, 0);
    EXPECT_TRUE(e.unsaved);
    ASSERT_TRUE(e.save("Saved"));
    e.picked_vertices = {4};
    e.nudge({0, 0, 2});
    EXPECT_TRUE(e.unsaved);
    e.run_cmd(Cmd::Undo, 0);
    EXPECT_FALSE(e.unsaved);  // as saved
    e.run_cmd(Cmd::Undo, 0);
    EXPECT_TRUE(e.unsaved);  // as opened, which is not what was saved
    e.run_cmd(Cmd::Redo, 0);
    EXPECT_FALSE(e.unsaved);

    // Putting everything back differs from the saved pack.
    e.revert_all();
    EXPECT_TRUE(e.unsaved);
  }
}

TEST_F(ObjectEditorTest, SavesAPackThatReadsBackEqual) {
  Editor& e = open("Start");  // there is no such pack
  e.picked_vertices = {4, 5};
  e.nudge({0, -4, 0});
  e.run_cmd(Cmd::ChooseItem, kCityId);
  e.picked_vertices = {6};
  e.nudge({0, 0, 9});

  // Save without a name asks for one.
  e.run_cmd(Cmd::Save, 0);
  EXPECT_EQ(e.prompt, ui::Prompt::SaveAsName);
  EXPECT_EQ(e.prompt_text, "My objects");
  EXPECT_FALSE(e.close_after_save);
  e.prompt = ui::Prompt::None;

  ASSERT_TRUE(e.save("My objects"));
  EXPECT_EQ(e.status, "Saved: choose it as the launch menu's Objects to play.");
  EXPECT_FALSE(e.unsaved);
  EXPECT_EQ(e.pack_name, "My objects");
  EXPECT_EQ(e.undo.size(), 2u);  // still undoable
  std::string error;
  const std::optional<game::ModelPack> back = ui::load_object_pack(dir_ / "objects", "My objects", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, e.pack);
  EXPECT_EQ(e.leave(), "My objects");

  // Save with a name saves again under it; Save as asks, offering that name.
  e.nudge({0, 0, 1});
  e.run_cmd(Cmd::Save, 0);
  EXPECT_FALSE(e.unsaved);
  e.run_cmd(Cmd::SaveAs, 0);
  EXPECT_EQ(e.prompt_text, "My objects");
}

TEST_F(ObjectEditorTest, RefusesModelsTheGameCannotTake) {
  Editor& e = open();
  // A face using a vertex the model does not have.
  game::ModelData broken = cube();
  broken.faces[0].polygons[0][1] = 200;
  e.pack.models[1] = broken;
  e.unsaved = true;
  EXPECT_FALSE(e.save("Broken"));
  EXPECT_EQ(e.status.rfind("Not saved: Falcora (yours): ", 0), 0u) << e.status;
  EXPECT_TRUE(e.unsaved);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "objects" / "Broken.zobj"));
  EXPECT_EQ(e.leave(), "");

  // 41 changed city objects are the most a pack takes.
  e.pack.models.clear();
  const game::ModelData tower = e.city_originals.at(kCityRoutine);
  for (uint16_t r = 1; r <= 41; ++r) e.pack.objects[r] = tower;
  EXPECT_TRUE(e.save("Many")) << e.status;
  e.pack.objects[42] = tower;
  EXPECT_FALSE(e.save("Too many"));
  EXPECT_EQ(e.status, "Not saved: the game takes 41 changed city objects at most.");
  EXPECT_EQ(e.pack_name, "Many");
}

TEST_F(ObjectEditorTest, AFailedSaveKeepsTheOldFile) {
  Editor& e = open();
  e.picked_vertices = {4};
  e.nudge({1, 0, 0});
  ASSERT_TRUE(e.save("Kept"));
  const std::string old_text = read_text(dir_ / "objects" / "Kept.zobj");
  e.nudge({1, 0, 0});

  // Writes beyond a few bytes fail, as on a full disk.
  bool ok = true;
  {
    const FileSizeLimit limit{16};
    ASSERT_TRUE(limit.set());
    ok = e.save("Kept");
  }

  EXPECT_FALSE(ok);
  EXPECT_EQ(e.status, "Not saved: couldn't write " + ui::pack_path(dir_ / "objects", "Kept").string() +
                          " (File too large)");
  EXPECT_TRUE(e.unsaved);
  EXPECT_EQ(read_text(dir_ / "objects" / "Kept.zobj"), old_text);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "objects")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"Kept.zobj"}));
}

TEST_F(ObjectEditorTest, EndingADrag) {
  Editor& e = open();
  e.symmetry = true;
  // A drag of vertex 5 (10, -10, -10) with its twin 4, as the screen arms one.
  auto arm = [&]() {
    game::ModelData& model = e.begin_edit();
    e.drag.armed = true;
    e.drag.moved = true;
    e.drag.grab = 5;
    e.drag.start = {{5, model.vertices[5]}};
    e.drag.twins = game::mirror_partners(model, {5});
    e.drag.guides = {{7, -1}};
    e.drag.note = "On vertex 7";
    model.vertices[5] = {30, -10, -10};
    game::keep_mirrored(model, e.drag.twins);
  };
  arm();
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-30, -10, -10}));
  e.end_drag(false);  // cancelled: everything back, nothing recorded
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
  EXPECT_TRUE(e.undo.empty());
  EXPECT_FALSE(e.drag.armed);
  EXPECT_FALSE(e.drag.moved);
  EXPECT_EQ(e.drag.grab, -1);
  EXPECT_TRUE(e.drag.start.empty() && e.drag.twins.empty() && e.drag.guides.empty() && e.drag.note.empty());

  arm();
  e.end_drag(true);
  ASSERT_EQ(e.undo.size(), 1u);
  EXPECT_EQ(e.shown().vertices[5], (game::ModelData::Vertex{30, -10, -10}));
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-30, -10, -10}));
  e.end_drag(false);  // not armed: nothing
  EXPECT_EQ(e.shown().vertices[5], (game::ModelData::Vertex{30, -10, -10}));
}

}  // namespace
}  // namespace zolta::testing
