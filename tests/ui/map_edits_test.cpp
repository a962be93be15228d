// The map editor's map and edits without a window: painting strokes and lines, designs
// shared by several big tiles, undo and redo, the ground, opening and saving files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/map_edits.h"
#include "ui/map_files.h"
#include "tests/ui/map_editor_support.h"

namespace zolta::testing {
namespace {

using ui::Change;
using ui::MapEdits;

// Big tiles 0, 6 and 12 share design 3; every other tile t shows design t mod 12,
// never 3. Cell c of design d has type d + 0x10, height 0.
game::CityMap test_map() {
  game::CityMap map;
  for (int t = 0; t < 25; ++t) map.layout[t] = static_cast<uint8_t>(t % 12 == 3 ? 4 : t % 12);
  map.layout[0] = map.layout[6] = map.layout[12] = 3;
  map.ground.fill(7);
  for (int d = 0; d < 12; ++d) map.designs[d].fill({static_cast<uint8_t>(d + 0x10), 0});
  return map;
}

struct Upload {
  int x, y, w, h;
};

class MapEditsTest : public ::testing::Test {
 protected:
  MapEditsTest()
      : edits(test_map(), world, maps.path(),
              {[this](const std::vector<uint32_t>&, int, int) { ++wholes; },
               [this](const std::vector<uint32_t>&, int x, int y, int w, int h) { uploads.push_back({x, y, w, h}); }}) {
    edits.repaint();
    edits.brush_type = 0x42;
    edits.brush_height = 2;
  }

  // The picture of the working map drawn from scratch.
  std::vector<uint32_t> fresh_picture() {
    MapEdits fresh(edits.working, world, maps.path(), {});
    fresh.repaint();
    return fresh.picture.pixels;
  }

  enhanced::World world = plain_world();
  TempDir maps{"zolta-maps"};
  int wholes = 0;
  std::vector<Upload> uploads;
  MapEdits edits;
};

TEST_F(MapEditsTest, ASharedDesignChangesEveryTileShowingItAndUndoesAtOnce) {
  const std::vector<uint32_t> before = edits.picture.pixels;
  ASSERT_EQ(wholes, 1);
  uploads.clear();
  edits.paint_start(20, 21);  // big tile 6 (row 1, column 1), cell (4, 5) of design 3
  edits.paint_end();
  EXPECT_EQ(edits.working.designs[3][4 * 16 + 5], (game::CityMap::Cell{0x42, 2}));
  EXPECT_EQ(edits.working.cell(4, 5), (game::CityMap::Cell{0x42, 2}));    // tile 0
  EXPECT_EQ(edits.working.cell(36, 37), (game::CityMap::Cell{0x42, 2}));  // tile 12
  // Three 3 x 3-cell rectangles around the three places, never the whole picture.
  ASSERT_EQ(uploads.size(), 3u);
  const int rows[] = {4, 20, 36};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(uploads[i].x, 32 * (rows[i] + 1 - 1)) << i;
    EXPECT_EQ(uploads[i].y, 32 * (80 - (rows[i] + 2))) << i;
    EXPECT_EQ(uploads[i].w, 96) << i;
    EXPECT_EQ(uploads[i].h, 96) << i;
  }
  EXPECT_EQ(wholes, 1);
  EXPECT_EQ(edits.picture.pixels, fresh_picture());
  EXPECT_TRUE(edits.dirty);

  edits.undo();
  EXPECT_EQ(edits.working, test_map());
  EXPECT_EQ(edits.picture.pixels, before);
  EXPECT_EQ(edits.redo_stack.size(), 1u);
}

TEST_F(MapEditsTest, StrokesLinesUndoAndRedo) {
  // A drag from (0, 0) to (0, 10) in one move paints the cells between as well.
  edits.paint_start(0, 0);
  edits.paint_to(0, 10);
  ASSERT_EQ(edits.stroke.size(), 11u);
  for (int c = 0; c <= 10; ++c) EXPECT_EQ(edits.working.cell(0, c).type, 0x42) << c;
  EXPECT_EQ(edits.working.cell(0, 11).type, 0x13);
  edits.paint_end();
  const game::CityMap after_first = edits.working;

  // A diagonal line steps one cell at a time along its longer axis.
  edits.brush_type = 0x43;
  edits.paint_start(40, 40);
  edits.paint_to(44, 48);
  EXPECT_EQ(edits.stroke.size(), 9u);
  EXPECT_EQ(edits.working.cell(42, 44).type, 0x43);
  edits.paint_end();
  const game::CityMap after_second = edits.working;
  ASSERT_EQ(edits.undo_stack.size(), 2u);

  edits.undo();
  EXPECT_EQ(edits.working, after_first);
  edits.redo();
  EXPECT_EQ(edits.working, after_second);
  edits.undo();
  EXPECT_TRUE(edits.dirty);
  edits.undo();
  EXPECT_EQ(edits.working, test_map());
  EXPECT_EQ(edits.redo_stack.size(), 2u);
  EXPECT_FALSE(edits.dirty);  // the map as it was opened: nothing to save

  // Painting over cells that already hold the brush records nothing and keeps the redo stack.
  edits.brush_type = 0x13;
  edits.brush_height = 0;
  edits.paint_start(0, 0);
  edits.paint_to(0, 15);
  edits.paint_end();
  EXPECT_TRUE(edits.undo_stack.empty());
  EXPECT_EQ(edits.redo_stack.size(), 2u);

  // A new edit after an undo empties it.
  edits.brush_type = 0x44;
  edits.paint_start(70, 70);
  edits.paint_end();
  EXPECT_TRUE(edits.redo_stack.empty());
  EXPECT_EQ(edits.undo_stack.size(), 1u);

  // Undo while the button is still held first closes the stroke, then undoes it.
  edits.paint_start(60, 60);
  edits.paint_to(60, 62);
  edits.undo();
  EXPECT_TRUE(edits.stroke.empty());
  EXPECT_EQ(edits.working.cell(60, 61).type, test_map().cell(60, 61).type);
  EXPECT_EQ(edits.undo_stack.size(), 1u);
  EXPECT_EQ(edits.redo_stack.size(), 1u);
  EXPECT_EQ(edits.picture.pixels, fresh_picture());
}

TEST_F(MapEditsTest, DesignsAndGround) {
  const struct {
    int tile;
    uint8_t design;
    int step;
    uint8_t result;
    std::string message;
  } steps[] = {{24, 11, 1, 0, "Big tile 4,4 now uses design 0."},
               {24, 0, -1, 11, "Big tile 4,4 now uses design 11."},
               {7, 5, 1, 6, "Big tile 1,2 now uses design 6."},
               {7, 5, -1, 4, "Big tile 1,2 now uses design 4."}};
  for (const auto& s : steps) {
    edits.working.layout[s.tile] = s.design;
    uploads.clear();
    edits.step_design(s.tile, s.step);
    EXPECT_EQ(edits.working.layout[s.tile], s.result) << s.tile << " " << int(s.design) << " by " << s.step;
    EXPECT_EQ(edits.message, s.message);
    ASSERT_EQ(uploads.size(), 1u);
    const int column = 16 * (s.tile % 5);  // the tile and a cell around it, inside the map
    EXPECT_EQ(uploads[0].w, 32 * (std::min(80, column + 17) - std::max(0, column - 1)));
    EXPECT_EQ(edits.picture.pixels, fresh_picture());
  }
  const struct {
    uint8_t ground;
    uint8_t result;
  } grounds[] = {{7, 9}, {9, 7}, {5, 9}};
  for (const auto& g : grounds) {
    edits.working.ground[12] = g.ground;
    edits.flip_ground(12);
    EXPECT_EQ(edits.working.ground[12], g.result) << int(g.ground);
  }
  EXPECT_EQ(edits.picture.pixels, fresh_picture());
  // Each one an undo step of its own.
  const size_t steps_done = edits.undo_stack.size();
  EXPECT_EQ(steps_done, 7u);
  edits.undo();
  EXPECT_EQ(edits.working.ground[12], 5);
}

// A held key's repeats over one big tile add to the step its press made, so that one undo
// takes the whole hold back; a new press, the other key, another tile, a stroke, an undo or
// a save starts a step of its own, as do the repeats of a press that ended a stroke with
// it, and repeats that come back to where the hold began leave none.
TEST_F(MapEditsTest, AHeldKeyMakesOneStep) {
  struct Case {
    const char* name;
    std::function<void(MapEdits&)> act;
    size_t steps;
  };
  const auto held = [](MapEdits& e, int tile, int step, int repeats) {
    for (int i = 0; i < repeats; ++i) e.step_design(tile, step, true);
  };
  const Case cases[] = {
      {"] held", [&](MapEdits& e) { e.step_design(7, 1); held(e, 7, 1, 4); }, 1},
      {"a new press", [&](MapEdits& e) { e.step_design(7, 1); held(e, 7, 1, 1); e.step_design(7, 1); held(e, 7, 1, 1); }, 2},
      {"the other key", [&](MapEdits& e) { e.step_design(7, 1); held(e, 7, 1, 1); held(e, 7, -1, 1); }, 2},
      {"another tile", [&](MapEdits& e) { e.step_design(7, 1); held(e, 8, 1, 2); }, 2},
      {"a stroke", [&](MapEdits& e) { e.step_design(7, 1); e.paint_start(1, 1); e.paint_end(); held(e, 7, 1, 1); }, 3},
      {"a press in the middle of a stroke, held on round to design 0",
       [&](MapEdits& e) { e.paint_start(1, 1); e.step_design(7, 1); e.paint_end(); held(e, 7, 1, 5); }, 2},
      {"an undo", [&](MapEdits& e) { e.step_design(7, 1); held(e, 7, 1, 1); e.undo(); held(e, 7, 1, 1); }, 1},
      {"a save", [&](MapEdits& e) { e.step_design(7, 1); ASSERT_TRUE(e.save("Held")); held(e, 7, 1, 1); }, 2},
      {"W held", [&](MapEdits& e) { e.flip_ground(12); e.flip_ground(12, true); e.flip_ground(12, true); }, 1},
      {"W held back to the start", [&](MapEdits& e) { e.flip_ground(12); e.flip_ground(12, true); }, 0},
      {"] held round all twelve designs", [&](MapEdits& e) { e.step_design(7, 1); held(e, 7, 1, 11); }, 0},
  };
  // The cells, designs and ground (a save names the map too).
  const auto same = [](const game::CityMap& a, const game::CityMap& b) {
    return a.layout == b.layout && a.ground == b.ground && a.designs == b.designs;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapEdits e(test_map(), world, maps.path(), {});
    e.repaint();
    e.brush_type = 0x42;
    c.act(e);
    EXPECT_EQ(e.undo_stack.size(), c.steps);
    const game::CityMap last = e.working;
    if (c.steps == 0) {
      EXPECT_TRUE(same(last, test_map()));
    }
    while (!e.undo_stack.empty()) e.undo();
    EXPECT_TRUE(same(e.working, test_map()));
    while (!e.redo_stack.empty()) e.redo();
    EXPECT_TRUE(same(e.working, last));
  }
}

TEST_F(MapEditsTest, StartAgain) {
  edits.paint_start(1, 1);
  edits.paint_end();
  ASSERT_TRUE(edits.save("Kept"));
  edits.paint_start(2, 2);
  edits.paint_end();
  edits.start_again();
  EXPECT_EQ(edits.working, test_map());
  EXPECT_TRUE(edits.undo_stack.empty());
  EXPECT_TRUE(edits.redo_stack.empty());
  EXPECT_TRUE(edits.dirty);  // the saved map has the first stroke
  EXPECT_EQ(edits.current_name, "Kept");
  EXPECT_EQ(edits.message, "This is the original map again.");
  EXPECT_EQ(wholes, 2);
}

// A drag that leaves the map ends its line there; back on the map a new line starts at
// the first cell it meets, and the whole drag is still one undo step.
TEST_F(MapEditsTest, LeavingTheMapEndsTheLine) {
  edits.paint_start(10, 10);
  edits.paint_to(10, 12);
  edits.paint_off_map();
  edits.paint_to(30, 40);
  edits.paint_to(30, 42);
  edits.paint_end();
  for (int c = 10; c <= 12; ++c) EXPECT_EQ(edits.working.cell(10, c).type, 0x42) << c;
  for (int c = 40; c <= 42; ++c) EXPECT_EQ(edits.working.cell(30, c).type, 0x42) << c;
  // None of the straight line from (10, 12) to (30, 40) that the pointer never crossed.
  for (int c = 13; c < 40; ++c) {
    EXPECT_NE(edits.working.cell(10 + static_cast<int>(std::lround((c - 12) * 20.0 / 28)), c).type, 0x42) << c;
  }
  EXPECT_EQ(edits.stroke.size(), 0u);
  ASSERT_EQ(edits.undo_stack.size(), 1u);
  EXPECT_EQ(edits.undo_stack[0].size(), 6u);
  edits.undo();
  EXPECT_EQ(edits.working, test_map());
}

TEST_F(MapEditsTest, SavedMapLoadsBackEqual) {
  edits.paint_start(3, 3);
  edits.paint_end();
  edits.step_design(2, 1);
  ASSERT_TRUE(edits.save("Harbour"));
  EXPECT_FALSE(edits.dirty);
  EXPECT_EQ(edits.current_name, "Harbour");
  EXPECT_EQ(edits.message, "Saved: choose it as the launch menu's Map to play it.");
  std::string error;
  const std::optional<game::CityMap> loaded = ui::load_map(maps.path(), "Harbour", error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, edits.working);
  EXPECT_EQ(loaded->name, "Harbour");

  MapEdits reopened(test_map(), world, maps.path(), {});
  reopened.open("Harbour");
  EXPECT_EQ(reopened.working, edits.working);
  EXPECT_EQ(reopened.current_name, "Harbour");
  EXPECT_TRUE(reopened.message.empty());
}

TEST_F(MapEditsTest, AMapThatCantBeOpenedLeavesTheOriginal) {
  write_text(maps / "Broken.zmap", "ZOLTA2026 MAP 1\nlayout\n1 2 3\n");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"Gone", "Couldn't open \"Gone\": there's no map called \"Gone\"."},
      {"Broken", "Couldn't open \"Broken\": line 3: expected 5 numbers."},
      {"../x/Gone", "Couldn't open \"../x/Gone\": there's no map called \"../x/Gone\"."},
  };
  for (const auto& c : cases) {
    MapEdits opened(test_map(), world, maps.path(), {});
    opened.open(c.name);
    EXPECT_EQ(opened.working, test_map()) << c.name;
    EXPECT_TRUE(opened.current_name.empty()) << c.name;
    EXPECT_EQ(opened.message, c.message);
  }
}

// A save that can't be written says so with the system's reason, stays dirty and leaves
// the old file as it was: in a child whose files may grow to 100 bytes, and where the
// folder is a file.
TEST_F(MapEditsTest, AFailedSaveKeepsTheOldFile) {
  const std::string old_text = "an older map, byte for byte";
  write_text(maps / "Limited.zmap", old_text);
  edits.paint_start(5, 5);
  edits.paint_end();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = edits.save("Limited");
    const bool said =
        edits.message == "Not saved: couldn't write " + (maps / "Limited.zmap").string() + " (File too large)";
    _exit(saved ? 1 : !edits.dirty ? 2 : !said ? 3 : edits.current_name != "" ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(maps / "Limited.zmap"), old_text);

  const TempDir other("zolta-maps");
  write_text(other / "file", "x");
  edits.maps_folder = other / "file";
  EXPECT_FALSE(edits.save("Here"));
  EXPECT_TRUE(edits.dirty);
  EXPECT_EQ(edits.message, "Not saved: couldn't write " + (other / "file" / "Here.zmap").string() + " (Not a directory)");
  EXPECT_EQ(edits.message_path, (other / "file" / "Here.zmap").string());
}

}  // namespace
}  // namespace zolta::testing
