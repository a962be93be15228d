/*
 * Checks how the game folder is found and its files are read. A search takes either one given path
 * or a list of candidates in order of preference, and reports the folders searched, the game
 * folder if complete, and otherwise what is missing from the best candidate. The folder object it
 * yields lists its files when made and reads them later by name, so the last tests change the disk
 * between those two steps. Several tests alter the current folder or the environment, which belong
 * to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>

#include "assets/game_dir.h"
#include "assets/paths.h"
#include "assets/user_folder.h"
#include "game_dir_test_util.h"
#include "support/hostile_files.h"
#include "support/scoped_env.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;

TEST(GameDirSearch, GivenFolderThatDoesNotExist) {
  test::TempDir tmp;
  const fs::path missing = tmp / "nowhere";
  const GameDirSearch search = find_game_dir(missing);
  ASSERT_EQ(search.searched.size(), 1u);
  EXPECT_EQ(search.searched[0], missing);
  EXPECT_FALSE(search.dir);
  EXPECT_EQ(search.versions.folder, missing);
  ASSERT_EQ(search.missing.size(), kRequiredGameFiles.size());
  for (size_t i = 0; i < kRequiredGameFiles.size(); ++i) {
    EXPECT_EQ(search.missing[i], kRequiredGameFiles[i]);
    // Equal text would also pass for a copy, so the addresses are compared: the views must not
    // point into storage that ends with the search.
    EXPECT_EQ(search.missing[i].data(), kRequiredGameFiles[i].data());  // views into the table
  }
}

TEST(GameDirSearch, GivenRelativeFolderStaysRelative) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "Zolta");
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  const GameDirSearch search = find_game_dir(fs::path("Zolta"));
  // Restored before the checks, since a failing ASSERT leaves the test at once and would keep the
  // whole process in the temporary folder.
  fs::current_path(before);
  ASSERT_EQ(search.searched.size(), 1u);
  EXPECT_EQ(search.searched[0], fs::path("Zolta"));
  ASSERT_TRUE(search.dir);
  EXPECT_EQ(search.dir->path, fs::path("Zolta"));
  EXPECT_TRUE(search.missing.empty());
}

// A path as a player may give it: ZOLTA.EXE's own stands for its folder; what is no
// folder at all is said as such, not as 25 missing files.
TEST(GameDirSearch, GivenPathsThatAreNoFolder) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "Game");
  fs::create_directories(tmp / "Lone");
  test::write_text(tmp / "Lone" / "zolta.exe", "MZ");
  struct Case {
    fs::path given;
    fs::path searched;
    bool found;
    size_t missing;
    std::string problem;
  };
  const std::string game = path_to_utf8(tmp / "Game");
  // An empty problem does not mean success: the lone program file sits in a real folder, so the
  // result is reported through the missing files, all but ZOLTA.EXE. The problem text is for paths
  // that name no folder, and then every required file counts as missing.
  const Case cases[] = {
      {tmp / "Game" / "ZOLTA.EXE", tmp / "Game", true, 0, ""},
      {tmp / "Lone" / "zolta.exe", tmp / "Lone", false, kRequiredGameFiles.size() - 1, ""},
      {tmp / "Game" / "BIGZOL.BIN", tmp / "Game" / "BIGZOL.BIN", false, kRequiredGameFiles.size(),
       game + "/BIGZOL.BIN is a file: give the folder that holds ZOLTA.EXE and the other game files."},
      {tmp / "Game" / "ZOLTA.EXE" / "x", tmp / "Game" / "ZOLTA.EXE" / "x", false, kRequiredGameFiles.size(),
       "There is no folder " + game + "/ZOLTA.EXE/x."},
      {tmp / "nowhere", tmp / "nowhere", false, kRequiredGameFiles.size(),
       "There is no folder " + path_to_utf8(tmp / "nowhere") + "."},
      {fs::path(), fs::path(), false, kRequiredGameFiles.size(), "The game folder's path is empty."},
  };
  for (const Case& c : cases) {
    const GameDirSearch search = find_game_dir(c.given);
    ASSERT_EQ(search.searched.size(), 1u) << c.given;
    EXPECT_EQ(search.searched[0], c.searched) << c.given;
    EXPECT_EQ(search.dir.has_value(), c.found) << c.given;
    if (search.dir) {
      EXPECT_EQ(search.dir->path, c.searched);
    }
    EXPECT_EQ(search.missing.size(), c.missing) << c.given;
    EXPECT_EQ(search.problem, c.problem) << c.given;
  }
}

TEST(GameDirSearch, CandidatesBesideTheProgramItsParentsThenCurrentFolder) {
  test::TempDir tmp;
  const fs::path base = tmp / "a/b/c/d/e/bin";
  const fs::path current = tmp / "work";
  const auto candidates = game_dir_candidates(path_to_utf8(base) + "/", current);
  // The program's own folder and four parents are tried, so a/Game is already too far up. The
  // slash at the end of the program folder must not count as a level of its own.
  const std::vector<fs::path> expected = {base / "Game",       tmp / "a/b/c/d/e/Game", tmp / "a/b/c/d/Game",
                                          tmp / "a/b/c/Game", tmp / "a/b/Game",       current / "Game"};
  EXPECT_EQ(candidates, expected);
}

TEST(GameDirSearch, CandidatesNearTheRootAndRepeatsDropped) {
  // A program directly below the root: its folder, the root, then the current folder.
  EXPECT_EQ(game_dir_candidates(fs::path("/opt/"), "/srv"),
            (std::vector<fs::path>{"/opt/Game", "/Game", "/srv/Game"}));
  // The program in the current folder: one "Game" for both.
  test::TempDir tmp;
  std::vector<fs::path> expected;
  // Builds the same five levels by hand, but stops at the root, which is its own parent. A
  // temporary folder at /tmp/x would give three entries: /tmp/x/Game, /tmp/Game and /Game.
  for (fs::path dir = tmp.path(); expected.size() < 5; dir = dir.parent_path()) {
    expected.push_back(dir / "Game");
    if (dir.parent_path() == dir) break;
  }
  EXPECT_EQ(game_dir_candidates(path_to_utf8(tmp.path()) + "/", tmp.path()), expected);
  // Candidates are normalised; without a program folder only the current folder is searched.
  EXPECT_EQ(game_dir_candidates(std::nullopt, tmp / "x/.."), (std::vector<fs::path>{tmp / "Game"}));
  // The per-user game folder comes last, once.
  EXPECT_EQ(game_dir_candidates(fs::path("/opt/"), "/srv", "/home/me/.local/share/ZOLTA2026/Game"),
            (std::vector<fs::path>{"/opt/Game", "/Game", "/srv/Game", "/home/me/.local/share/ZOLTA2026/Game"}));
  // The per-user folder is normalised before repeats are dropped, so /srv/./Game is recognised as
  // the current folder's /srv/Game.
  EXPECT_EQ(game_dir_candidates(std::nullopt, "/srv", "/srv/./Game"), (std::vector<fs::path>{"/srv/Game"}));
}

// Where an installed copy's player puts the game: the per-user folder's Game/, found when
// nothing nearer the program holds the game.
TEST(GameDirSearch, WithoutAFolderThePerUserGameFolderIsSearchedLast) {
  test::TempDir tmp;
  const testing::ScopedEnv data_home("XDG_DATA_HOME", tmp.path().string());
  test::make_dos_folder(tmp / "ZOLTA2026/Game");
  const GameDirSearch search = find_game_dir(std::nullopt);
  ASSERT_FALSE(search.searched.empty());
  EXPECT_EQ(search.searched.back(), tmp / "ZOLTA2026/Game");
  // This holds as long as no candidate nearer the test program or the current folder has a
  // complete game, because the first complete one wins.
  ASSERT_TRUE(search.dir);
  EXPECT_EQ(search.dir->path, tmp / "ZOLTA2026/Game");
}

TEST(UserFolder, FromTheEnvironmentAndShownFromHome) {
  const testing::ScopedEnv data_home("XDG_DATA_HOME");
  const testing::ScopedEnv home("HOME");
  const struct {
    const char* data_home;  // null: unset
    const char* home;
    const char* folder;
  } folders[] = {
      {"/data", "/home/me", "/data/ZOLTA2026"},
      {"", "/home/me", "/home/me/.local/share/ZOLTA2026"},
      {nullptr, "/home/me", "/home/me/.local/share/ZOLTA2026"},
      {nullptr, nullptr, ""},
  };
  // An empty XDG_DATA_HOME counts as unset and falls back to HOME. With neither variable the
  // result is an empty path, and the game folder must then be empty too, not a relative "Game"
  // that would depend on the current folder.
  for (const auto& c : folders) {
    c.data_home != nullptr ? ::setenv("XDG_DATA_HOME", c.data_home, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home != nullptr ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(user_folder(), fs::path(c.folder)) << (c.data_home ? c.data_home : "unset");
    EXPECT_EQ(user_game_folder(), c.folder[0] != '\0' ? fs::path(c.folder) / "Game" : fs::path());
  }
  const struct {
    const char* home;
    const char* folder;
    const char* shown;
  } shown[] = {
      {"/home/me", "/home/me/.local/share/ZOLTA2026/Game", "~/.local/share/ZOLTA2026/Game"},
      {"/home/me/", "/home/me/Game", "~/Game"},
      {"/home/me", "/home/me", "~"},
      {"/home/me", "/home/meow/Game", "/home/meow/Game"},
      {"/", "/data/Game", "/data/Game"},
  };
  // HOME is matched by whole path parts, so /home/me does not shorten /home/meow, and a slash at
  // its end makes no difference. A HOME of / shortens nothing here.
  for (const auto& c : shown) {
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(shown_from_home(c.folder), c.shown) << c.home << " " << c.folder;
  }
}

TEST(GameDirSearch, FindsTheFirstCompleteCandidateInOrder) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "one", {"ZX.BIN"});
  test::make_dos_folder(tmp / "two/sub");
  test::make_dos_folder(tmp / "three");
  // The first folder lacks one file and the second holds the game one level down, so dir names the
  // subfolder while versions.folder keeps the candidate itself. The third is complete too but
  // comes later; it is still listed as searched.
  const GameDirSearch search = search_game_dirs({tmp / "one", tmp / "two", tmp / "three"});
  ASSERT_TRUE(search.dir);
  EXPECT_EQ(search.dir->path, tmp / "two/sub");
  EXPECT_EQ(search.versions.folder, tmp / "two");
  EXPECT_TRUE(search.missing.empty());
  EXPECT_EQ(search.searched.size(), 3u);
}

TEST(GameDirSearch, MostCompleteCandidateWinsAndEarlierWinsTies) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "one", {"ZX.BIN", "SCORE.BIN"});
  test::make_dos_folder(tmp / "two", {"TITLE.BIN", "BIGZOL.BIN"});
  test::make_dos_folder(tmp / "three", {"ZOLTA.EXE", "ZX.BIN", "TITLE.BIN"});
  // The first candidate lacks three files and the other two lack two each, so the earlier of
  // those, "one", is reported. Its missing files come back with SCORE.BIN first, although the
  // helper was told to leave out ZX.BIN first.
  const GameDirSearch search = search_game_dirs({tmp / "three", tmp / "one", tmp / "two"});
  EXPECT_FALSE(search.dir);
  EXPECT_EQ(search.versions.folder, tmp / "one");
  EXPECT_EQ(search.missing, (std::vector<std::string_view>{"SCORE.BIN", "ZX.BIN"}));
}

TEST(GameDirSearch, WithoutAFolderTheCurrentFoldersGameIsSearched) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "Game");
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  const GameDirSearch search = find_game_dir(std::nullopt);
  fs::current_path(before);
  // The current folder's, then only the per-user folder's.
  ASSERT_GE(search.searched.size(), 2u);
  // The per-user folder takes the last place, so the current folder's entry is the one before it.
  EXPECT_EQ(search.searched[search.searched.size() - 2], tmp / "Game");
  EXPECT_EQ(search.searched.back(), user_game_folder().lexically_normal());
  ASSERT_TRUE(search.dir);
  EXPECT_EQ(search.dir->path, tmp / "Game");
}

TEST(GameDirSearch, WithoutAFolderGameBesideTheProgramComesFirst) {
  std::error_code ec;
  // On Linux this link leads to the running program, which gives the expected folder independently
  // of the code under test.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  const GameDirSearch search = find_game_dir(std::nullopt);
  ASSERT_FALSE(search.searched.empty());
  EXPECT_EQ(search.searched.front(), (program.parent_path() / "Game").lexically_normal());
}

TEST(GameDirFiles, NamesMatchWithoutCaseAndReadWholeFiles) {
  test::TempDir tmp;
  // Both files are left out here and written below in other spellings, so that on a case-sensitive
  // disk no exact match can hide a failure to ignore case.
  test::make_dos_folder(tmp.path(), {"ZOLTA.EXE", "TITLE.BIN"});
  test::write_text(tmp / "zolta.exe", "MZ exe");
  // An empty file must read as an empty result, not as an error.
  test::write_file(tmp / "Title.Bin", {});
  fs::create_directories(tmp / "SCORES");
  // A link counts as what it leads to: the one to a file can be read, the one to a folder is not
  // found, just like the folder itself.
  fs::create_symlink(tmp / "zolta.exe", tmp / "LINK.EXE");
  fs::create_directory_symlink(tmp / "SCORES", tmp / "FOLDER.LNK");

  const GameDirSearch search = find_game_dir(tmp.path());
  ASSERT_TRUE(search.dir);
  const GameDir& dir = *search.dir;
  EXPECT_EQ(dir.find("TITLE.BIN"), tmp / "Title.Bin");
  EXPECT_EQ(dir.read("TITLE.BIN"), std::vector<uint8_t>{});
  EXPECT_EQ(dir.read("ZOLTA.EXE"), (std::vector<uint8_t>{'M', 'Z', ' ', 'e', 'x', 'e'}));
  EXPECT_EQ(dir.read("link.exe"), dir.read("ZOLTA.EXE"));
  EXPECT_FALSE(dir.find("SCORES"));
  EXPECT_FALSE(dir.find("FOLDER.LNK"));
  EXPECT_EQ(std::count(dir.files.begin(), dir.files.end(), "LINK.EXE"), 1);
}

TEST(GameDirFiles, ReadErrors) {
  test::TempDir tmp;
  test::write_text(tmp / "GONE.BIN", "soon gone");
  // The file list is taken here. A name absent from it fails as not found, while a listed file
  // that has since vanished gets the system's reason, under its spelling on disk even when asked
  // for as gone.bin.
  const GameDir dir(tmp.path());
  try {
    dir.read("TICKET.BIN");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "TICKET.BIN not found in " + path_to_utf8(tmp.path()));
  }
  fs::remove(tmp / "GONE.BIN");  // listed when the object was made, gone now
  try {
    dir.read("gone.bin");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Can't read " + path_to_utf8(tmp / "GONE.BIN") + ": No such file or directory");
  }
  EXPECT_TRUE(GameDir(tmp / "missing").files.empty());
}

// A listed file replaced since by a FIFO, a device, a folder or a file far too large: the
// read fails at once, naming the file and saying why.
TEST(GameDirFiles, ReadRefusesWhatTookAListedFilesPlace) {
  test::TempDir tmp;
  test::write_text(tmp / "TITLE.BIN", "title");
  const GameDir dir(tmp.path());
  for (const testing::Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    // One byte over the limit is the smallest size that must be refused.
    testing::make_hostile(tmp / "TITLE.BIN", kind, kGameFileLimit + 1);
    // Opening a FIFO without a writer can block and a device may never end, so the read runs in a
    // child process and an empty result stands for no answer. A read that wrongly succeeds returns
    // "read" and its size, which cannot equal the expected message.
    const std::optional<std::string> said = testing::in_child([&] {
      try {
        return "read " + std::to_string(dir.read("TITLE.BIN").size());
      } catch (const std::runtime_error& e) {
        return std::string(e.what());
      }
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, "Can't read " + path_to_utf8(tmp / "TITLE.BIN") + ": " + testing::hostile_reason(kind, "16 MB"));
  }
}

}  // namespace
}  // namespace zolta
