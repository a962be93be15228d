// zolta2026's map editor, opened from the launch menu on an X display of its own and
// driven by xdotool: the outlines of big tiles that share a design, the grid and the
// heights in screenshots; painting, a design and water, undo and redo; saving under a
// typed name; then the race on that map, whose game holds and draws exactly the saved
// map. A game without a city gives the notice and keeps the map that was chosen. And a
// key pressed in the middle of a stroke and held past its end, undone and redone.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <thread>

#include "support/window_support.h"
#include "game/city_map.h"
#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "ui/text_fit.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kShared = 0x8FA0C0;
constexpr uint32_t kGridColour = 0x3A4256;
constexpr uint32_t kPanel = 0x161C30;
constexpr uint32_t kHelp = 0xD6DAE4;
constexpr uint32_t kLabel = 0xC5CAD6;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kHint = 0x7C8396;
constexpr uint32_t kConfirm = 0x62D96B;
constexpr uint32_t kEgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The fake game's own city (tests/ui/map_game.asm).
game::CityMap original_city() {
  game::CityMap map;
  for (int t = 0; t < 25; ++t) {
    map.layout[t] = static_cast<uint8_t>(t % 12);
    map.ground[t] = t < 20 ? 7 : 9;
  }
  for (int d = 0; d < 12; ++d) {
    for (int c = 0; c < 256; ++c) {
      map.designs[d][c] = {static_cast<uint8_t>(c < 128 ? (c + d) % 4 : 1), static_cast<uint8_t>(c % 3)};
    }
  }
  return map;
}

// The game's map area DS:8524-9D72 holding the map.
std::vector<uint8_t> memory_form(const game::CityMap& map) {
  std::vector<uint8_t> bytes;
  for (int t = 0; t < 25; ++t) {
    const int word = 0x8573 + 0x200 * map.layout[t];
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  bytes.insert(bytes.end(), map.ground.begin(), map.ground.end());
  for (int i = 0; i < 2; ++i) bytes.insert(bytes.end(), {5, 0});
  for (const auto& design : map.designs) {
    for (const auto& cell : design) bytes.insert(bytes.end(), {cell.type, cell.elevation});
  }
  return bytes;
}

int count(const Shot& shot, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, shot.height()); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, shot.width()); ++x) n += shot.at(x, y) == colour;
  }
  return n;
}

// The editor's first view of a window: scale, map area and the picture's place at the
// starting zoom, centred on cell (24, 24).
struct View {
  explicit View(int w, int h) {
    s = std::min(h / 400, w / 640);
    if (s < 2) s = 1;
    cw = w / s;
    ch = h / s;
    const int ox = (w - cw * s) / 2;
    const int oy = (h - ch * s) / 2;
    left = ox;
    right = ox + s * (cw - 140);
    top = oy + 14 * s;
    bottom = oy + s * (ch - 28);
    zoom = std::max(4, (bottom - top) / 52);
    x0 = (left + right) / 2.0 - 24 * zoom;
    y0 = (top + bottom) / 2.0 - (80 - 24) * zoom;
  }
  // The window point in the middle of cell (row, column).
  int x(int column) const { return static_cast<int>(x0 + zoom * column + zoom / 2.0); }
  int y(int row) const { return static_cast<int>(y0 + zoom * (79 - row) + zoom / 2.0); }

  int s, cw, ch, left, right, top, bottom, zoom;
  double x0, y0;
};

class ProgramMapEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    ASSERT_FALSE(find_program("xdotool").empty());
    ASSERT_FALSE(find_program("import").empty());
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
  }

  void start(const ProgramFolder& folder, std::vector<std::string> args) {
    runner_ = std::thread([this, &folder, args] {
      result_ = run_program(folder, args, Video::x11);
    });
  }
  ProgramResult finish() {
    runner_.join();
    return result_;
  }
  void keys(const std::vector<std::string>& names) { ASSERT_TRUE(type_keys(names, 80)); }
  void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(run_command(argv), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void point(const std::string& id, int x, int y) {
    xdo({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
  }
  std::unique_ptr<Shot> photo(const ProgramFolder& folder, const std::string& id, const std::string& name,
                              const std::function<bool(const Shot&)>& ready) {
    return photograph(id, folder.dir / (name + ".bmp"), name, ready);
  }
  // From the launch menu, photographed as `launcher` once drawn, up to the Map row and
  // into the map editor.
  void open_editor(const ProgramFolder& folder, const std::string& id, const std::string& launcher) {
    photo(folder, id, launcher, [](const Shot& s) { return count(s, kGold, 0, 0, s.width(), s.height()) > 200; });
    keys({"Up", "Up", "Up", "Up", "Up", "Up", "Return"});  // from Play up to the Map row
  }
  // From the launch menu into the map editor, and cell (40, 40) painted: the title says
  // the map changed. The photographs are named from `name`.
  void paint_a_cell(const ProgramFolder& folder, const std::string& id, const std::string& name) {
    open_editor(folder, id, name + "_launcher");
    const auto first = photo(folder, id, name + "_grid", [](const Shot& s) {
      return count(s, kGridColour, 0, 0, s.width(), s.height()) > 2000;
    });
    const View view(first->width(), first->height());
    point(id, view.x(40), view.y(40));
    xdo({"click", "1"});
    const auto changed = [](const Shot& s) {
      return text_at(s, 2, 6, 3, "Map editor: a copy of the original (changed)", kGold);
    };
    ASSERT_TRUE(changed(*photo(folder, id, name + "_changed", changed)));
  }
  // The name prompt stands with its offered name erased: letters typed before it opens
  // are lost (the program takes text only while it asks for some), so a name is typed
  // once this holds.
  void await_empty_name(const ProgramFolder& folder, const std::string& id) {
    // The prompt's box in the middle of the 640 x 480 canvas, as wide as its longest line.
    const auto empty = [](const Shot& s) {
      return text_at(s, 2, 220, 223, "Save the map as:", kLabel) && text_at(s, 2, 220, 235, "_", kValue) &&
             !text_at(s, 2, 220, 235, "M", kValue);
    };
    ASSERT_TRUE(empty(*photo(folder, id, "map_editor_name_prompt", empty)));
  }

  OwnDisplay display_;
  std::thread runner_;
  ProgramResult result_;
};

TEST_F(ProgramMapEditor, PaintSaveAndRace) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  open_editor(folder, id, "map_editor_launcher");

  // The first view: the cell grid over the picture.
  const auto first = photo(folder, id, "map_editor_grid", [](const Shot& s) {
    return count(s, kGridColour, 0, 0, s.width(), s.height()) > 2000;
  });
  const View view(first->width(), first->height());
  ASSERT_GT(count(*first, kGridColour, view.left, view.top, view.right, view.bottom), 2000);
  EXPECT_EQ(count(*first, kPanel, view.left, view.top + 2, view.right, view.bottom - 2), 0);

  // Pointing at cell (40, 40) in big tile 12 outlines it, and tile 0 that shares its design.
  point(id, view.x(40), view.y(40));
  const int tile12_x = static_cast<int>(view.x0 + 32 * view.zoom);
  const int tile0_x = static_cast<int>(view.x0);
  const int tile0_y = static_cast<int>(view.y0 + 64 * view.zoom);
  const auto outlined = photo(folder, id, "map_editor_outlines", [&](const Shot& s) {
    return s.at(tile12_x, view.y(40)) == kGold;
  });
  EXPECT_EQ(outlined->at(tile12_x, view.y(40)), kGold);
  EXPECT_EQ(outlined->at(tile12_x + 1, view.y(40)), kGold);  // 2 pixels thick
  EXPECT_EQ(outlined->at(tile0_x, std::min(tile0_y + 20, view.bottom - 4)), kShared);
  EXPECT_EQ(outlined->at(static_cast<int>(view.x0 + 40 * view.zoom), view.y(40)), 0xFFFFFFu);

  // Grid off, heights on and zoomed in to 20 pixels a cell: the heights' boxes show.
  keys({"g", "e", "plus"});
  const auto heights = photo(folder, id, "map_editor_heights", [&](const Shot& s) {
    return count(s, kPanel, view.left, view.top + 2, view.right, view.bottom - 2) > 10000;
  });
  EXPECT_GT(count(*heights, kPanel, view.left, view.top + 2, view.right, view.bottom - 2), 10000);
  EXPECT_EQ(count(*heights, kGridColour, view.left, view.top, view.right, view.bottom), 0);
  keys({"minus", "e", "g"});  // back to the first view

  game::CityMap expected = original_city();
  // A click on cell (40, 40) paints the brush (design 0's cell 18: type 2, height 0) into
  // design 0, which tiles 0, 12 and 24 show.
  point(id, view.x(40), view.y(40));
  xdo({"click", "1"});
  expected.designs[0][8 * 16 + 8] = {2, 0};
  // Height 2, then a line dragged from cell (10, 5) to (10, 12).
  keys({"2"});
  point(id, view.x(5), view.y(10));
  xdo({"mousedown", "1"});
  point(id, view.x(12), view.y(10));
  xdo({"mouseup", "1"});
  for (int c = 5; c <= 12; ++c) expected.designs[0][10 * 16 + c] = {2, 2};
  // A drag from cell (12, 5) out over the panel and back in at (14, 10): those two cells,
  // and no line between them.
  point(id, view.x(5), view.y(12));
  xdo({"mousedown", "1"});
  point(id, view.right + 40, view.y(13));
  point(id, view.x(10), view.y(14));
  xdo({"mouseup", "1"});
  expected.designs[0][12 * 16 + 5] = {2, 2};
  expected.designs[0][14 * 16 + 10] = {2, 2};
  // Big tile 6 (cell (20, 20)): the next design and water; undone and redone.
  point(id, view.x(20), view.y(20));
  keys({"bracketright", "w", "ctrl+z", "ctrl+z", "ctrl+y", "ctrl+y"});
  expected.layout[6] = 7;
  expected.ground[6] = 9;

  // Esc with changes asks to save; Y asks for a name ("My map", which the Y doesn't
  // extend); the typed name saved, the editor leaves to the menu.
  keys({"Escape", "y", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  await_empty_name(folder, id);
  xdo({"type", "--delay", "40", "Harbour 1!"});
  keys({"Return"});
  const fs::path saved = folder.preferences() / "maps" / "Harbour 1.zmap";
  photo(folder, id, "map_editor_back", [](const Shot& s) { return count(s, kGold, 0, 0, s.width(), s.height()) > 200; });
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(read_text(folder.settings_file()).find("map = Harbour 1\n"), std::string::npos)
      << read_text(folder.settings_file());
  std::string error;
  const std::optional<game::CityMap> map = game::CityMap::parse(read_text(saved), error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->name, "Harbour 1");
  expected.name = "Harbour 1";
  EXPECT_EQ(*map, expected);

  // The race on it: past its game-start point the game holds and draws the saved map.
  start(folder, {"--game", folder.game.string(), "--no-launcher", "--map", "Harbour 1", "--shot", "1", "--quit-after",
                 "1.5"});
  const ProgramResult race = finish();
  ASSERT_FALSE(race.timed_out) << race.err;
  ASSERT_EQ(race.exit_code, 0) << race.err;
  EXPECT_NE(race.err.find("Map: Harbour 1"), std::string::npos) << race.err;
  EXPECT_EQ(read_bytes(folder.save_folder() / "MAP.BIN"), memory_form(expected));
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << race.err;
  int unlike = 0;
  for (int x = 0; x < 80; ++x) {
    for (int y = 0; y < 80; ++y) {
      unlike += shot.picture_at(4 * y + 2, 2 * (79 - x) + 1) != kEgaColours[expected.cell(x, y).type & 15];
    }
  }
  EXPECT_EQ(unlike, 0);
}

// A quit signal (a logout's SIGTERM) with unsaved changes waits on no question: the map
// is kept beside as "My map (unsaved)", never over a file, the log says where, and the
// program ends; the editor's next start says so on its message line.
TEST_F(ProgramMapEditor, AQuitSignalKeepsTheUnsavedMapBeside) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  const pid_t pid = window_pid(id);
  ASSERT_GT(pid, 0);
  ASSERT_NO_FATAL_FAILURE(paint_a_cell(folder, id, "map_editor_signal"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path kept = folder.preferences() / "maps" / "My map (unsaved).zmap";
  EXPECT_NE(run.err.find("WARN: Map editor: kept the unsaved changes to \"My map\" as " + kept.string() + "."),
            std::string::npos)
      << run.err;
  std::string error;
  const std::optional<game::CityMap> map = game::CityMap::parse(read_text(kept), error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->name, "My map (unsaved)");
  EXPECT_EQ(map->designs[0][8 * 16 + 8].type, 2);
  EXPECT_FALSE(fs::exists(folder.preferences() / "maps" / "My map.zmap"));

  start(folder, {"--game", folder.game.string()});
  const std::string again = find_window("ZOLTA! 2026");
  ASSERT_FALSE(again.empty());
  open_editor(folder, again, "map_editor_signal_launcher_again");
  const std::string note = "Changes kept at the last quit: \"My map (unsaved)\".";
  const auto said = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, note, kConfirm); };
  EXPECT_TRUE(said(*photo(folder, again, "map_editor_signal_note", said)));
  keys({"Escape", "Escape", "Escape"});
  const ProgramResult second = finish();
  EXPECT_EQ(second.exit_code, 0) << second.err;
}

// The display going away under the editor (a logout) keeps the unsaved map beside too.
TEST_F(ProgramMapEditor, ALostDisplayKeepsTheUnsavedMapBeside) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_NO_FATAL_FAILURE(paint_a_cell(folder, id, "map_editor_loss"));
  display_.end();
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  const fs::path kept = folder.preferences() / "maps" / "My map (unsaved).zmap";
  EXPECT_NE(run.err.find("WARN: Map editor: kept the unsaved changes to \"My map\" as " + kept.string() + "."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_regular_file(kept));
}

// At the default 1280 x 960 (the canvas 640 x 480 at scale 2) the hint and the key sheet's
// last line show whole, the hint's way back included; a failed save's message, longer
// than its line, keeps its start, and a save's message and a shared tile's status line
// show whole.
TEST_F(ProgramMapEditor, HintAndKeySheetWholeAndAFailedSaveKeepsItsStart) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  const std::string name = "Harbour of the northern shore";
  const fs::path blocked = folder.preferences() / "maps" / (name + ".zmap");
  fs::create_directories(blocked);  // a folder where the map's file goes: the save fails
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  open_editor(folder, id, "map_editor_cut_launcher");

  const std::string hint = "Left: paint  Right: pick  Right-drag: move  Wheel: zoom  F1: keys  Esc: back";
  const auto hinted = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, hint, kHint); };
  EXPECT_TRUE(hinted(*photo(folder, id, "map_editor_cut_hint", hinted)));

  // The key sheet: 13 lines in a box 616 units wide, 174 high, in the middle.
  keys({"F1"});
  const std::string last = "Big tiles sharing a design change together: pointing at one outlines them.";
  const auto sheet = [&](const Shot& s) { return text_at(s, 2, 12 + 12, 153 + 10 + 12 * 12, last, kHint); };
  EXPECT_TRUE(sheet(*photo(folder, id, "map_editor_cut_keys", sheet)));
  keys({"space"});

  // Saved under the typed name: the message says why not, from its start, with the file's
  // name and the reason (the folders give way).
  keys({"ctrl+s", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  await_empty_name(folder, id);
  xdo({"type", "--delay", "40", name});
  keys({"Return"});
  const std::string message = "Not saved: couldn't write " + blocked.string() + " (Is a directory)";
  ASSERT_GT(message.size(), 78u);
  const std::string shown = ui::fit_right(message, blocked.string(), 78);
  EXPECT_EQ(shown, "Not saved: couldn't write .../" + name + ".zmap (Is a dire...");
  const auto failed = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, shown, kConfirm); };
  EXPECT_TRUE(failed(*photo(folder, id, "map_editor_cut_not_saved", failed)));

  // With the way cleared, saved under the same long name: what to do with the map shows
  // to its end (the title names the map).
  fs::remove(blocked);
  keys({"ctrl+s", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  xdo({"type", "--delay", "40", name});
  keys({"Return"});
  const auto saved = [&](const Shot& s) {
    return text_at(s, 2, 6, 480 - 12, "Saved: choose it as the launch menu's Map to play it.", kConfirm);
  };
  EXPECT_TRUE(saved(*photo(folder, id, "map_editor_cut_saved", saved)));

  // A cell painted and the paint undone is the map as opened again: nothing to ask.
  const View view(1280, 960);
  point(id, view.x(30), view.y(30));
  // The status line of that cell of big tile 6, whose design 6 big tile 18 shares, shows
  // to its end: the ground included.
  const std::string cell = "Cell 30,30: type 01, height 1. Big tile 1,1, land, design 6 (in 2 tiles)";
  const auto pointed = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 24, cell, kValue); };
  EXPECT_TRUE(pointed(*photo(folder, id, "map_editor_cut_status", pointed)));
  xdo({"click", "1"});
  keys({"ctrl+z"});
  keys({"Escape", "Escape", "Escape"});  // unchanged: back to the menu, then Quit
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// A name typed with letters a map's file name can't hold: said at once, not dropped
// unseen; an empty name says what to type.
TEST_F(ProgramMapEditor, ANameTypedWithLettersItCantHoldSaysSo) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  open_editor(folder, id, "map_editor_typed_launcher");
  keys({"ctrl+s", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  await_empty_name(folder, id);
  xdo({"type", "--delay", "40", "Caf"});
  // The message stands for 4 s after each letter: typed again and again meanwhile, so
  // that a busy machine's slow pictures still catch it.
  std::string letters;
  for (int i = 0; i < 15; ++i) letters += "\xC3\xA9";
  std::thread typing([letters] { run_command({"xdotool", "type", "--delay", "300", letters}); });
  const std::string refused = "\"\xC3\xA9\" can't be in a name";
  const auto said = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, refused, kConfirm); };
  EXPECT_TRUE(said(*photo(folder, id, "map_editor_typed_refused", said)));
  typing.join();
  keys({"BackSpace", "BackSpace", "BackSpace", "Return"});
  const std::string empty = "Type a name first: letters, digits, spaces, - or _.";
  const auto asked = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, empty, kConfirm); };
  EXPECT_TRUE(asked(*photo(folder, id, "map_editor_typed_empty", asked)));
  keys({"Escape", "Escape", "Escape", "Escape"});  // the name, the editor, then Quit
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// ] pressed while the left button paints, and held on after the button is let go: undoing
// every step gives the map as opened, and redoing them the map as the hold left it.
TEST_F(ProgramMapEditor, AKeyHeldOnPastAStrokeIsUndoneAndRedoneExactly) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  open_editor(folder, id, "map_editor_held_launcher");
  const auto first = photo(folder, id, "map_editor_held_grid", [](const Shot& s) {
    return count(s, kGridColour, 0, 0, s.width(), s.height()) > 2000;
  });
  const View view(first->width(), first->height());

  // Cell (20, 20) of big tile 6 painted (design 6's cell there is type 2, height 2; the
  // brush type 2, height 0), ] pressed before the button is let go and held after it.
  ASSERT_TRUE(display_.repeat_keys(true));
  point(id, view.x(20), view.y(20));
  xdo({"mousedown", "1"});
  xdo({"keydown", "bracketright"});
  xdo({"mouseup", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the repeat delay, many repeats
  xdo({"keyup", "bracketright"});
  ASSERT_TRUE(display_.repeat_keys(false));

  // The map saved under `name`, typed over the name the save offers (`offered` letters).
  const auto save_as = [&](const std::string& keys_first, size_t offered, const std::string& name) {
    std::vector<std::string> names = {keys_first};
    names.insert(names.end(), offered, "BackSpace");
    keys(names);
    await_empty_name(folder, id);
    xdo({"type", "--delay", "40", name});
    keys({"Return"});
    const fs::path file = folder.preferences() / "maps" / (name + ".zmap");
    EXPECT_TRUE(wait_for([&] { return fs::exists(file); }, kHangBound_ms, std::chrono::milliseconds(50))) << name;
    std::string error;
    std::optional<game::CityMap> map = game::CityMap::parse(read_text(file), error);
    EXPECT_TRUE(map) << name << ": " << error;
    if (map) map->name.clear();
    return map;
  };
  const auto held = save_as("ctrl+s", 6, "Held");  // "My map" offered
  keys({"ctrl+z", "ctrl+z", "ctrl+z"});
  const auto back = save_as("ctrl+shift+s", 4, "Back");
  keys({"ctrl+y", "ctrl+y", "ctrl+y"});
  const auto again = save_as("ctrl+shift+s", 4, "Again");
  keys({"Escape", "Escape", "Escape"});  // saved: back to the menu, then Quit
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;

  ASSERT_TRUE(held && back && again);
  game::CityMap painted = original_city();
  painted.designs[6][4 * 16 + 4] = {2, 0};
  // The tile's design and the painted cell, shown when they differ.
  const auto shown = [](const game::CityMap& map) {
    const game::CityMap::Cell cell = map.designs[6][4 * 16 + 4];
    return "tile 6 design " + std::to_string(map.layout[6]) + ", its cell (20, 20) type " +
           std::to_string(cell.type) + " height " + std::to_string(cell.elevation);
  };
  EXPECT_TRUE(held->designs == painted.designs) << shown(*held);
  EXPECT_TRUE(*back == original_city()) << "undone: " << shown(*back);
  EXPECT_TRUE(*again == *held) << "redone: " << shown(*again) << "; held: " << shown(*held);
}

TEST_F(ProgramMapEditor, AGameWithoutACityGivesTheNotice) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  write_text(folder.settings_file(), "map = Gone\n");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  open_editor(folder, id, "map_editor_no_city_menu");
  // The notice: its lines in the help colour, and none of the menu's values.
  const auto notice_shown = [](const Shot& s) {
    return count(s, kHelp, 0, 0, s.width(), s.height()) > 1500 && count(s, kValue, 0, 0, s.width(), s.height()) == 0;
  };
  EXPECT_TRUE(notice_shown(*photo(folder, id, "map_editor_no_city", notice_shown)));
  keys({"space"});
  const auto menu_back = [](const Shot& s) { return count(s, kValue, 0, 0, s.width(), s.height()) > 3000; };
  EXPECT_TRUE(menu_back(*photo(folder, id, "map_editor_no_city_back", menu_back)));
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(read_text(folder.settings_file()).find("map = Gone\n"), std::string::npos);
}

}  // namespace
}  // namespace zolta::testing
