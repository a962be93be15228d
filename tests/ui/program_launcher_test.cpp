// zolta2026 starting with its launch menu, each run on an X display of its own, driven
// by xdotool and photographed with ImageMagick: the menu by default, settings changed
// and saved, Play starting the fake game, Esc Esc, no game folder (also with
// --no-launcher) and the folder dialog, --game as players give it, a saved folder gone,
// the DOS release on the versions line, and the key sheet over the held race.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "support/window_support.h"
#include "support/display.h"
#include "support/forced_crc.h"
#include "support/program.h"
#include "ui/key_sheet.h"
#include "assets/game_dir.h"
#include "assets/game_versions.h"
#include "support/wait.h"
#include "ui/text_fit.h"
#include "ui/window_size.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kWarning = 0xFF6464;
constexpr uint32_t kFound = 0x62D96B;
constexpr uint32_t kCaution = 0xFFA64D;


class ProgramLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    ASSERT_FALSE(find_program("xdotool").empty());
    ASSERT_FALSE(find_program("import").empty());
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
    if (!old_path_.empty()) ::setenv("PATH", old_path_.c_str(), 1);
  }

  // Starts the program; its result arrives when it ends.
  void start(std::vector<std::string> args) {
    runner_ = std::thread([this, args] { result_ = run_program(folder_, args, Video::x11); });
  }
  ProgramResult finish() {
    runner_.join();
    return result_;
  }

  // The program's window, once it is there.
  std::string window() { return find_window("ZOLTA! 2026"); }

  void keys(const std::vector<std::string>& names) { ASSERT_TRUE(type_keys(names, 60)); }

  // A stand-in folder dialog on the search path that answers `answer`.
  void stand_in_zenity(const std::string& answer) {
    const fs::path bin = folder_.dir / "bin";
    fs::create_directories(bin);
    write_text(bin / "zenity", "#!/bin/sh\necho '" + answer + "'\n");
    ::chmod((bin / "zenity").c_str(), 0755);
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }

  // The window photographed until `ready` holds (up to ten seconds); also kept in the
  // build folder's screenshots.
  std::unique_ptr<Shot> photo(const std::string& id, const std::string& name,
                              const std::function<bool(const Shot&)>& ready) {
    return photograph(id, folder_.dir / (name + ".bmp"), name, ready);
  }

  static bool menu_drawn(const Shot& shot) { return count(shot, kGold) > 200 && count(shot, kBackground) > 100000; }

  OwnDisplay display_;
  ProgramFolder folder_{kShowGame};
  std::thread runner_;
  ProgramResult result_;
  std::string old_path_;
};

// The upper half of the fake game's picture is colour 1 (EGA blue).
bool game_shown(const fs::path& bmp) {
  const Shot shot(bmp.string());
  return shot.ok() && count(shot, 0x0000AA) > 10000;
}

TEST_F(ProgramLauncher, SettingsChangedThenPlay) {
  start({"--game", folder_.game.string(), "--shot", "1", "--quit-after", "1.5"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const auto menu = photo(id, "launcher_menu", menu_drawn);
  ASSERT_TRUE(menu_drawn(*menu));
  EXPECT_EQ(count(*menu, kWarning), 0);  // the game folder was found
  // Play is selected: up to Scaling (Smooth) and This screen (Skip), back down to Play.
  keys({"Up", "Up", "Right", "Down", "Right", "Down", "Return"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(game_shown(folder_.work / "shot_1.bmp")) << run.err;
  const std::string settings = read_text(folder_.settings_file());
  EXPECT_NE(settings.find("scaling = smooth"), std::string::npos) << settings;
  EXPECT_NE(settings.find("launcher = off"), std::string::npos) << settings;

  // Switched off, the menu stays away: the race starts at once.
  start({"--game", folder_.game.string(), "--quit-after", "1"});
  const ProgramResult skipped = finish();
  EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
  EXPECT_FALSE(skipped.timed_out);
}

TEST_F(ProgramLauncher, EscEscQuits) {
  start({"--game", folder_.game.string(), "--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(id, "launcher_quit", menu_drawn)));
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("Machine"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_.settings_file()));  // nothing changed in the menu: nothing written
  EXPECT_FALSE(fs::exists(folder_.work / "shot_1.bmp"));
}

// No game folder: the menu says what is missing, even with --no-launcher; a stand-in
// zenity on the search path picks the fake game's folder, and Play starts it.
TEST_F(ProgramLauncher, NoGameFolderThenPicked) {
  stand_in_zenity(folder_.game.string());

  const fs::path empty = folder_.dir / "empty";
  fs::create_directories(empty);
  start({"--game", empty.string(), "--no-launcher", "--shot", "1", "--quit-after", "1.5"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const auto missing = photo(id, "launcher_no_game", [](const Shot& s) {
    return menu_drawn(s) && count(s, kWarning) > 1000;
  });
  EXPECT_GT(count(*missing, kWarning), 1000);  // "Not found - Enter to choose" and the problem text
  // At 1280 x 960 (the canvas at scale 2) the problem is longer than its line: it keeps its
  // start and ends with "...".
  EXPECT_GT(text_row(*missing, 2, 16, "Not all ZOLTA! files are there (missing ZOLTA.EXE, BIGZOL.BIN, CONFIG.BIN...",
                     kWarning),
            0);
  keys({"Return"});  // row 0: the dialog, which answers with the game folder and selects Play
  const auto found = photo(id, "launcher_picked", [](const Shot& s) { return menu_drawn(s) && count(s, kWarning) == 0; });
  EXPECT_EQ(count(*found, kWarning), 0);
  keys({"Return"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The missing files and where they go are logged too.
  EXPECT_NE(run.err.find("Missing: ZOLTA.EXE, BIGZOL.BIN, CONFIG.BIN"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("WINNER.BIN\n\nSearched:\n  " + empty.string() +
                         "\n\nCopy your DOS ZOLTA! files into ~/ZOLTA2026/Game (see man 6 zolta2026)."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(game_shown(folder_.work / "shot_1.bmp")) << run.err;
  EXPECT_NE(read_text(folder_.settings_file()).find("game_folder = " + folder_.game.string()), std::string::npos);
}

// Without a folder dialog the path is typed on the menu: one that starts with "~" starts
// at the home folder, as in a shell, and is saved whole.
TEST_F(ProgramLauncher, ATypedFolderMayStartAtTheHomeFolder) {
  const fs::path mine = folder_.home / "dos games" / "Game";
  fs::create_directories(mine.parent_path());
  fs::rename(folder_.game, mine);
  const fs::path empty = folder_.dir / "empty";
  const fs::path no_dialog = folder_.dir / "bin";  // a search path without zenity
  fs::create_directories(empty);
  fs::create_directories(no_dialog);
  const std::vector<std::string> argv =
      with_env(background_program(folder_, {"--game", empty.string()}), {"PATH=" + no_dialog.string()});
  RunResult run;
  runner_ = std::thread([&run, argv] {
    RunOptions options;
    options.timeout_ms = 90'000;
    run = run_process(argv, options);
  });
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  photo(id, "launcher_typed_home_missing", [](const Shot& s) { return menu_drawn(s) && count(s, kWarning) > 1000; });
  keys({"Return"});  // row 0: the typed path
  ASSERT_EQ(run_command({"xdotool", "type", "--delay", "40", "~/dos games/Game"}), 0);
  keys({"Return"});
  const auto found =
      photo(id, "launcher_typed_home_found", [](const Shot& s) { return menu_drawn(s) && count(s, kWarning) == 0; });
  EXPECT_EQ(count(*found, kWarning), 0);
  keys({"Escape", "Escape"});
  runner_.join();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  const std::string settings = read_text(folder_.settings_file());
  EXPECT_NE(settings.find("game_folder = " + mine.string() + "\n"), std::string::npos) << settings;
}

// A hand-edited settings.ini, saved with a byte-order mark, whose map is a path and whose
// player name has a letter the game can't show, and a game folder named with letters
// beyond ASCII: the map and the name count as unset, the menu says once what was left
// out of the file, above the help and beside the versions' lines, until a setting
// changes, and the folder's name reads as it is spelt.
TEST_F(ProgramLauncher, WhatSettingsLeftOutAndAFolderNamedInAnyLetters) {
  const fs::path game = folder_.dir / "Spiele Zölta Café";
  fs::copy(folder_.game, game);
  fs::create_directories(folder_.settings_file().parent_path());
  const std::string by_hand = "\xEF\xBB\xBF# by hand\nmap = ../../x\nscaling = sharp\nplayer_name = Jörg\n";
  write_text(folder_.settings_file(), by_hand);
  start({"--game", game.string(), "--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  // At 1280 x 960 the canvas is 640 x 480 at scale 2: the values at x 176 cut to 52
  // characters, the DOS line in the status area and the notice under it.
  const std::string told = "Left out of settings.ini, not understood: lines 2, 4.";
  const auto menu = photo(id, "launcher_left_out", [&](const Shot& s) { return text_row(s, 2, 16, told, kWarning) > 0; });
  const int told_y = text_row(*menu, 2, 16, told, kWarning);
  EXPECT_GT(told_y, 0);
  // The fake game is no release the program knows: its line is orange and says so.
  const std::string dos_line = "Spiele Zölta Café  (unknown release: no Enhanced 3D view)";
  const int dos_y = text_row(*menu, 2, 16, "DOS", 0xC5CAD6);
  EXPECT_TRUE(text_at(*menu, 2, 104, dos_y, dos_line, kCaution)) << dos_y;
  EXPECT_GT(told_y, dos_y + 8);
  const int map_y = text_row(*menu, 2, 16, "Map", 0xC5CAD6);
  const int folder_y = text_row(*menu, 2, 16, "Game folder", 0xC5CAD6);
  EXPECT_TRUE(text_at(*menu, 2, 176, map_y, "< Original >", 0xEEF0F4)) << map_y;
  EXPECT_TRUE(text_at(*menu, 2, 176, folder_y, ui::fit_left(game.string(), 52), 0xEEF0F4)) << folder_y;
  // A change (Scaling, two rows up from Play) ends the word; the DOS line stays.
  keys({"Up", "Up", "Right"});
  const auto changed = photo(id, "launcher_left_out_gone", [&](const Shot& s) {
    return text_row(s, 2, 16, told, kWarning) == -1;
  });
  EXPECT_TRUE(text_at(*changed, 2, 104, dos_y, dos_line, kCaution));
  EXPECT_EQ(text_row(*changed, 2, 16, told, kWarning), -1);
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("WARN: Couldn't understand lines 2, 4 of "), std::string::npos) << run.err;
  // The file as it was is kept beside the saved one, which names no map and no player.
  EXPECT_EQ(read_text(fs::path(folder_.settings_file().string() + ".bad")), by_hand);
  const std::string saved = read_text(folder_.settings_file());
  EXPECT_NE(saved.find("\nmap = \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nplayer_name = \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("scaling = smooth"), std::string::npos) << saved;
}

// The display going away under the menu (a logout) loses no setting changed on it: the
// change is saved before the program ends, as on any other way out.
TEST_F(ProgramLauncher, ASettingChangedIsSavedWhenTheDisplayGoesAway) {
  start({"--game", folder_.game.string()});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(id, "launcher_before_loss", menu_drawn)));
  // Scaling, two rows up from Play: smooth.
  keys({"Up", "Up", "Right"});
  const auto changed = photo(id, "launcher_changed_before_loss",
                             [](const Shot& s) { return text_row(s, 2, 176, "< Smooth >", 0xEEF0F4) > 0; });
  ASSERT_GT(text_row(*changed, 2, 176, "< Smooth >", 0xEEF0F4), 0);
  display_.end();
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_NE(run.err.find("WARN: The display went away: keeping what would be lost."), std::string::npos) << run.err;
  const std::string saved = read_text(folder_.settings_file());
  EXPECT_NE(saved.find("scaling = smooth\n"), std::string::npos) << saved;
}

// Maps named with a control character or a space at an end aren't offered: settings.ini
// couldn't keep the name, so Right on the Map row takes the next map, whose name the
// file keeps exactly, and the menu says (printable) what it left out.
TEST_F(ProgramLauncher, MapNamesSettingsCantKeepAreNotOffered) {
  const fs::path maps = folder_.preferences() / "maps";
  for (const char* name : {"Bay\x1b[2Jside.zmap", "Quay .zmap", "Harbour\xE2\x80\xAE.zmap"}) write_text(maps / name, "x");
  start({"--game", folder_.game.string(), "--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(id, "launcher_unlisted_maps", menu_drawn)));
  keys({"Up", "Up", "Up", "Up", "Up", "Up", "Right", "Escape", "Escape"});  // from Play up to Map
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("WARN: Unlisted (names settings.ini can't keep): \"Bay?[2Jside.zmap\" and 1 more.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  const std::string saved = read_text(folder_.settings_file());
  EXPECT_NE(saved.find("\nmap = Harbour\xE2\x80\xAE\n"), std::string::npos) << saved;
}

// The real folder dialog, driven by xdotool: it opens on the game folder in use, and
// its location field takes the path of another copy.
TEST_F(ProgramLauncher, RealZenityPicksTheFolder) {
  if (find_program("zenity").empty()) GTEST_SKIP() << "zenity is not installed";
  ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no settings service on the test display
  const fs::path other = folder_.dir / "Other copy";
  fs::copy(folder_.game, other);
  start({"--game", folder_.game.string(), "--launcher", "--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(id, "launcher_zenity", menu_drawn)));
  keys({"Down", "Down", "Down", "Return"});  // past Quit to the Game folder row
  std::string out;
  // The dialog once it is on the screen: a window that isn't yet can't take the focus.
  run_command({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Choose the game folder"}, &out,
              kHangBound_ms);
  const std::string dialog = out.substr(0, out.find('\n'));
  ASSERT_FALSE(dialog.empty());
  run_command({"xdotool", "windowfocus", "--sync", dialog}, nullptr, 10'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  keys({"ctrl+l"});
  ASSERT_EQ(run_command({"xdotool", "type", "--delay", "20", other.string()}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keys({"Return"});
  const bool closed = wait_for(
      [] { return run_command({"xdotool", "search", "--name", "Choose the game folder"}, nullptr, 30'000) != 0; },
      kHangBound_ms, std::chrono::milliseconds(200));
  ASSERT_TRUE(closed);
  run_command({"xdotool", "windowfocus", "--sync", id}, nullptr, 10'000);
  // The menu with the other copy's folder in it.
  photo(id, "launcher_zenity_picked", [&](const Shot& s) {
    return menu_drawn(s) && text_row(s, 2, 176, ui::fit_left(other.string(), 52), 0xEEF0F4) > 0;
  });
  keys({"Return"});  // Play, selected after the pick
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(read_text(folder_.settings_file()).find("game_folder = " + other.string()), std::string::npos)
      << read_text(folder_.settings_file());
}

// --game as a player may give it: ZOLTA.EXE's own path starts the race in its folder;
// a folder that isn't there, a file and an empty path are said for what they are, on the
// menu and in the log, instead of as 25 missing files.
TEST_F(ProgramLauncher, GameFolderGivenAsPeopleGiveIt) {
  start({"--game", (folder_.game / "ZOLTA.EXE").string(), "--no-launcher", "--quit-after", "1"});
  const ProgramResult race = finish();
  ASSERT_FALSE(race.timed_out) << race.err;
  EXPECT_EQ(race.exit_code, 0) << race.err;
  EXPECT_NE(race.err.find("Game folder: " + folder_.game.string() + "\n"), std::string::npos) << race.err;

  const fs::path nowhere = folder_.dir / "nowhere";
  const fs::path file = folder_.game / "BIGZOL.BIN";
  struct Case {
    std::string given;
    std::string told;
  };
  const Case cases[] = {
      {nowhere.string(), "There is no folder " + nowhere.string() + "."},
      {file.string(), file.string() + " is a file: give the folder that holds ZOLTA.EXE and the other game files."},
      {"", "The game folder's path is empty."},
  };
  for (const Case& c : cases) {
    start({"--game", c.given, "--no-launcher", "--quit-after", "1"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    // At 1280 x 960 the problem line holds 76 characters.
    const std::string shown = ui::fit_right(c.told, 76);
    const auto menu =
        photo(id, "launcher_given_path", [&](const Shot& s) { return text_row(s, 2, 16, shown, kWarning) > 0; });
    EXPECT_GT(text_row(*menu, 2, 16, shown, kWarning), 0) << c.given;
    keys({"Escape", "Escape"});
    const ProgramResult run = finish();
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("for DOS.\n\n" + c.told + "\n\nSearched:\n  " + c.given + "\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Missing:"), std::string::npos) << run.err;
  }
}

// The saved game folder has gone: the menu says so and the log lists it first among the
// folders searched; a path picked relative to the program's folder is saved whole.
TEST_F(ProgramLauncher, SavedFolderGoneThenARelativePathPicked) {
  if (find_game_dir(std::nullopt).dir) GTEST_SKIP() << "a game folder lies where the program looks by default";
  stand_in_zenity("../Game");  // the program runs in folder_.work
  const fs::path gone = folder_.dir / "gone";
  fs::create_directories(folder_.settings_file().parent_path());
  write_text(folder_.settings_file(), "game_folder = " + gone.string() + "\n");
  start({"--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const std::string told = ui::fit_right("There is no folder " + gone.string() + ".", 76);
  const auto menu =
      photo(id, "launcher_saved_gone", [&](const Shot& s) { return text_row(s, 2, 16, told, kWarning) > 0; });
  EXPECT_GT(text_row(*menu, 2, 16, told, kWarning), 0);
  keys({"Return"});  // row 0: the dialog answers with the relative path
  const auto found = photo(id, "launcher_relative_picked",
                           [](const Shot& s) { return menu_drawn(s) && count(s, kWarning) == 0; });
  EXPECT_EQ(count(*found, kWarning), 0);
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The saved folder first, then the default places.
  EXPECT_NE(run.err.find("Searched:\n  " + gone.string() + "\n  /"), std::string::npos) << run.err;
  const std::string settings = read_text(folder_.settings_file());
  EXPECT_NE(settings.find("game_folder = " + folder_.game.string() + "\n"), std::string::npos) << settings;
}

// Where the menu shows the versions: the DOS release the program knows in green, named;
// another ZOLTA.EXE in orange, with what it costs.
TEST_F(ProgramLauncher, TheReleaseShownWithTheVersions) {
  const fs::path known = folder_.dir / "Known";
  fs::copy(folder_.game, known);
  std::vector<uint8_t> exe = fake_exe(kZoltaExeSize);
  force_crc(exe, kZoltaExeCrc);
  write_bytes(known / "ZOLTA.EXE", exe);
  stand_in_zenity(folder_.game.string());
  start({"--game", known.string(), "--launcher", "--quit-after", "1"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const auto right = photo(id, "launcher_known_release", [](const Shot& s) {
    return text_row(s, 2, 104, "Known  (v1.1, English)", kFound) > 0;
  });
  EXPECT_GT(text_row(*right, 2, 104, "Known  (v1.1, English)", kFound), 0);
  keys({"Down", "Down", "Down", "Return"});  // past Quit to the Game folder row: the fake game's folder
  const std::string other = "Game  (unknown release: no Enhanced 3D view)";
  const auto unknown = photo(id, "launcher_unknown_release", [&](const Shot& s) {
    return text_row(s, 2, 104, other, kCaution) > 0;
  });
  EXPECT_GT(text_row(*unknown, 2, 104, other, kCaution), 0);
  EXPECT_EQ(count(*unknown, kFound), 0);
  keys({"Escape", "Escape"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// Ctrl+H in the race: the key sheet over the dimmed game, which stands still meanwhile.
TEST_F(ProgramLauncher, KeySheetInTheRace) {
  start({"--game", folder_.game.string(), "--no-launcher", "--press", "1:ctrl+h", "--shot", "2", "--wav", "sheet.wav",
         "--quit-after", "3"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Wav wav(folder_.work / "sheet.wav");
  EXPECT_GE(wav.seconds(), 1.0);
  EXPECT_LT(wav.seconds(), 1.6);  // held from 1 s on

  const Shot shot((folder_.work / "shot_2.bmp").string());
  ASSERT_TRUE(shot.ok());
  std::error_code error;
  fs::create_directories(fs::path(ZOLTA_BUILD_DIR) / "screenshots", error);
  fs::copy_file(folder_.work / "shot_2.bmp", fs::path(ZOLTA_BUILD_DIR) / "screenshots" / "key_sheet.bmp",
                fs::copy_options::overwrite_existing, error);
  // 1280 x 960 at scale 2: the 976 x 596 panel in the middle, its title in gold.
  const int x0 = (1280 / 2 - 488) / 2 * 2;
  const int y0 = (960 / 2 - 298) / 2 * 2;
  EXPECT_EQ(shot.at(x0 + 4, y0 + 4), kBackground);
  EXPECT_EQ(shot.at(x0 - 1, y0 - 1), 0x2E3A5Cu);
  int title = 0;
  for (int y = y0 + 24; y < y0 + 56; ++y) {
    for (int x = x0 + 24; x < x0 + 24 + 4 * 32; ++x) title += shot.at(x, y) == kGold;
  }
  EXPECT_GT(title, 100);
  EXPECT_GT(count(shot, 0xEEF0F4), 500);  // the keys
  // Outside the panel the game shows through, dimmed.
  const uint32_t outside = shot.at(20, 20);
  EXPECT_NE(outside, 0x0000AAu);
  EXPECT_NE(outside, 0xFF00FFu);
}

// Made 320 x 200 by something that ignores its minimum size, the window grows back to
// where the menu fits with its selected row and its key line, and then the race's key
// sheet with its way back.
TEST_F(ProgramLauncher, AWindowMadeTooSmallGrowsBack) {
  start({"--game", folder_.game.string(), "--quit-after", "80"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(id, "launcher_small_before", menu_drawn)));
  const int w = ui::kMinimumWindowWidth;
  const int h = ui::kMinimumWindowHeight;
  EXPECT_EQ(window_minimum(id), std::to_string(w) + " by " + std::to_string(h));
  const auto [grown_w, grown_h] = shrink_window(id, 320, 200, w, h, kHangBound_ms);
  EXPECT_GE(grown_w, w);
  ASSERT_GE(grown_h, h);

  const std::string key_line = "Up/Down choose   Left/Right change   Enter select   Esc quit";
  const auto menu_whole = [&](const Shot& s) {
    return s.width() >= w && s.height() >= h && text_at(s, 1, 16, s.height() - 14, key_line, 0x7C8396) &&
           text_row(s, 1, 16, "> Play", kGold) > 0;
  };
  EXPECT_TRUE(menu_whole(*photo(id, "launcher_small", menu_whole)));

  keys({"Return"});  // Play
  const auto racing = [](const Shot& s) { return count(s, 0x0000AA) > 10000; };
  ASSERT_TRUE(racing(*photo(id, "race_small", racing)));
  keys({"ctrl+h"});
  const std::string way_back = "Paused. Esc, Enter or Ctrl+H: back to the game.";
  const auto sheet_whole = [&](const Shot& s) {
    if (ui::key_sheet_scale(s.width(), s.height()) != 1) return false;
    return text_at(s, 1, (s.width() - 488) / 2 + 12, (s.height() - 298) / 2 + 264, way_back, 0xD6DAE4);
  };
  EXPECT_TRUE(sheet_whole(*photo(id, "key_sheet_small", sheet_whole)));
  keys({"alt+q"});
  const ProgramResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace
}  // namespace zolta::testing
