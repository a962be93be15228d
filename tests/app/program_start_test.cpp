// The start-up's pieces: the serial-cable CONFIG.BIN in the save folder, the command
// line's one-run overrides, the game-folder choice and the missing-files text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "app/link_config.h"
#include "app/run_game_folder.h"
#include "app/run_settings.h"
#include "game/link_config.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/program.h"
#include "support/scoped_env.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> config_bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  return bytes;
}

TEST(LinkConfig, WordsForTheSerialCable) {
  const std::vector<uint8_t> config = config_bytes(22);
  std::vector<uint8_t> expected = config;
  for (const auto& [word, value] : std::vector<std::pair<size_t, uint16_t>>{{0, 4}, {1, 4}, {2, 28}, {9, 4}}) {
    expected[2 * word] = static_cast<uint8_t>(value);
    expected[2 * word + 1] = 0;
  }
  EXPECT_EQ(game::link_config(config), expected);
  EXPECT_EQ(game::link_config(config_bytes(20)).size(), 20u);
  EXPECT_TRUE(game::link_config(config_bytes(19)).empty());
}

TEST(LinkConfig, SeedingTheSaveFolder) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> game;   // the game folder's CONFIG.BIN
    std::optional<std::vector<uint8_t>> saved;  // the save folder's, before
    std::optional<std::vector<uint8_t>> after;  // the save folder's, after
  };
  const std::vector<uint8_t> mine = config_bytes(30);
  const std::vector<Case> cases = {
      {"no copy yet", config_bytes(24), std::nullopt, game::link_config(config_bytes(24))},
      {"a copy equal to the game's", config_bytes(24), config_bytes(24), game::link_config(config_bytes(24))},
      {"the player's own", config_bytes(24), mine, mine},
      {"an empty copy, left by a full disk", config_bytes(24), std::vector<uint8_t>{}, game::link_config(config_bytes(24))},
      {"a copy cut short", config_bytes(24), config_bytes(10), game::link_config(config_bytes(24))},
      {"a game file of 19 bytes", config_bytes(19), std::nullopt, std::nullopt},
      {"no game file", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path game_folder = dir / "Game";
    const fs::path save = dir / "deep" / "save";
    fs::create_directories(game_folder);
    if (c.game) write_bytes(game_folder / "config.bin", *c.game);
    if (c.saved) write_bytes(save / "CONFIG.BIN", *c.saved);
    EXPECT_EQ(default_link_config(GameDir(game_folder), save), "");
    if (c.after) {
      EXPECT_EQ(read_bytes(save / "CONFIG.BIN"), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(save / "CONFIG.BIN"));
    }
  }
}

// The copy seeded is the one the game's DOS uses: a name in another case is that copy
// (no second file beside it), a link inside the save folder is written through, and a
// link out of it, which the game never follows, is left with what it points to.
TEST(LinkConfig, SeedingTheCopyTheGameUses) {
  struct Case {
    const char* name;
    const char* file;  // the save folder's CONFIG.BIN, by this name
    const char* link;  // when given, a link by this name to `file`
    bool mine;         // the player's own copy, else the game's
    bool seeded;
  };
  const Case cases[] = {
      {"the player's own, in small letters", "config.bin", nullptr, true, false},
      {"the game's, in mixed case", "Config.Bin", nullptr, false, true},
      {"a link to a file of the save folder", "kept/real.bin", "CONFIG.BIN", false, true},
      {"a link out of the save folder", "../Game/CONFIG.BIN", "CONFIG.BIN", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path game_folder = dir / "Game";
    const fs::path save = dir / "save";
    write_bytes(game_folder / "CONFIG.BIN", config_bytes(24));
    fs::create_directories(save);
    const fs::path file = save / c.file;
    if (!fs::exists(file)) write_bytes(file, c.mine ? config_bytes(30) : config_bytes(24));
    if (c.link != nullptr) fs::create_symlink(c.file, save / c.link);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(save)) before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());

    EXPECT_EQ(default_link_config(GameDir(game_folder), save), "");
    const std::vector<uint8_t> expected =
        c.seeded ? game::link_config(config_bytes(24)) : (c.mine ? config_bytes(30) : config_bytes(24));
    EXPECT_EQ(read_bytes(file), expected);
    EXPECT_EQ(read_bytes(game_folder / "CONFIG.BIN"), config_bytes(24)) << "the game folder is never written";
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(save)) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "no second copy";
    if (c.link != nullptr) {
      EXPECT_TRUE(fs::is_symlink(save / c.link));
    }
  }
}

// A write that fails leaves the copy there whole and says why; a FIFO or a link to a
// device in its place is neither waited on nor replaced.
TEST(LinkConfig, WhatCantBeWrittenIsSaidAndLeftWhole) {
  TempDir dir;
  const fs::path game_folder = dir / "Game";
  const fs::path save = dir / "save";
  write_bytes(game_folder / "CONFIG.BIN", config_bytes(24));
  write_bytes(save / "CONFIG.BIN", config_bytes(24));
  std::string said;
  {
    const FileSizeLimit limit{10};
    ASSERT_TRUE(limit.set());
    said = default_link_config(GameDir(game_folder), save);
  }
  const std::string reason = std::error_code(EFBIG, std::generic_category()).message();
  EXPECT_EQ(said, "Saves: couldn't write " + (save / "CONFIG.BIN").string() + ": " + reason);
  EXPECT_EQ(read_bytes(save / "CONFIG.BIN"), config_bytes(24));
  EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1) << "no copy left beside";

  for (const char* kind : {"fifo", "device"}) {
    SCOPED_TRACE(kind);
    fs::remove(save / "CONFIG.BIN");
    if (kind[0] == 'f') {
      ASSERT_EQ(mkfifo((save / "CONFIG.BIN").c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", save / "CONFIG.BIN");
    }
    EXPECT_EQ(default_link_config(GameDir(game_folder), save), "");
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(save / "CONFIG.BIN")));
  }
}

std::optional<Options> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zolta2026");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parse_args(static_cast<int>(argv.size()), argv.data());
}

TEST(RunSettings, OverridesApplyForThisRunOnly) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  Settings saved;
  saved.map = "harbour";
  saved.joystick = 2;
  ASSERT_TRUE(save_settings(file, saved));
  const std::optional<Options> options =
      parse({"--map", "original", "--joystick", "--pc", "286", "--no-sound", "--objects", "towers"});
  ASSERT_TRUE(options);
  const RunSettings run(file, *options);
  EXPECT_EQ(run.live.map, "");
  EXPECT_EQ(run.live.objects, "towers");
  EXPECT_EQ(run.live.joystick, 1);
  EXPECT_EQ(run.live.pc, 1);
  EXPECT_EQ(run.live.effects, 0);
  EXPECT_EQ(run.live.music, 0);
  EXPECT_EQ(run.start, run.live);
  // Nothing changed during the run: the file keeps every value it had.
  std::string reason;
  EXPECT_TRUE(save_changes(file, run.start, run.live, reason)) << reason;
  EXPECT_EQ(load_settings(file), saved);
}

TEST(RunGameFolder, WhereTheSearchLooks) {
  TempDir dir;
  const fs::path good = dir / "Good";
  fs::create_directories(good);
  for (std::string_view name : kRequiredGameFiles) write_bytes(good / std::string(name), {1});

  Options options;
  Settings settings;
  settings.game_folder = path_to_utf8(good);
  GameDirSearch search = search_game_folder(options, settings);
  ASSERT_TRUE(search.dir);
  EXPECT_EQ(search.dir->path, good);

  // A stale setting falls back to the default places, the current folder's Game last;
  // the saved folder heads the list of those searched, and that it's gone is told.
  settings.game_folder = path_to_utf8(dir / "gone");
  search = search_game_folder(options, settings);
  EXPECT_FALSE(search.dir);
  const auto& searched = search.searched;
  EXPECT_NE(std::find(searched.begin(), searched.end(), (fs::current_path() / "Game").lexically_normal()),
            searched.end());
  ASSERT_FALSE(searched.empty());
  EXPECT_EQ(searched[0], dir / "gone");
  EXPECT_EQ(search.problem, "There is no folder " + path_to_utf8(dir / "gone") + ".");

  // --game is searched alone, without a fallback.
  options.game = dir / "wrong";
  search = search_game_folder(options, settings);
  EXPECT_FALSE(search.dir);
  EXPECT_EQ(search.searched, std::vector<fs::path>{dir / "wrong"});
}

// The text names the per-user Game folder, which every copy searches (an installed one
// has no other), and the manual page, which an installed copy has.
TEST(RunGameFolder, MissingFilesText) {
  GameDirSearch search;
  search.missing = {"ZOLTA.EXE", "TITLE.BIN"};
  search.searched = {"/opt/zolta/Game", "/home/me/Game"};
  const ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  for (const auto& [home, folder] : {std::pair<std::optional<std::string>, std::string>{"/home/me", "~/.local/share/ZOLTA2026/Game"},
                                     {std::nullopt, "a folder named Game"}}) {
    const ScopedEnv home_env("HOME", home);
    EXPECT_EQ(missing_game_files_text(search),
              "ZOLTA! 2026 needs the game files from your copy of ZOLTA! for DOS.\n\n"
              "Missing: ZOLTA.EXE, TITLE.BIN\n\n"
              "Searched:\n  /opt/zolta/Game\n  /home/me/Game\n\n"
              "Copy your DOS ZOLTA! files into " + folder + " (see man 6 zolta2026).");
  }
}

}  // namespace
}  // namespace zolta::testing
