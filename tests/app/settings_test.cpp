/*
 * Checks the player's settings from text to values and back: what parse() accepts, what
 * serialize() writes, and how files are loaded, merged and saved. Most tests feed text in and
 * compare fields, or write settings and expect the same ones to be read back. The online server is
 * the exception, as it is neither written nor read. The later tests use temporary folders and
 * captured log lines to check that a bad file gives the defaults with a warning and that a failed
 * save leaves what was there.
 */
#include "platform/settings.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

// Binary mode keeps the line ends as they are, so the result can be compared byte for byte. A file
// that can't be opened reads as empty text.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Settings, DefaultsAreTheEnhancedPreset) {
  for (const char* text : {"", "# only a comment\n#another\n", "\n\n   \n"}) {
    const Settings s = Settings::parse(text);
    EXPECT_EQ(s, Settings{}) << text;
    EXPECT_EQ(s.preset(), Settings::Preset::enhanced);
  }
  // The checks above compare with Settings{} and would still pass if a default changed; these pin
  // the numbers themselves.
  EXPECT_EQ(Settings{}.draw_distance, 2);
  EXPECT_EQ(Settings{}.effects, 2);
  EXPECT_EQ(Settings{}.music, 1);
}

TEST(Settings, SerializesEveryKeyInOrder) {
  Settings s;
  s.map = "harbour";
  s.fullscreen = true;
  s.online_course = 3;
  s.player_name = "Ann";
  s.online_server = "wss://example.invalid";  // never written
  // The whole text is compared, so a new key, a renamed word or a different order has to be
  // changed here too, and a new key also alters the line count in StringsCannotAddLinesToTheFile.
  // Empty values still get their line.
  EXPECT_EQ(s.serialize(),
            "# ZOLTA! 2026 settings (edited by the launch menu)\n"
            "frame_rate = smooth\npc = fast\ndraw_distance = maximum\njoystick = auto\ndisplay = fullscreen\n"
            "scaling = sharp\nskyline = hills\nview_resolution = display\ndepth_buffer = on\ndither = off\n"
            "improved_driving = off\nlane_centering = off\nsmooth_traffic = on\nfreeways = on\nmap = harbour\n"
            "objects = \neffects = adlib\nmusic = original\ngraphics = dos\nlauncher = on\ngame_folder = \n"
            "online_course = 3\nonline_port_forwarded = off\nonline_address = \nplayer_name = Ann\n"
            "player_markers = on\n");
}

TEST(Settings, ParsesLinesLikeAPersonWritesThem) {
  struct Case {
    const char* text;
    int32_t draw_distance;
  };
  // The default is 2, so a 2 here means the line had no effect. "original" is 0 and "extended" is
  // 1, which makes an accepted line visible.
  const Case cases[] = {
      {" \t draw_distance \t=  extended \t\r\n", 1},
      {"draw_distance=original", 0},
      {"Draw_distance = extended\n", 2},   // keys are case-sensitive
      {"draw_distance = Extended\n", 2},   // so are words
      {"draw_distance extended\n", 2},     // no "="
      {"# draw_distance = original\n", 2},
      {"draw_distance = original\ndraw_distance = extended\n", 1},  // the later line wins
      {"draw_distance = far\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Settings::parse(c.text).draw_distance, c.draw_distance) << c.text;
}

TEST(Settings, ReadsEachKindOfValue) {
  // The unknown key at the end must not disturb the values read before it. "objects" has spaces
  // after its value that are trimmed, while the space inside the game folder's name stays.
  const Settings s = Settings::parse(
      "pc = 286\njoystick = off\ndisplay = fullscreen\ndither = on\ndepth_buffer = off\nmap =\n"
      "objects = towers  \ngame_folder = /home/ann/ZOLTA Game\nonline_address = 203.0.113.9\n"
      "graphics = mac\nmusic = pc98\nonline_port_forwarded = on\nplayer_markers = off\nunknown = 1\n");
  EXPECT_EQ(s.pc, 1);
  EXPECT_EQ(s.joystick, 2);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_TRUE(s.dither);
  EXPECT_FALSE(s.depth_buffer);
  EXPECT_EQ(s.map, "");
  EXPECT_EQ(s.objects, "towers");
  EXPECT_EQ(s.game_folder, "/home/ann/ZOLTA Game");
  EXPECT_EQ(s.online_address, "203.0.113.9");
  EXPECT_EQ(s.graphics, 2);
  EXPECT_EQ(s.music, 2);
  EXPECT_TRUE(s.online_port_forwarded);
  EXPECT_FALSE(s.player_markers);
  // A server address in the file is ignored on reading, not just left out on writing.
  EXPECT_EQ(Settings::parse("online_server = wss://x\n").online_server, "");
}

TEST(Settings, OnlineCourseIsOneDigitFromOneToFour) {
  // A refused value leaves the default, 1. "33" and "4x" show that the whole value is checked:
  // taking the first digit would give 3 and 4.
  const std::pair<const char*, int32_t> cases[] = {{"0", 1}, {"5", 1}, {"33", 1}, {"3", 3}, {"4x", 1}, {"", 1}};
  for (const auto& [value, course] : cases) {
    EXPECT_EQ(Settings::parse(std::string("online_course = ") + value).online_course, course) << value;
  }
}

TEST(Settings, OlderSoundKeyIsReadButNeverWritten) {
  struct Case {
    const char* word;
    int32_t effects;
    int32_t music;
  };
  // One older word sets both fields. "pc98" gives effects 2 and music 2, while "loud" is no known
  // word and leaves the defaults, 2 and 1.
  const Case cases[] = {{"off", 0, 0}, {"on", 1, 1}, {"speaker", 1, 1}, {"adlib", 2, 1},
                        {"mac", 3, 1}, {"pc98", 2, 2}, {"loud", 2, 1}};
  for (const Case& c : cases) {
    const Settings s = Settings::parse(std::string("sound = ") + c.word + "\n");
    EXPECT_EQ(s.effects, c.effects) << c.word;
    EXPECT_EQ(s.music, c.music) << c.word;
  }
  // The older key is converted on the way through: its one line comes back as separate effects and
  // music lines, and the word "sound" must not appear anywhere in the text.
  const std::string text = Settings::parse("sound = pc98\n").serialize();
  EXPECT_NE(text.find("effects = adlib\n"), std::string::npos);
  EXPECT_NE(text.find("music = pc98\n"), std::string::npos);
  EXPECT_EQ(text.find("sound"), std::string::npos);
}

TEST(Settings, CleansPlayerNames) {
  // The limit is 16 characters, so twenty letters end at P. When the cut falls just after a space,
  // that space goes too, leaving 15. The two bytes of the accented letter and both control
  // characters are dropped, which turns the fourth name into "Zta!".
  const std::pair<std::string, std::string> cases[] = {
      {"  Ann   Lee  ", "Ann Lee"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNO PQR", "ABCDEFGHIJKLMNO"},  // the 16th character is a space
      {"Z\xC3\xA9ta\x01\x7F!", "Zta!"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_player_name(in), out) << in;
  // Runs of spaces in a file's name are tidied the same way, but an overlong name isn't cut there:
  // the line is left out as not understood.
  EXPECT_EQ(Settings::parse("player_name =   Ann   Lee\n").player_name, "Ann Lee");
}

TEST(Settings, RoundTripsAndPresets) {
  Settings s;
  s.apply(Settings::Preset::classic);
  EXPECT_EQ(s.preset(), Settings::Preset::classic);
  EXPECT_EQ(s.frame_rate, 1);
  EXPECT_EQ(s.pc, 1);
  EXPECT_EQ(s.effects, 1);
  s.dither = true;  // not fixed by a preset
  EXPECT_EQ(s.preset(), Settings::Preset::classic);
  // Effects 3 belongs to neither preset, so the settings now count as custom. Applying custom then
  // changes nothing, as it has no values of its own to set.
  s.effects = 3;
  EXPECT_EQ(s.preset(), Settings::Preset::custom);
  s.apply(Settings::Preset::custom);
  EXPECT_EQ(s.effects, 3);
  s.apply(Settings::Preset::enhanced);
  EXPECT_EQ(s.preset(), Settings::Preset::enhanced);

  s.map = "city";
  s.game_folder = "/games/zolta";
  s.player_name = "Bo";
  s.online_course = 4;
  s.online_server = "wss://rooms.invalid";
  Settings back = Settings::parse(s.serialize());
  EXPECT_EQ(back.online_server, "");
  // The server never reaches the file, so it is put back by hand; the comparison below then covers
  // the remaining fields.
  back.online_server = s.online_server;
  EXPECT_EQ(back, s);
}

TEST(Settings, StringsCannotAddLinesToTheFile) {
  Settings s;
  // Without its line break this becomes the single value "evillauncher = off". The launcher stays
  // on because the text never starts a line of its own; the display line hidden in the game folder
  // is defused the same way.
  s.map = "evil\nlauncher = off";
  s.game_folder = "/tmp/x\r\ndisplay = fullscreen\x1b";
  s.objects = "a\tb";
  const std::string text = s.serialize();
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  // One heading line and 26 keys make 27. A line break that got through would raise the count.
  EXPECT_EQ(lines, 27u);
  const Settings back = Settings::parse(text);
  EXPECT_TRUE(back.launcher);
  EXPECT_FALSE(back.fullscreen);
  EXPECT_EQ(back.map, "evillauncher = off");
  EXPECT_EQ(back.game_folder, "/tmp/xdisplay = fullscreen");
  EXPECT_EQ(back.objects, "ab");
}

// Text that reading trims or drops: what is written reads back the same, and a second
// save writes the same file.
TEST(Settings, WrittenTextReadsBackUnchanged) {
  // The length is given because the text holds a zero byte, where a plain literal would end. That
  // byte is dropped from the value and the space behind it must then be trimmed as well, giving
  // "=". If trimming came first, " =" would be kept and change at the next reading. Spaces inside
  // a map name aren't merged, so "a \x7f b" keeps two.
  const struct {
    std::string file;
    std::string map;
  } kCases[] = {
      {std::string("map=\0 =", 7), "="},
      {"map = \t harbour \t\n", "harbour"},
      {"map = \x01  towers\x02 \r\n", "towers"},
      {"map = a \x7f b\n", "a  b"},
      {"map = \x1b\n", ""},
  };
  for (const auto& c : kCases) {
    const Settings read = Settings::parse(c.file);
    EXPECT_EQ(read.map, c.map);
    const std::string written = read.serialize();
    EXPECT_EQ(Settings::parse(written), read);
    EXPECT_EQ(Settings::parse(written).serialize(), written);
  }
}

// A map or object-set name the file keeps reads back exactly, whatever else it holds; a
// name it would change is one setting_keeps_name refuses, so that none is offered.
TEST(Settings, NamesTheFileKeepsReadBackExactly) {
  // "a = b" survives because a line is split at its first "=", and "#1" because a comment mark
  // counts at the start of a line, not in a value. The refused names hold control characters, have
  // spaces at an end, or look like paths.
  const struct {
    std::string name;
    bool kept;
  } kCases[] = {
      {"Harbour", true},     {"Caf\xC3\xA9 \xE2\x80\xAE x", true}, {"a = b", true}, {"#1", true},
      {"Bay\tside", false}, {"Bay\x1b[2J", false},             {" Pier", false}, {"Quay ", false},
      {"a\x7f", false},      {"a\\b", false},                 {"..", false},   {"line\nbreak", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(setting_keeps_name(c.name), c.kept) << c.name;
    Settings s;
    s.map = c.name;
    s.objects = c.name;
    const Settings back = Settings::parse(s.serialize());
    // This ties the answer of setting_keeps_name to the real round trip in both directions: a name
    // it accepts must come back exactly, and one it refuses must not.
    EXPECT_EQ(back.map == c.name && back.objects == c.name, c.kept) << c.name;
  }
}

// A game folder set with a space at its end is held as the file keeps it, so the
// running program and the next start look in the same folder.
TEST(Settings, GameFolderWithTrailingSpaceSurvivesARestart) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  Settings now;
  // setting_text trims as reading does. If the spaces stayed in memory, the settings loaded below
  // would differ from the ones just saved.
  now.game_folder = setting_text("  /games/ZOLTA \t");
  EXPECT_EQ(now.game_folder, "/games/ZOLTA");
  ASSERT_TRUE(save_settings(path, now));
  EXPECT_EQ(load_settings(path), now);

  Settings raw;  // set without cleaning: the file still reads back as one value
  raw.game_folder = "/games/ZOLTA ";
  EXPECT_EQ(Settings::parse(raw.serialize()).game_folder, "/games/ZOLTA");
  EXPECT_EQ(Settings::parse(Settings::parse(raw.serialize()).serialize()), Settings::parse(raw.serialize()));
}

TEST(Settings, MergeKeepsOneRunOverridesOutOfTheFile) {
  Settings on_disk;
  on_disk.pc = 1;
  on_disk.map = "harbour";
  Settings at_start = on_disk;
  // The file has pc 1 and the override makes it 0 both at the start and now, so the merge sees no
  // change and keeps the file's 1. Dither and the map differ between start and now, so those two
  // are taken over.
  at_start.pc = 0;  // a command-line override
  at_start.online_server = "wss://one.run";
  Settings now = at_start;
  now.dither = true;  // changed in the launch menu
  now.map = "towers";

  const Settings merged = with_changes(on_disk, at_start, now);
  EXPECT_EQ(merged.pc, 1);
  EXPECT_TRUE(merged.dither);
  EXPECT_EQ(merged.map, "towers");
  EXPECT_EQ(merged.online_server, "");

  Settings expected = on_disk;
  // Comparing the start with itself gives no changes, so the override doesn't leak into the file
  // even though it differs from what is on disk.
  EXPECT_EQ(with_changes(on_disk, at_start, at_start), expected);
}

TEST(Settings, LoadsAndSavesFiles) {
  const testing::TempDir dir;
  // Neither folder on this path exists yet, so the save has to create both.
  const auto path = dir / "config/deeper/settings.ini";
  EXPECT_EQ(load_settings(path), Settings{});  // missing: the defaults, silently

  Settings s;
  s.draw_distance = 1;
  s.player_name = "Ann";
  ASSERT_TRUE(save_settings(path, s));
  EXPECT_EQ(read_file(path), s.serialize());
  EXPECT_EQ(load_settings(path), s);
  // Nothing but the file itself is left in the folder.
  size_t entries = 0;
  // A temporary file left behind by the save would be counted as a second entry.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(Settings, FailedSaveLeavesTheOldFileWhole) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  Settings old;
  old.pc = 1;
  ASSERT_TRUE(save_settings(path, old));
  ::chmod(path.c_str(), 0640);

  // The folder cannot take the temporary file: the save fails and the file is kept.
  Settings changed;
  // The new value differs from the old file's 1, so a save that fails but still writes would show
  // when the file is loaded again.
  changed.pc = 0;
  // Root may write to a folder whatever its mode, so the save would succeed there. For other users
  // the write permission has to come back afterwards, or the later save in this test would fail as
  // well.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_FALSE(save_settings(path, changed));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(load_settings(path), old);
  }
  // A folder where the file should be cannot be replaced.
  const auto blocked = dir / "blocked.ini";
  std::filesystem::create_directory(blocked);
  EXPECT_FALSE(save_settings(blocked, changed));
  EXPECT_TRUE(std::filesystem::is_directory(blocked));

  // A later save keeps the file's permissions.
  ASSERT_TRUE(save_settings(path, changed));
  struct stat info {};
  // The mode was set to 0640 after the first save; finding it here shows that the replacing file
  // took it over.
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(load_settings(path), changed);
}

TEST(Settings, UnreadableFileIsAWarningWithTheFallback) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  std::filesystem::create_directory(path);  // exists, but cannot be read as a file
  const testing::LogCapture log;
  EXPECT_EQ(load_settings(path), Settings{});
  // Exactly one warning is expected, unlike a missing file, which gives the defaults silently.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("WARN: Couldn't read "), std::string::npos);
  EXPECT_NE(log.lines()[0].find("using the default settings"), std::string::npos);
}

// A FIFO, a device, a folder or a file far too large in the file's place: the defaults at
// once, and one warning that names the file and says why.
TEST(Settings, WhatIsNoSettingsFileIsRefusedAtOnce) {
  const testing::TempDir dir;
  const auto path = dir / "settings.ini";
  for (const testing::Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    // One byte above the limit is the smallest size that must be refused as too large.
    testing::make_hostile(path, kind, kSettingsFileLimit + 1);
    // Loading runs in a child process so that a FIFO that blocks or a device that never ends can't
    // hang the whole test run. The log is captured inside the child, and the outcome comes back as
    // one string: whether the defaults were returned, then the first warning.
    const std::optional<std::string> said = testing::in_child([&] {
      const testing::LogCapture log;
      const bool defaults = load_settings(path) == Settings{};
      return std::string(defaults ? "defaults" : "not the defaults") + (log.lines().empty() ? "" : ": ") +
             (log.lines().empty() ? "" : log.lines()[0]);
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, "defaults: WARN: Couldn't read " + path.string() + ": " +
                         testing::hostile_reason(kind, "1 MB") + "; using the default settings");
  }
}

}  // namespace
}  // namespace zolta
