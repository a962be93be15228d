// zolta2026's own files on a user's bad day: settings.ini edited by hand while the
// program runs, a link, lines it can't understand, a read-only folder; and a full disk
// under a WAV recording, a screenshot and --dump-frame; names as long as a folder takes
// and a umask that keeps new files private.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

#include "assets/picture_encoders.h"
#include "platform/settings.h"
#include "support/file_size_limit.h"
#include "support/program.h"
#include "support/scratch_mount.h"
#include "support/shared_folder.h"
#include "support/wait.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
const fs::path kObjectEditorGame = fs::path(ZOLTA_FIXTURE_DIR) / "OBJECT_EDITOR_GAME.EXE";

class ProgramFiles : public ::testing::Test {
 protected:
  // A race of a second without a display; with `change`, F11 makes the window full
  // screen, a setting the run then saves.
  static std::vector<std::string> race(bool change) {
    std::vector<std::string> args = {"--quit-after", "1"};
    if (change) args.insert(args.end(), {"--press", "0.3:f11"});
    return args;
  }
  ProgramResult run_race(bool change) const {
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher"};
    for (const std::string& arg : race(change)) args.push_back(arg);
    return run_program(folder, args, Video::dummy);
  }

  ProgramFolder folder{kShowGame};
};

// What the player wrote by hand while the program ran stays: untouched when the run
// changed nothing, merged with what the run changed when it did.
TEST_F(ProgramFiles, AHandEditMadeWhileItRunsStays) {
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "the run changed a setting" : "nothing changed");
    write_text(folder.settings_file(), "draw_distance = extended\n");
    const fs::path log = folder.dir / "log.txt";
    ChildProcess program(headless_program(folder, "Ann", race(change)), log.string());
    // The race has begun: the file was read.
    ASSERT_TRUE(wait_for([&] { return read_text(log).find("Joystick: ") != std::string::npos; }, kHangBound_ms))
        << read_text(log);
    const std::string edited = "# kept by hand\ndraw_distance = original\nplayer_name = Hand\n";
    write_text(folder.settings_file(), edited);
    ASSERT_TRUE(wait_for([&] { return !program.running(); }, kHangBound_ms)) << read_text(log);
    EXPECT_EQ(program.exit_code(), 0) << read_text(log);
    const std::string saved = read_text(folder.settings_file());
    if (!change) {
      EXPECT_EQ(saved, edited);
      continue;
    }
    EXPECT_NE(saved.find("draw_distance = original\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("player_name = Hand\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("display = fullscreen\n"), std::string::npos) << saved;
  }
}

// A save through a link, over lines it can't understand, onto a full disk and into a
// read-only folder.
TEST_F(ProgramFiles, SettingsSavesOnABadDay) {
  const fs::path file = folder.settings_file();
  const std::string path = file.string();
  {
    SCOPED_TRACE("a link");
    fs::create_directories(file.parent_path());
    write_text(folder.dir / "kept" / "real.ini", "pc = 286\n");
    fs::create_symlink(folder.dir / "kept" / "real.ini", file);
    const ProgramResult run = run_race(true);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(file));
    const std::string saved = read_text(folder.dir / "kept" / "real.ini");
    EXPECT_NE(saved.find("display = fullscreen\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pc = 286\n"), std::string::npos) << saved;
    fs::remove(file);
  }
  {
    SCOPED_TRACE("lines it can't understand");
    const std::string old_text = "pc = 286\nwhat is this\n";
    write_text(file, old_text);
    const ProgramResult run = run_race(true);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("WARN: Couldn't understand line 2 of " + path + "; it is left out."), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("WARN: Kept " + path + " as " + path + ".bad before saving over it"), std::string::npos)
        << run.err;
    EXPECT_EQ(read_text(path + ".bad"), old_text);
    const std::string saved = read_text(file);
    EXPECT_NE(saved.find("display = fullscreen\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("what is this"), std::string::npos) << saved;
  }
  {
    // Too large to be read: the save moves it aside whole, and then sticks.
    SCOPED_TRACE("a file over 1 MB");
    fs::remove(path + ".bad");
    const std::string large = "pc = 286\n" + std::string(kSettingsFileLimit, '#');
    write_text(file, large);
    const ProgramResult run = run_race(true);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("WARN: Moved " + path + " to " + path + ".bad before saving: it is over 1 MB"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_text(path + ".bad"), large);
    const std::string saved = read_text(file);
    EXPECT_NE(saved.find("display = fullscreen\n"), std::string::npos) << saved.substr(0, 200);
  }
  // The settings folder on a small tmpfs of the test's own (root only), full or read-only.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "a full disk" : "a read-only folder");
    const ScratchMount mount(file.parent_path(), "size=64k");
    if (!mount.set()) GTEST_SKIP() << "no tmpfs of this test's own here (needs root)";
    write_text(file, "pc = 286\n");
    if (full) {
      mount.fill_space();
    } else {
      ASSERT_TRUE(mount.read_only());
    }
    const ProgramResult run = run_race(true);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string reason = full ? "No space left on device" : "Read-only file system";
    EXPECT_NE(run.err.find("WARN: Couldn't save " + path + ": " + reason), std::string::npos) << run.err;
    EXPECT_EQ(read_text(file), "pc = 286\n");
  }
}

// On a full disk the recording stops with a playable WAV of what it wrote and says why,
// a screenshot leaves the older picture whole, and so does --dump-frame.
TEST_F(ProgramFiles, AFullDiskLeavesWholeFiles) {
  write_bytes(folder.game / "TITLE.BIN",
              test::encode_rle(test::encode_planar(test::sample_picture(640, 200), 640, 200)));
  write_text(folder.work / "shot_0.3.bmp", "an older picture");
  write_text(folder.work / "title.bmp", "an older title");
  std::optional<ProgramResult> race, dump;
  {
    // 64 KiB: two thirds of a second of sound, less than a screenshot or the title.
    const FileSizeLimit limit{65536};
    ASSERT_TRUE(limit.set());
    race = run_program(folder,
                       {"--game", folder.game.string(), "--no-launcher", "--mute", "--wav", "race.wav", "--shot", "0.3",
                        "--quit-after", "3"},
                       Video::dummy);
    dump = run_program(folder, {"--game", folder.game.string(), "--dump-frame", "title.bmp"}, Video::none);
  }
  ASSERT_FALSE(race->timed_out) << race->err;
  EXPECT_EQ(race->exit_code, 1) << race->err;
  EXPECT_NE(race->err.find("Couldn't write the WAV file race.wav: File too large"), std::string::npos) << race->err;
  const Wav wav(folder.work / "race.wav");
  EXPECT_TRUE(wav.header_ok());
  EXPECT_GT(wav.seconds(), 0.6);
  EXPECT_TRUE(read_text(folder.work / "shot_0.3.bmp") == "an older picture")
      << "a picture of " << fs::file_size(folder.work / "shot_0.3.bmp") << " bytes in its place";
  EXPECT_NE(race->err.find("WARN: Screenshot shot_0.3.bmp: File too large"), std::string::npos) << race->err;

  EXPECT_EQ(dump->exit_code, 1) << dump->err;
  EXPECT_NE(dump->err.find("Couldn't write title.bmp: File too large"), std::string::npos) << dump->err;
  EXPECT_TRUE(read_text(folder.work / "title.bmp") == "an older title")
      << "a picture of " << fs::file_size(folder.work / "title.bmp") << " bytes in its place";
}

// Each file that the player names, or that the program writes in its working folder (the
// WAV recording, a race's screenshot, --dump-frame, the object editor's screenshot), where
// another user may have put something: their link in a shared sticky folder or in a folder
// of theirs, or their folder open to all. Nothing is written through it or in it; each
// says why, naming the link or folder and whose it is, and the player's file a link names
// stays as it was. The player's own link in the shared folder is written through.
TEST_F(ProgramFiles, NothingIsWrittenThroughALinkOrFolderOfAnotherUser) {
  write_bytes(folder.game / "TITLE.BIN",
              test::encode_rle(test::encode_planar(test::sample_picture(640, 200), 640, 200)));
  const fs::path editor_game = folder.dir / "EditorGame";
  make_game_folder(editor_game, kObjectEditorGame);
  ASSERT_TRUE(make_folder_with_mode(folder.work, 01777));
  const fs::path mine = folder.dir / "private";
  write_text(mine / "own.bmp", "the player's own");
  ASSERT_TRUE(plant_link(mine / "own.bmp", folder.work / "title.bmp", ::geteuid()));
  const ProgramResult own =
      run_program(folder, {"--game", folder.game.string(), "--dump-frame", "title.bmp"}, Video::none);
  EXPECT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(read_text(mine / "own.bmp").substr(0, 2), "BM");
  EXPECT_TRUE(fs::is_symlink(folder.work / "title.bmp"));
  fs::remove(folder.work / "title.bmp");
  if (!can_give_away()) GTEST_SKIP() << "not root: no link or folder of another user's to try";

  struct Written {
    const char* name;
    std::vector<std::string> args;
    Video video;
    int exit_code;
    std::string said;  // what the reason follows
  };
  const std::vector<std::string> race = {"--game", folder.game.string(), "--no-launcher", "--mute", "--quit-after", "1"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<Written> written = {
      {"title.bmp", {"--game", folder.game.string(), "--dump-frame", "title.bmp"}, Video::none, 1,
       "Couldn't write title.bmp: "},
      {"race.wav", with(race, {"--wav", "race.wav"}), Video::dummy, 1, "Couldn't write the WAV file race.wav: "},
      {"shot_0.3.bmp", with(race, {"--shot", "0.3"}), Video::dummy, 0, "WARN: Screenshot shot_0.3.bmp: "},
      {"editor.bmp",
       {"--game", editor_game.string(), "--object-editor", "--editor-shot", "0.3:editor.bmp", "--editor-quit", "0.6"},
       Video::dummy, 0, "WARN: Screenshot editor.bmp: "},
  };
  const std::string work = folder.work.string();
  const std::string link = " is a link that another user (uid 54321) put in " + work + ", a folder that ";
  struct Layout {
    const char* name;
    mode_t mode;
    uid_t owner;
    std::function<std::string(const std::string&)> reason;  // of the file's name
  };
  const std::vector<Layout> layouts = {
      {"another user's link in a shared sticky folder", 01777, ::geteuid(),
       [&](const std::string& name) {
         return work + "/" + name + link + "you own and every user may write to; such a link isn't followed";
       }},
      {"another user's folder open to all", 0777, kOtherUser,
       [&](const std::string&) {
         return work + " is a folder that another user (uid 54321) owns and every user may write to; nothing is "
                       "written in or through it";
       }},
      {"another user's link in their own folder", 0755, kOtherUser,
       [&](const std::string& name) {
         return work + "/" + name + link + "another user (uid 54321) owns; such a link isn't followed";
       }},
  };
  for (const Layout& layout : layouts) {
    ASSERT_EQ(::chmod(folder.work.c_str(), layout.mode), 0);
    ASSERT_TRUE(give_to(folder.work, layout.owner));
    for (const Written& w : written) {
      SCOPED_TRACE(std::string(layout.name) + ": " + w.name);
      write_text(mine / w.name, "the player's own");
      ASSERT_TRUE(plant_link(mine / w.name, folder.work / w.name, kOtherUser));
      const ProgramResult run = run_program(folder, w.args, w.video);
      EXPECT_EQ(run.exit_code, w.exit_code) << run.err;
      EXPECT_NE(run.err.find(w.said + layout.reason(w.name)), std::string::npos) << run.err;
      EXPECT_EQ(read_text(mine / w.name), "the player's own");
      EXPECT_TRUE(fs::is_symlink(folder.work / w.name));
      fs::remove(folder.work / w.name);
    }
  }
}

// Settings kept in a shared sticky folder (XDG_DATA_HOME) where another user made
// ZOLTA2026/config and put a link to a file of the player's as settings.ini: a run that
// changes a setting writes nothing through them, and says which folder or link and whose.
// Their folders open to all stop the program before any window, for root as for an
// ordinary player; closed ones leave root's run going without saving, and nothing read
// through the link is kept in a copy there (an ordinary player can't make the program's
// folders in them at all).
TEST_F(ProgramFiles, SettingsGoThroughNoLinkOrFolderOfAnotherUser) {
  if (!can_give_away()) GTEST_SKIP() << "needs root to make folders and links of another user";
  ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0755), 0);
  const fs::path shared = folder.dir / "shared";
  const fs::path theirs = shared / "ZOLTA2026";
  const fs::path config = theirs / "config";
  const fs::path settings = config / "settings.ini";
  struct Layout {
    const char* name;
    mode_t mode;
    bool root_only;
    int exit_code;
    std::string said;
  };
  const std::vector<Layout> layouts = {
      {"their folders open to all", 0777, false, 1,
       "Couldn't use the folder " + config.string() + ": " + theirs.string() +
           " is a folder that another user (uid 54321) owns and every user may write to; nothing is written in or "
           "through it."},
      {"their own folders", 0755, true, 0,
       "WARN: Couldn't save " + settings.string() + ": " + settings.string() +
           " is a link that another user (uid 54321) put in " + config.string() +
           ", a folder that another user (uid 54321) owns; such a link isn't followed\n"},
  };
  for (const uid_t player : {uid_t{0}, kPlainPlayer}) {
    const fs::path home = folder.dir / ("home" + std::to_string(player));
    const fs::path notes = home / "notes.txt";
    write_text(notes, "the player's own\n");
    ASSERT_TRUE(give_to(home, player) && give_to(notes, player));
    for (const Layout& layout : layouts) {
      if (layout.root_only && player != 0) continue;
      SCOPED_TRACE(std::string(layout.name) + (player == 0 ? ", as root" : ", as an ordinary user"));
      fs::remove_all(shared);
      ASSERT_TRUE(make_folder_with_mode(config, layout.mode) && make_folder_with_mode(shared, 01777) &&
                  ::chmod(theirs.c_str(), layout.mode) == 0 && give_to(theirs, kOtherUser) &&
                  give_to(config, kOtherUser));
      ASSERT_TRUE(plant_link(notes, settings, kOtherUser));
      std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher"};
      for (const std::string& arg : race(true)) args.push_back(arg);
      const ProgramResult run =
          run_program(folder, args, Video::dummy, std::chrono::seconds(kHangBound_ms / 1000), "zolta2026",
                      {"HOME=" + home.string(), "XDG_DATA_HOME=" + shared.string()}, player);
      EXPECT_EQ(run.exit_code, layout.exit_code) << run.err;
      EXPECT_NE(run.err.find(layout.said), std::string::npos) << run.err;
      EXPECT_EQ(read_text(notes), "the player's own\n");
      EXPECT_TRUE(fs::is_symlink(settings));
      EXPECT_FALSE(fs::exists(config / "settings.ini.bad"));
    }
  }
}

// A relative XDG_DATA_HOME (or cache folder) is ignored, as the XDG rules say: the
// settings go to ~/.local/share, never into the folder the program starts from.
TEST_F(ProgramFiles, ARelativeDataHomeIsIgnored) {
  std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher"};
  for (const std::string& arg : race(true)) args.push_back(arg);
  const ProgramResult run = run_program(folder, args, Video::dummy, std::chrono::seconds(kHangBound_ms / 1000),
                                        "zolta2026", {"XDG_DATA_HOME=data", "XDG_CACHE_HOME=cache"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("WARN: XDG_DATA_HOME is \"data\", not a whole path, so it is ignored as the XDG rules say."),
            std::string::npos)
      << run.err;
  const std::string saved = read_text(folder.home / ".local" / "share" / "ZOLTA2026" / "config" / "settings.ini");
  EXPECT_NE(saved.find("display = fullscreen\n"), std::string::npos) << saved;
  EXPECT_FALSE(fs::exists(folder.work / "data"));
  EXPECT_FALSE(fs::exists(folder.work / "cache"));
}

// --dump-frame to a file whose name is as long as a folder takes: written, and no other file left.
TEST_F(ProgramFiles, APictureOfTheLongestNameIsWritten) {
  write_bytes(folder.game / "TITLE.BIN",
              test::encode_rle(test::encode_planar(test::sample_picture(640, 200), 640, 200)));
  const fs::path out = folder.work / "pictures";
  fs::create_directories(out);
  const std::string name = std::string(251, 't') + ".bmp";
  const ProgramResult dump =
      run_program(folder, {"--game", folder.game.string(), "--dump-frame", (out / name).string()}, Video::none);
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(read_text(out / name).substr(0, 2), "BM");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{name});
}

// Under a umask that keeps files private, what the program makes anew is private too:
// the picture of --dump-frame and the saves the game writes.
TEST_F(ProgramFiles, NewFilesFollowTheUmask) {
  write_bytes(folder.game / "TITLE.BIN",
              test::encode_rle(test::encode_planar(test::sample_picture(640, 200), 640, 200)));
  const ProgramFolder saving{fs::path(ZOLTA_FIXTURE_DIR) / "SAVE_GAME.EXE"};
  const mode_t before = ::umask(077);
  const ProgramResult dump =
      run_program(folder, {"--game", folder.game.string(), "--dump-frame", "title.bmp"}, Video::none);
  const ProgramResult saved = run_program(saving,
                                          {"--game", saving.game.string(), "--no-launcher", "--effects", "off",
                                           "--music", "off", "--quit-after", "20"},
                                          Video::dummy);
  ::umask(before);
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  const auto mode_of = [](const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 0777u;
  };
  EXPECT_EQ(mode_of(folder.work / "title.bmp"), 0600u);
  EXPECT_EQ(mode_of(saving.save_folder() / "SAVE.DAT"), 0600u);
}

}  // namespace
}  // namespace zolta::testing
