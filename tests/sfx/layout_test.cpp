// The editor window's layout: scale, scrolling, cut texts, boxes and hits.
#include <gtest/gtest.h>

#include "assets/printable.h"
#include "sfx/editor.h"
#include "support/layout_check.h"

namespace zolta::sfx {
namespace {

std::vector<int> shown_rows(const Editor& editor) {
  std::vector<int> rows;
  for (const Editor::Hit& hit : editor.hits)
    if (hit.list) rows.push_back(hit.index);
  return rows;
}

TEST(SfxLayout, ScaleAndCanvasSize) {
  Editor editor("adlib.ini", make_entries());
  editor.draw(1280, 800);
  EXPECT_EQ(editor.canvas.scale, 2);
  EXPECT_EQ(editor.canvas.width, 640);
  EXPECT_EQ(editor.canvas.height, 400);
  editor.draw(1279, 800);
  EXPECT_EQ(editor.canvas.scale, 1);
  EXPECT_EQ(editor.canvas.width, 1279);
  editor.draw(300, 100);
  EXPECT_EQ(editor.canvas.scale, 1);
  EXPECT_EQ(shown_rows(editor).size(), 1u);
}

TEST(SfxLayout, ListScrollsToTheSelectedRow) {
  Editor editor("adlib.ini", make_entries());
  const int h = 106 + 12 * 10;  // ten rows
  editor.row = 22;
  editor.draw(620, h);
  std::vector<int> rows = shown_rows(editor);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), 13);
  EXPECT_EQ(rows.back(), 22);
  editor.row = 0;
  editor.draw(620, h);
  rows = shown_rows(editor);
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), 9);
}

TEST(SfxLayout, HitsSelectRowsAndChangeFields) {
  Editor editor("adlib.ini", make_entries());
  editor.draw(620, 400);
  editor.click(100, 43 + 12 * 4 + 5, 0);  // row 4
  EXPECT_EQ(editor.row, 4);
  EXPECT_FALSE(editor.in_settings);
  editor.draw(620, 400);
  // A click on the value text of field 7 (Volume) selects it; a double click raises it.
  editor.bank.sounds["siren"].volume = 50;
  editor.click(188 + 110, 46 + 12 * 7 + 2, 0);
  EXPECT_TRUE(editor.in_settings);
  EXPECT_EQ(editor.field, 7);
  EXPECT_EQ(editor.bank.sounds["siren"].volume, 50);
  editor.click(188 + 110, 46 + 12 * 7 + 2, 1);
  EXPECT_EQ(editor.bank.sounds["siren"].volume, 55);
  editor.click(5, 5, 1);  // nothing there
  EXPECT_EQ(editor.field, 7);
}

// Whether the canvas shows exactly `text` in the line band at (x, y) up to the right
// margin: the lit pixels match the text drawn alone.
bool shows(const Canvas& canvas, int x, int y, const std::string& text) {
  Canvas alone;
  alone.reset(canvas.width, canvas.height, 1, canvas.background);
  alone.text(x, y, text, 0xFFFFFF, 1, false);
  for (int row = y; row < y + 8; ++row) {
    for (int col = x; col < canvas.width - 16; ++col) {
      const size_t at = static_cast<size_t>(row * canvas.width + col);
      if ((canvas.pixels[at] != canvas.background) != (alone.pixels[at] != alone.background)) return false;
    }
  }
  return true;
}

TEST(SfxLayout, BoxesAndCutTexts) {
  Editor editor(std::string(200, 'd') + "/adlib.ini", make_entries());
  editor.status = std::string(200, 's');
  editor.draw(620, 400);
  // The selected row's box colour follows the pane; no field box in the list pane.
  EXPECT_EQ(editor.canvas.pixels[static_cast<size_t>(43 * 620 + 13)], 0x28345Au);
  EXPECT_NE(editor.canvas.pixels[static_cast<size_t>(43 * 620 + 185)], 0x28345Au);
  // 73 characters fit: the path keeps its end, the status its start.
  EXPECT_TRUE(shows(editor.canvas, 16, 30, "AdLib (YM3812) bank: ..." + std::string(38, 'd') + "/adlib.ini"));
  EXPECT_TRUE(shows(editor.canvas, 16, 360, std::string(70, 's') + "..."));
  editor.in_settings = true;
  editor.bank.engine.volume = 1;
  editor.draw(620, 400);
  EXPECT_EQ(editor.canvas.pixels[static_cast<size_t>(43 * 620 + 13)], 0x2E3A5Cu);
  EXPECT_EQ(editor.canvas.pixels[static_cast<size_t>(43 * 620 + 185)], 0x28345Au);
  EXPECT_TRUE(
      shows(editor.canvas, 16, 30, "AdLib (YM3812) bank: ..." + std::string(27, 'd') + "/adlib.ini  (changed)"));

  // The start-up texts without the game and with a game that doesn't start.
  const std::pair<std::string, std::string> startup[] = {
      {"The DOS game wasn't found, so its original sounds can't be played (O).",
       "The DOS game wasn't found, so its original sounds can't be played (O)."},
      {"Couldn't start ZOLTA.EXE (not an MZ executable), so its original sounds can't be played.",
       "Couldn't start ZOLTA.EXE (not an MZ executable), so its original sound..."},
  };
  for (const auto& [status, shown] : startup) {
    editor.status = status;
    editor.draw(620, 400);
    EXPECT_TRUE(shows(editor.canvas, 16, 360, shown)) << status;
  }

  // A failed save: the bank's folders give way to its name and the reason.
  editor.status = "Couldn't write " + shown_path(editor.bank_path) + " (No space left on device).";
  editor.draw(620, 400);
  EXPECT_TRUE(shows(editor.canvas, 16, 360, "Couldn't write .../adlib.ini (No space left on device)."));
}

// Every row's page, with its widest values and a long bank path and status, at the
// smallest window and at common sizes: each text whole and clear of the others, the
// selected row and the way out (Esc quit) in sight.
TEST(SfxLayout, EveryPageFitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {
      {kMinimumWindowWidth, kMinimumWindowHeight}, {1240, 800}, {1280, 800}, {1280, 960}, {1920, 1080}};
  Editor editor(std::string(200, 'd') + "/adlib.ini", make_entries());
  editor.status = std::string(200, 's');
  editor.preview_hz = 1999;
  const auto widest = [](sound::OplPatch& patch) {
    for (sound::OplOperator* op : {&patch.mod, &patch.car}) {
      op->level = 63;
      op->sustain = 15;
      op->multiple = 15;
    }
  };
  widest(editor.bank.engine.patch);
  widest(editor.bank.fallback.patch);
  for (auto& [name, voice] : editor.bank.sounds) {
    widest(voice.patch);
    voice.hz = 5999;
    voice.to_hz = 5999;
  }
  std::vector<Canvas::TextRun> runs;
  editor.canvas.text_runs = &runs;
  for (const auto& [w, h] : sizes) {
    for (int row = 0; row < kRowCount; ++row) {
      editor.row = row;
      for (const bool settings : {false, true}) {
        editor.in_settings = settings;
        editor.field = settings ? 100 : 0;  // the last field
        runs.clear();
        editor.draw(w, h);
        const std::string where = std::to_string(w) + "x" + std::to_string(h) + " row " + std::to_string(row);
        ASSERT_EQ(testing::layout_faults(editor.canvas, runs), "") << where;
        EXPECT_TRUE(testing::drawn(runs, "Esc quit")) << where;
        EXPECT_TRUE(testing::drawn(runs, "Carrier")) << where;
        const std::vector<int> rows = shown_rows(editor);
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << where;
      }
    }
  }
}

}  // namespace
}  // namespace zolta::sfx
