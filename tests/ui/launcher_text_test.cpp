// The launcher's texts without a window: fitting and wrapping, the problem text of a
// failed search, the key sheet's panel, the rows' values and the listed names.
#include <algorithm>
#include <gtest/gtest.h>

#include <map>

#include <fstream>
#include <map>

#include "support/temp_dir.h"
#include "ui/folder_steps.h"
#include "ui/invite_question.h"
#include "ui/key_sheet.h"
#include "ui/launcher.h"
#include "ui/launcher_rows.h"
#include "ui/map_files.h"
#include "ui/name_list.h"
#include "ui/pack_files.h"
#include "ui/race_notice.h"
#include "ui/window_size.h"
#include "support/layout_check.h"
#include "ui/text_fit.h"

namespace zolta::testing {
namespace {

TEST(TextFit, FitLeft) {
  struct Case {
    std::string text;
    size_t n;
    std::string fitted;
  };
  const Case cases[] = {
      {"0123456789", 10, "0123456789"}, {"0123456789", 9, "...456789"}, {"0123456789", 4, "...9"},
      {"0123456789", 3, "0123456789"},  {"0123456789", 0, "0123456789"}, {"", 5, ""},
      // Characters, not bytes: each takes one cell, and a cut never splits one.
      {"Zölta Café", 10, "Zölta Café"}, {"Zölta Café", 7, "...Café"},     {"/Spiele/語", 5, ".../語"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::fit_left(c.text, c.n), c.fitted) << c.text << " to " << c.n;
}

// A sentence keeps its start; the spaces before the cut go, so "..." follows a word.
TEST(TextFit, FitRight) {
  struct Case {
    std::string text;
    size_t n;
    std::string fitted;
  };
  const Case cases[] = {
      {"0123456789", 10, "0123456789"}, {"0123456789", 9, "012345..."},  {"0123456789", 4, "0..."},
      {"0123456789", 3, "0123456789"},  {"Left: paint   Right: pick", 17, "Left: paint..."},
      {"   abcdef", 5, "..."},          {"", 5, ""},
      {"Müller: é", 9, "Müller: é"},    {"Müller: é", 5, "Mü..."},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::fit_right(c.text, c.n), c.fitted) << c.text << " to " << c.n;
}

// A sentence naming a file loses the file's folders first, whole ones, down to ".../" and
// the name, so that the name and what follows it show; only then is it cut at its end.
TEST(TextFit, FitRightAroundAPath) {
  const std::string path = "/home/ann/saves/maps/Harbour.zmap";
  const std::string text = "Not saved: couldn't write " + path + " (No space left on device)";
  struct Case {
    size_t n;
    std::string fitted;
  };
  const Case cases[] = {
      {200, text},
      {80, "Not saved: couldn't write .../saves/maps/Harbour.zmap (No space left on device)"},
      {75, "Not saved: couldn't write .../maps/Harbour.zmap (No space left on device)"},
      {70, "Not saved: couldn't write .../Harbour.zmap (No space left on device)"},
      {60, "Not saved: couldn't write .../Harbour.zmap (No space left..."},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::fit_right(text, path, c.n), c.fitted) << c.n;
  // Folders with letters beyond ASCII are cut as whole characters too.
  const std::string wide = "/home/jösé/Spiele/Über.zmap";
  EXPECT_EQ(ui::fit_right("Saved " + wide + " at last", wide, 30), "Saved .../Über.zmap at last");
  // Without the path in it, or without a path: as for any sentence.
  EXPECT_EQ(ui::fit_right(text, "/elsewhere", 20), ui::fit_right(text, 20));
  EXPECT_EQ(ui::fit_right(text, "", 20), ui::fit_right(text, 20));
}

TEST(TextFit, Wrap) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    size_t width;
    Lines lines;
  };
  const Case cases[] = {
      {"ab cd ef", 5, {"ab cd", "ef"}},
      {"ab cd ef", 4, {"ab", "cd", "ef"}},
      {"abcdefghijkl", 5, {"abcdefghijkl"}},
      {"x abcdefghijkl y", 5, {"x", "abcdefghijkl", "y"}},
      {"", 5, {}},
      {"word", 40, {"word"}},
      {"ab  cd", 10, {"ab  cd"}},  // two spaces: an empty word between them
      {"çà ér é", 5, {"çà ér", "é"}},  // five characters, nine bytes
  };
  for (const Case& c : cases) EXPECT_EQ(ui::wrap(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST(Launcher, DescribeProblem) {
  struct Case {
    std::vector<std::string_view> missing;
    std::string text;
  };
  const Case cases[] = {
      {{}, "Game files not found. Choose the folder with your DOS ZOLTA! files."},
      {{"ZOLTA.EXE"}, "Not all ZOLTA! files are there (missing ZOLTA.EXE)."},
      {{"A.BIN", "B.BIN", "C.BIN"}, "Not all ZOLTA! files are there (missing A.BIN, B.BIN, C.BIN)."},
      {{"A.BIN", "B.BIN", "C.BIN", "D.BIN"}, "Not all ZOLTA! files are there (missing A.BIN, B.BIN, C.BIN, ...)."},
  };
  for (const Case& c : cases) {
    GameDirSearch search;
    search.missing = c.missing;
    EXPECT_EQ(ui::describe_problem(search), c.text);
  }
}

// The panel drawn the long way, item by item at its place.
Canvas expected_sheet(int w, int h, int s, bool paused, bool pad) {
  Canvas c;
  c.reset(w / s, h / s, s, 0xFF00FF);
  const int x0 = (c.width - 488) / 2;
  const int y0 = (c.height - 298) / 2;
  c.fill_rect(x0 - 1, y0 - 1, 490, 300, 0x2E3A5C);
  c.fill_rect(x0, y0, 488, 298, 0x0E1324);
  c.text(x0 + 12, y0 + 12, "Keys", 0xFFC23C, 2, true);
  c.text(x0 + 12, y0 + 36, "Driving", 0xFFC23C, 1, false);
  c.text(x0 + 12, y0 + 47, "Up  I", 0xEEF0F4, 1, false);
  c.text(x0 + 108, y0 + 47, "Gas", 0xC5CAD6, 1, false);
  c.text(x0 + 12, y0 + 36 + 15 * 11, "Race", 0xFFC23C, 1, false);
  c.text(x0 + 12, y0 + 36 + 17 * 11, "Esc", 0xEEF0F4, 1, false);
  c.text(x0 + 108, y0 + 36 + 17 * 11, "Menu, quit race", 0xC5CAD6, 1, false);
  c.text(x0 + 252, y0 + 36 + 13 * 11, "ZOLTA! 2026", 0xFFC23C, 1, false);
  c.text(x0 + 252, y0 + 36 + 14 * 11, "Ctrl+H", 0xEEF0F4, 1, false);
  c.text(x0 + 348, y0 + 36 + 14 * 11, "These keys", 0xC5CAD6, 1, false);
  c.text(x0 + 252, y0 + 36 + 18 * 11, "Alt+Enter", 0xEEF0F4, 1, false);
  c.text(x0 + 348, y0 + 36 + 18 * 11, "Full screen", 0xC5CAD6, 1, false);
  c.text(x0 + 12, y0 + 264,
         paused ? "Paused. Esc, Enter or Ctrl+H: back to the game."
                : "The race goes on. Esc, Enter or Ctrl+H: back to it.",
         0xD6DAE4, 1, false);
  if (pad) c.text(x0 + 12, y0 + 275, "Gamepad: Y opens and closes this; Start or Back closes it.", 0x7C8396, 1, false);
  return c;
}

TEST(KeySheet, ScaleAndPlaces) {
  struct Case {
    int w, h, scale;
    bool paused;
    bool pad;
  };
  const Case cases[] = {
      {1024, 644, 2, true, true}, {1023, 644, 1, false, false}, {1024, 643, 1, true, false}, {1600, 1000, 3, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Canvas sheet;
    ui::draw_key_sheet(sheet, c.w, c.h, c.paused, false, nullptr, c.pad);
    EXPECT_EQ(sheet.scale, c.scale);
    EXPECT_EQ(sheet.width, c.w / c.scale);
    EXPECT_EQ(sheet.height, c.h / c.scale);
    const Canvas want = expected_sheet(c.w, c.h, c.scale, c.paused, c.pad);
    // Every pixel that the chosen items light is lit alike in the sheet.
    size_t checked = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
      if (want.pixels[i] == 0x0E1324 || want.pixels[i] == 0xFF00FF) continue;
      ++checked;
      wrong += sheet.pixels[i] != want.pixels[i];
    }
    EXPECT_GT(checked, 2000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(sheet.pixels[0], 0xFF00FFu);  // transparent around the panel
    // The pad's line only while a pad is connected.
    EXPECT_EQ(std::count(sheet.pixels.begin(), sheet.pixels.end(), 0x7C8396u) > 0, c.pad);
  }
  // A canvas smaller than the panel clips it.
  Canvas tiny;
  ui::draw_key_sheet(tiny, 100, 50, false);
  EXPECT_EQ(tiny.width, 100);
  EXPECT_EQ(tiny.pixels.size(), 5000u);
}

// From the smallest window on, the key sheet shows whole with its way back, also under
// the link's notice at its longest.
TEST(KeySheet, FitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {{ui::kMinimumWindowWidth, ui::kMinimumWindowHeight},
                                       {1023, 643},
                                       {1024, 644},
                                       {1024, 768},
                                       {1280, 960},
                                       {1920, 1080},
                                       {2560, 1440}};
  const std::string name(16, 'W');
  for (const auto& [w, h] : sizes) {
    for (const bool paused : {true, false}) {
      for (const bool notice : {false, true}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (notice ? " with the notice" : ""));
        std::vector<Canvas::TextRun> runs;
        Canvas sheet;
        sheet.text_runs = &runs;
        ui::draw_key_sheet(sheet, w, h, paused, notice);
        if (notice) {
          ui::draw_race_notice(sheet, ui::race_notice_top(sheet, w, h, true), name + " has gone.",
                               std::string(300, 'x'));
        }
        EXPECT_EQ(testing::layout_faults(sheet, runs), "");
        EXPECT_TRUE(testing::drawn(runs, paused ? "Paused. Esc, Enter or Ctrl+H: back to the game."
                                                : "The race goes on. Esc, Enter or Ctrl+H: back to it."));
      }
    }
    // The notice alone over the race.
    std::vector<Canvas::TextRun> runs;
    Canvas overlay;
    overlay.text_runs = &runs;
    ui::start_race_overlay(overlay, w, h);
    ui::draw_race_notice(overlay, ui::race_notice_top(overlay, w, h, false), name + " has gone.", std::string(300, 'x'));
    EXPECT_EQ(testing::layout_faults(overlay, runs), "") << w << "x" << h;
    EXPECT_TRUE(testing::drawn(runs, "has gone."));
  }
}

// The race's keys go by position: the sheet names each such key by the layout's label
// of it (here a French one), and leaves named keys and the chords by letter alone.
TEST(KeySheet, NamesPositionKeysByTheLayoutsLabels) {
  const std::map<std::string, std::string, std::less<>> french = {
      {"A", "Q"}, {"W", "Z"}, {",", ";"}, {"-", ")"}, {"Q", "A"}, {"H", "H"}};
  const ui::KeyLabel label = [&](std::string_view legend) {
    const auto found = french.find(legend);
    return found != french.end() ? found->second : std::string(legend);
  };
  const std::pair<const char*, const char*> cases[] = {
      {"A", "Q"},           {"N  ,", "N  ;"},    {"-  =", ")  ="},       {"1-6  0", "1-6  0"},
      {"Up  I", "Up  I"},   {"F4  Keypad+", "F4  Keypad+"},               {"Ctrl+H", "Ctrl+H"},
      {"Alt+Q", "Alt+Q"},   {"Esc", "Esc"},      {"", ""},
  };
  for (const auto& [us, shown] : cases) EXPECT_EQ(ui::layout_key_text(us, label), shown) << us;

  const ui::KeySheetKeys keys = ui::key_sheet_keys(label);
  std::vector<Canvas::TextRun> runs;
  Canvas sheet;
  sheet.text_runs = &runs;
  ui::draw_key_sheet(sheet, 1280, 960, true, false, &keys);
  const auto key_drawn = [&](std::string_view key) {
    return std::any_of(runs.begin(), runs.end(), [&](const Canvas::TextRun& r) { return r.text == key; });
  };
  EXPECT_TRUE(key_drawn("Q"));  // automatic gears
  EXPECT_TRUE(key_drawn("Z"));  // building windows
  EXPECT_FALSE(key_drawn("W"));
  EXPECT_FALSE(key_drawn("A"));
  EXPECT_EQ(testing::layout_faults(sheet, runs), "");
}

// The invite question over the race, from the smallest window on: the question, both
// answers and the way to give them show whole; a click answers on the answer it went
// down and up on, and nowhere else.
TEST(InviteQuestion, ShowsWholeAndAnswersAClickOnAnAnswer) {
  using Answer = ui::InviteQuestion::Answer;
  const std::pair<int, int> sizes[] = {
      {ui::kMinimumWindowWidth, ui::kMinimumWindowHeight}, {1280, 960}, {2560, 1440}};
  for (const auto& [w, h] : sizes) {
    for (const bool paused : {true, false}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      std::vector<Canvas::TextRun> runs;
      Canvas canvas;
      canvas.text_runs = &runs;
      ui::InviteQuestion question;
      question.open();
      question.draw(canvas, w, h, paused);
      EXPECT_EQ(canvas.pixels[0], ui::kKeySheetKey);  // the race shows around it
      EXPECT_EQ(testing::layout_faults(canvas, runs), "");
      std::string asked;
      for (const Canvas::TextRun& run : runs) {
        if (run.colour == 0xEEF0F4) asked += (asked.empty() ? "" : " ") + run.text;
      }
      EXPECT_EQ(asked, ui::kInviteQuestion);
      EXPECT_TRUE(testing::drawn(runs, paused ? ui::kPausedFooter : ui::kRunningFooter));
      EXPECT_TRUE(testing::drawn(runs, ui::kInviteQuestionHint));
      // The middle of each answer's label, as drawn.
      std::map<std::string, std::pair<int, int>> middle;
      for (const Canvas::TextRun& run : runs) middle[run.text] = {run.x + run.w / 2, run.y + run.h / 2};
      ASSERT_EQ(middle.count("Join now") + middle.count("Keep playing"), 2u);
      const auto [jx, jy] = middle["Join now"];
      const auto [kx, ky] = middle["Keep playing"];
      EXPECT_EQ(question.press(kx, ky, true), Answer::none);
      EXPECT_EQ(question.press(kx, ky, false), Answer::keep);
      EXPECT_EQ(question.press(jx, jy, true), Answer::none);
      EXPECT_EQ(question.press(jx, jy, false), Answer::join);
      EXPECT_EQ(question.press(jx, jy, true), Answer::none);
      EXPECT_EQ(question.press(kx, ky, false), Answer::none);  // down on one, up on the other
      EXPECT_EQ(question.press(jx, jy - 40, true), Answer::none);
      EXPECT_EQ(question.press(jx, jy, false), Answer::none);  // down beside it
      EXPECT_EQ(question.press(jx, jy, false), Answer::none);  // up without a press
    }
  }
}

TEST(LauncherRows, ValuesAndMissingFiles) {
  Settings s;
  GameDirSearch search;
  ui::Extras extras;
  EXPECT_EQ(ui::value(1, s, search, extras), "Enhanced");  // every default
  EXPECT_EQ(ui::value(0, s, search, extras), "Not found - Enter to choose");
  search.versions.dos = std::filesystem::path("/games/zolta");
  EXPECT_EQ(ui::value(0, s, search, extras), "/games/zolta");
  s.music = 2;
  EXPECT_TRUE(ui::files_missing(11, s, extras));
  EXPECT_EQ(ui::value(11, s, search, extras), "PC-98 (YM2203 FM) - files missing");
  extras.pc98 = true;
  EXPECT_EQ(ui::value(11, s, search, extras), "PC-98 (YM2203 FM)");
  s.graphics = 2;
  s.effects = 3;
  EXPECT_EQ(ui::value(9, s, search, extras), "Macintosh - files missing");
  EXPECT_EQ(ui::value(10, s, search, extras), "Macintosh (digitized) - files missing");
  extras.mac = true;
  EXPECT_FALSE(ui::files_missing(9, s, extras) || ui::files_missing(10, s, extras));
  extras.depth_on = "On - not available here";
  EXPECT_EQ(ui::value(6, s, search, extras), "On - not available here");
  EXPECT_EQ(ui::help_text(6, s), "Nearer things always cover farther ones, and the whole city's traffic and "
                                 "pedestrians are drawn. Needs OpenGL 3.3; without, it works as Off.");
  EXPECT_EQ(ui::value(1, s, search, extras), "Custom");
}

TEST(LauncherRows, ChangingValues) {
  TempDir maps;
  for (const char* name : {"b.zmap", "a.zmap", "c.ZMAP", "d.zmap.txt"}) std::ofstream(maps / name) << "x";
  std::filesystem::create_directories(maps / "e.zmap");
  EXPECT_EQ(ui::list_maps(maps.path()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ui::list_maps(maps / "none").empty());
  TempDir packs;
  std::ofstream(packs / "p.zobj") << "x";
  std::filesystem::create_symlink(packs / "p.zobj", packs / "link.zobj");
  EXPECT_EQ(ui::list_object_packs(packs.path()), (std::vector<std::string>{"link", "p"}));

  struct Step {
    int row;
    int d;
    std::string map;     // before
    std::string result;  // after
  };
  const Step steps[] = {{16, 1, "", "a"},     {16, 1, "a", "b"},      {16, 1, "b", ""},
                        {16, -1, "", "b"},    {16, 1, "gone", "a"},   {16, -1, "gone", "b"}};
  for (const Step& step : steps) {
    Settings s;
    s.map = step.map;
    ui::change_value(step.row, step.d, s, maps.path(), packs.path());
    EXPECT_EQ(s.map, step.result) << step.map << " by " << step.d;
  }

  Settings s;
  s.pc = 1;  // Custom
  ui::change_value(1, -1, s, maps.path(), packs.path());
  EXPECT_EQ(s.preset(), Settings::Preset::enhanced);
  ui::change_value(1, -1, s, maps.path(), packs.path());
  EXPECT_EQ(s.preset(), Settings::Preset::classic);
  s = Settings();
  ui::change_value(10, -1, s, maps.path(), packs.path());
  EXPECT_EQ(s.effects, 1);
  ui::change_value(4, 1, s, maps.path(), packs.path());
  EXPECT_EQ(s.draw_distance, 0);  // 2 + 1 wraps
  ui::change_value(6, -1, s, maps.path(), packs.path());
  EXPECT_FALSE(s.depth_buffer);  // toggles whichever way
  ui::change_value(17, 1, s, maps.path(), packs.path());
  EXPECT_EQ(s.objects, "link");
}

// A file whose name settings.ini can't keep as it is (a control character, a space at
// either end, a backslash) is not offered, and the row's change says so, printable.
TEST(LauncherRows, NamesSettingsCantKeepAreNotOffered) {
  TempDir maps;
  for (const char* name : {"Bay\x1b[2Jside.zmap", "Quay .zmap", " Pier.zmap", "a\\b.zmap", "Harbour.zmap",
                           "Caf\xC3\xA9 \xE2\x80\xAE.zmap"}) {
    std::ofstream(maps / name) << "x";
  }
  std::vector<std::string> left_out;
  EXPECT_EQ(ui::list_maps(maps.path(), &left_out), (std::vector<std::string>{"Caf\xC3\xA9 \xE2\x80\xAE", "Harbour"}));
  EXPECT_EQ(left_out, (std::vector<std::string>{" Pier", "Bay\x1b[2Jside", "Quay ", "a\\b"}));
  Settings s;
  EXPECT_EQ(ui::change_value(16, 1, s, maps.path(), maps.path()),
            "Unlisted (names settings.ini can't keep): \" Pier.zmap\" and 3 more.");
  EXPECT_EQ(s.map, "Caf\xC3\xA9 \xE2\x80\xAE");
  EXPECT_EQ(ui::change_value(17, 1, s, maps.path(), maps.path()), "");  // no object packs at all
  EXPECT_EQ(ui::left_out_notice({std::string("Bay\x1b[2Jside") + std::string(100, 'x')}, ".zmap"),
            "Unlisted (names settings.ini can't keep): \"Bay?[2Jsidexxxxx....zmap\".");
}

// The pad's walk through folders from the typed path: the folders beside it by name,
// round the list (hidden ones and files passed over), into its first folder and out.
TEST(FolderSteps, BesideIntoAndOut) {
  TempDir dir("zolta-folder-steps");
  for (const char* name : {"Game", "b", "d", ".hidden", "b/inner", "b/inner2"}) {
    std::filesystem::create_directories(dir / name);
  }
  std::ofstream(dir / "c.txt") << "a file";
  const std::string root = dir.path().string();
  struct Case {
    std::string typed;
    ui::FolderStep step;
    std::string to;
  };
  const Case cases[] = {
      {root + "/b", ui::FolderStep::next, root + "/d"},
      {root + "/d", ui::FolderStep::next, root + "/Game"},  // round the list
      {root + "/Game", ui::FolderStep::previous, root + "/d"},
      {root + "/b", ui::FolderStep::previous, root + "/Game"},
      {root + "/c", ui::FolderStep::next, root + "/d"},  // no such folder: where it would stand
      {root + "/c", ui::FolderStep::previous, root + "/b"},
      {root + "/b", ui::FolderStep::into, root + "/b/inner"},
      {root + "/d", ui::FolderStep::into, root + "/d"},  // nothing inside
      {root + "/b/inner/", ui::FolderStep::out, root + "/b"},
      {root + "/b/../d", ui::FolderStep::next, root + "/Game"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::step_folder(c.typed, c.step), c.to) << c.typed << " step " << static_cast<int>(c.step);
  }
}

}  // namespace
}  // namespace zolta::testing
