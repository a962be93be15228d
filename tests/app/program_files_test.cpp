// zolta2026's own files on a user's bad day: settings.ini edited by hand while the
// program runs, a link, lines it can't understand, a read-only folder; and a full disk
// under a WAV recording, a screenshot and --dump-frame; names as long as a folder takes
// and a umask that keeps new files private.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// In a sticky folder that every user may write to (the program's working folder here),
// a link that another user planted is not written through: the WAV recording, the
// screenshot and --dump-frame each say why and leave the player's file it names as it
// was. The player's own link there is written through.
TEST_F(ProgramFiles, ALinkAnotherUserPlantedIsNotWrittenThrough) {
  write_bytes(folder.game / "TITLE.BIN",
              test::encode_rle(test::encode_planar(test::sample_picture(640, 200), 640, 200)));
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
  if (!can_give_away()) GTEST_SKIP() << "not root: no link of another user's to try";

  const std::string planted = " is a link that another user (uid " + std::to_string(kOtherUser) + ") put in " +
                              folder.work.string() + ", a folder every user may write to; such a link isn't followed";
  for (const char* name : {"title.bmp", "race.wav", "shot_0.3.bmp"}) {
    write_text(mine / name, "the player's own");
    ASSERT_TRUE(plant_link(mine / name, folder.work / name, kOtherUser));
  }
  const ProgramResult dump =
      run_program(folder, {"--game", folder.game.string(), "--dump-frame", "title.bmp"}, Video::none);
  EXPECT_EQ(dump.exit_code, 1) << dump.err;
  EXPECT_NE(dump.err.find("Couldn't write title.bmp: " + (folder.work / "title.bmp").string() + planted),
            std::string::npos)
      << dump.err;
  const std::vector<std::string> race = {"--game", folder.game.string(), "--no-launcher", "--mute", "--quit-after", "1"};
  std::vector<std::string> recorded = race;
  recorded.insert(recorded.end(), {"--wav", "race.wav"});
  const ProgramResult wav = run_program(folder, recorded, Video::dummy);
  EXPECT_EQ(wav.exit_code, 1) << wav.err;
  EXPECT_NE(wav.err.find("Couldn't write the WAV file race.wav: " + (folder.work / "race.wav").string() + planted),
            std::string::npos)
      << wav.err;
  std::vector<std::string> shot = race;
  shot.insert(shot.end(), {"--shot", "0.3"});
  const ProgramResult screenshot = run_program(folder, shot, Video::dummy);
  EXPECT_EQ(screenshot.exit_code, 0) << screenshot.err;
  EXPECT_NE(screenshot.err.find("WARN: Screenshot shot_0.3.bmp: " + (folder.work / "shot_0.3.bmp").string() + planted),
            std::string::npos)
      << screenshot.err;
  for (const char* name : {"title.bmp", "race.wav", "shot_0.3.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_text(mine / name), "the player's own");
    EXPECT_TRUE(fs::is_symlink(folder.work / name));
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
