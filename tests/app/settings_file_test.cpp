// settings.ini as a file of the player's: lines it can't understand told apart and kept
// beside before a save writes over them, a save that merges into the file as it is by
// then (also when another copy saves at the same moment), and a save that fails leaving
// the file and saying why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/folder_lock.h"
#include "platform/settings.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

// Lines that name no setting or give one a value it can't take are told apart from
// the rest: blank lines, comments and every value the file itself writes are understood.
TEST(Settings, LinesThatCantBeUnderstoodAreCounted) {
  const std::string text =
      "# a comment\n"
      "\n"
      "pc = 286\n"
      "pc = fastest\n"           // 4: no such word
      "just words\n"             // 5: no "="
      "colour = red\n"           // 6: no such setting
      "online_course = 7\n"      // 7: out of range
      "sound = loud\n"           // 8: the older key, no such word
      "sound = pc98\n"
      "map = Any Name\n"
      "display = sideways";       // 11, without a final newline
  std::vector<int> lines;
  const Settings s = Settings::parse(text, &lines);
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8, 11}));
  EXPECT_EQ(s.pc, 1);
  EXPECT_EQ(s.music, 2);
  lines.clear();
  Settings::parse(s.serialize(), &lines);
  EXPECT_TRUE(lines.empty());
  // A byte-order mark, as some editors put at a file's start, and their line ends.
  lines.clear();
  EXPECT_EQ(Settings::parse("\xEF\xBB\xBFpc = 286\r\ndither = on\r\n", &lines).pc, 1);
  EXPECT_TRUE(lines.empty());
}

// A map or object set is named by the file's own name in its folder: a value that is a
// path (a folder separator, or dots only) is no name, left out as not understood, and
// the setting stays the game's own.
TEST(Settings, AMapOrObjectSetGivenAsAPathIsLeftOut) {
  struct Case {
    const char* line;
    bool understood;
  };
  const Case cases[] = {
      {"map = ../../x", false},       {"map = /etc/passwd", false}, {"objects = a/b", false},
      {"objects = ..\\..\\x", false}, {"map = ..", false},          {"map = ...", false},
      {"map = .\x01.", false},         // what the file can hold of it is dots only
      {"map = Harbour 2", true},      {"map = .hidden", true},      {"map = Zölta", true},
      {"objects = ", true},
  };
  for (const Case& c : cases) {
    std::vector<int> lines;
    const Settings s = Settings::parse(std::string("# mine\n") + c.line + "\n", &lines);
    EXPECT_EQ(lines.empty(), c.understood) << c.line;
    if (!c.understood) {
      EXPECT_EQ(lines, std::vector<int>{2}) << c.line;
      EXPECT_EQ(s, Settings{}) << c.line;
    }
    EXPECT_EQ(setting_is_name(Settings::parse(c.line).map), true) << c.line;
  }
}

// What load_settings leaves out it also says in a sentence for the player: the line
// and what it held when it is one, the lines when there are more.
TEST(Settings, LinesLeftOutAreToldInOneSentence) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  struct Case {
    std::string text;
    std::string told;
  };
  const Case cases[] = {
      {"pc = 286\n", ""},
      {"# mine\n  map = ../../x  \n", "Left out of settings.ini, not understood: line 2 (map = ../../x)."},
      {"pc = fastest\ncolour = red\n", "Left out of settings.ini, not understood: lines 1, 2."},
      {"name = " + std::string(60, 'x') + "\n",
       "Left out of settings.ini, not understood: line 1 (name = " + std::string(33, 'x') + "...)."},
      {"\xEF\xBB\xBFpc = 286\n", ""},
      // A name is never cut down to the letters the game can show.
      {"player_name = J\xC3\xB6rg\n", "Left out of settings.ini, not understood: line 1 (player_name = J\xC3\xB6rg)."},
      {"player_name = " + std::string(17, 'A') + "\n",
       "Left out of settings.ini, not understood: line 1 (player_name = " + std::string(17, 'A') + ")."},
      {"player_name =  Ann  Lee \n", ""},
      {std::string(kSettingsFileLimit + 1, '#'), kSettingsTooLarge},
      {"colour = \x1b[2J\xE2\x80\xAEx\n", "Left out of settings.ini, not understood: line 1 (colour = ?[2J?x)."},
  };
  for (const Case& c : cases) {
    testing::write_text(path, c.text);
    std::string told = "stale";
    load_settings(path, &told);
    EXPECT_EQ(told, c.told) << c.text;
  }
  std::filesystem::remove(path);
  std::string told = "stale";
  EXPECT_EQ(load_settings(path, &told), Settings{});
  EXPECT_EQ(told, "");
}

// The run's changes go into the file as it is at the save: a hand edit made meanwhile
// stays, one-run overrides stay out, and without a change nothing is written at all.
TEST(Settings, SavedChangesMergeIntoTheFileAsItIsNow) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  Settings file;
  file.draw_distance = 1;
  ASSERT_TRUE(save_settings(path, file));
  Settings before = load_settings(path);
  before.pc = 1;  // a one-run override
  Settings now = before;

  // Meanwhile another copy, or the player by hand, changed the file.
  const std::string edited = "# mine\ndraw_distance = original\nplayer_name = Hand\npc = fast\n";
  testing::write_text(path, edited);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  std::string reason;
  EXPECT_TRUE(save_changes(path, before, now, reason)) << reason;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, info.st_ino);  // not written
  EXPECT_EQ(testing::read_text(path), edited);

  now.dither = true;
  now.player_name = "Run";
  EXPECT_TRUE(save_changes(path, before, now, reason)) << reason;
  const Settings saved = load_settings(path);
  EXPECT_EQ(saved.draw_distance, 0);  // the hand edit
  EXPECT_EQ(saved.pc, 0);             // the file's, not the override
  EXPECT_TRUE(saved.dither);          // the run's changes
  EXPECT_EQ(saved.player_name, "Run");
}

// Two copies saving at the same moment: the one that comes second waits for the first's
// file and merges into it, so both changes stay. Here the test is the first copy, in the
// middle of its save (the folder's lock held) when the second one saves.
TEST(Settings, TwoCopiesSavingAtOnceKeepBothChanges) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  const Settings start;
  ASSERT_TRUE(save_settings(path, start));
  Settings first = start;
  first.draw_distance = 1;
  Settings second = start;
  second.dither = true;

  std::optional<FolderLock> lock(dir.path());
  ASSERT_TRUE(lock->held());
  std::atomic<bool> done{false};
  std::string reason;
  bool saved = false;
  std::thread other([&] {
    saved = save_changes(path, start, second, reason);
    done = true;
  });
  // The second copy's save goes on once it may; the first copy's, merged from the file
  // as it read it, lands meanwhile.
  for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(save_settings(path, with_changes(start, start, first)));
  lock.reset();
  other.join();
  EXPECT_TRUE(saved) << reason;
  const Settings both = load_settings(path);
  EXPECT_EQ(both.draw_distance, 1) << "the first copy's change";
  EXPECT_TRUE(both.dither) << "the second copy's change";
}

// A file with lines that can't be understood is named in a warning when read, and kept
// beside as a copy before a save writes over it; an older copy stays too.
TEST(Settings, AFileWithLinesThatCantBeUnderstoodIsKeptBeforeASave) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  const std::string first = "pc = 286\nthis is not a setting\ncolour = red\n";
  testing::write_text(path, first);
  Settings before;
  {
    const testing::LogCapture log;
    before = load_settings(path);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "WARN: Couldn't understand lines 2, 3 of " + path.string() + "; they are left out.");
  }
  EXPECT_EQ(before.pc, 1);
  Settings now = before;
  now.dither = true;
  std::string reason;
  {
    const testing::LogCapture log;
    ASSERT_TRUE(save_changes(path, before, now, reason)) << reason;
    EXPECT_EQ(log.count("WARN: Kept " + path.string() + " as " + path.string() +
                        ".bad before saving over it: it had lines that couldn't be understood."),
              1u);
  }
  EXPECT_EQ(testing::read_text(dir / "settings.ini.bad"), first);
  EXPECT_EQ(load_settings(path).pc, 1);
  EXPECT_TRUE(load_settings(path).dither);

  const std::string second = "nonsense again\n";
  testing::write_text(path, second);
  ASSERT_TRUE(save_changes(path, before, now, reason)) << reason;
  EXPECT_EQ(testing::read_text(dir / "settings.ini.bad"), first);
  EXPECT_EQ(testing::read_text(dir / "settings.ini.bad.2"), second);
  EXPECT_TRUE(load_settings(path).dither);
}

// A file too large to be read is moved aside whole before a save, which then sticks;
// through a link the file it names is moved, beside itself, and the link stays.
TEST(Settings, AFileTooLargeToReadIsMovedAsideBeforeASave) {
  const std::string large = "pc = 286\n" + std::string(kSettingsFileLimit, '#');
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "through a link" : "the file itself");
    const testing::TempDir dir;
    const auto path = dir / "settings.ini";
    const auto file = linked ? dir / "dotfiles" / "zolta.ini" : path;
    testing::write_text(file, large);
    if (linked) std::filesystem::create_symlink(file, path);
    const Settings before = load_settings(path);
    EXPECT_EQ(before, Settings{});
    Settings now = before;
    now.dither = true;
    std::string reason;
    {
      const testing::LogCapture log;
      ASSERT_TRUE(save_changes(path, before, now, reason)) << reason;
      EXPECT_EQ(log.count("WARN: Moved " + path.string() + " to " + file.string() +
                          ".bad before saving: it is over 1 MB, too large to be read."),
                1u);
    }
    EXPECT_EQ(testing::read_text(file.string() + ".bad"), large);
    EXPECT_TRUE(load_settings(path).dither);
    EXPECT_EQ(std::filesystem::is_symlink(path), linked);
  }
}

// A save that can't read the file it would merge into, or can't write, leaves the file
// as it was and gives the system's reason.
TEST(Settings, ASaveThatFailsLeavesTheFileAndSaysWhy) {
  Settings now;
  now.dither = true;
  {
    const testing::TempDir dir;
    std::filesystem::create_directory(dir / "settings.ini");
    std::string reason;
    EXPECT_FALSE(save_changes(dir / "settings.ini", Settings{}, now, reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.ini"));
  }
  const testing::TempDir dir;
  const auto folder = dir / "config";
  const testing::ScratchMount mount(folder, "size=64k");
  if (!mount.set()) GTEST_SKIP() << "no tmpfs of this test's own here (needs root)";
  const auto path = folder / "settings.ini";
  testing::write_text(path, "pc = 286\n");
  ASSERT_TRUE(mount.read_only());
  std::string reason;
  EXPECT_FALSE(save_changes(path, Settings{}, now, reason));
  EXPECT_EQ(reason, "Read-only file system");
  EXPECT_EQ(testing::read_text(path), "pc = 286\n");
}

}  // namespace
}  // namespace zolta
