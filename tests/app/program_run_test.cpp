// zolta2026 run as a child process on a fake ZOLTA.EXE that shows a picture, takes
// keys and beeps: the test script, screenshots, the WAV recording, the exit codes and
// the messages of a bad command line and a stopped game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "support/window_support.h"
#include "assets/picture_encoders.h"
#include "support/hostile_files.h"
#include "support/program.h"
#include "support/wav_measure.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
constexpr double kToneHz = 1193182.0 / 2712.0;

// The suite runs under Xvfb; a run by hand without one gets an X server of its own.
class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  ProgramFolder folder{kShowGame};
};

// The colour at a point of the 320x200 game picture, in the 4:3 box centred in the shot.
uint32_t picture_colour(const Shot& shot, double x, double y) { return shot.picture_at(x, y); }

int peak(const Wav& wav, double from_s, double to_s) {
  int most = 0;
  for (auto i = static_cast<size_t>(from_s * 48000); i < std::min(wav.samples(), static_cast<size_t>(to_s * 48000)); ++i) {
    most = std::max(most, std::abs(static_cast<int>(wav.sample(i))));
  }
  return most;
}

TEST_F(ProgramTest, RaceWithKeysPokesScreenshotsAndRecording) {
  // A CONFIG.BIN long enough to be set up for the serial cable in the save folder.
  write_bytes(folder.game / "CONFIG.BIN", std::vector<uint8_t>(24, 0x11));
  const ProgramResult run = run_program(
      folder,
      {"--game", folder.game.string(), "--no-launcher", "--effects", "speaker", "--music", "original", "--pc", "286",
       "--key", "0.5:1E", "--poke", "1.5:0100:0C",
       "--shot", "0.6", "--shot", "2.5", "--shot", "3", "--wav", "race.wav", "--quit-after", "3"},
      Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // Before the poke the upper half is colour 1, after it colour 12; the band stays 14.
  // (Script times lie more than the longest pass, 250 ms, apart.)
  const Shot before((folder.work / "shot_0.6.bmp").string());
  const Shot after((folder.work / "shot_2.5.bmp").string());
  ASSERT_TRUE(before.ok() && after.ok()) << run.err;
  EXPECT_EQ(picture_colour(before, 160, 50), 0x0000AAu);
  EXPECT_EQ(picture_colour(after, 160, 50), 0xFF5555u);
  EXPECT_EQ(picture_colour(before, 160, 175), 0xFFFF55u);
  EXPECT_EQ(picture_colour(after, 40, 175), 0xFFFF55u);
  EXPECT_EQ(picture_colour(after, 160, 125), 0x000000u);
  // Due in the same pass as the quit time, and still taken.
  EXPECT_TRUE(fs::exists(folder.work / "shot_3.bmp"));

  const Wav wav(folder.work / "race.wav");
  ASSERT_TRUE(wav.header_ok());
  EXPECT_GE(wav.seconds(), 3.0);
  EXPECT_LT(wav.seconds(), 3.3);
  EXPECT_LT(peak(wav, 0.0, 0.45), 100);  // silent until the key
  EXPECT_GT(peak(wav, 1.0, 2.8), 4000);
  EXPECT_NEAR(tone_hz(wav, 1.0, 2.8), kToneHz, 1.0);

  // The run changed no setting, so nothing was written: the one-run override of the PC
  // least of all.
  EXPECT_FALSE(fs::exists(folder.settings_file()));

  const std::vector<uint8_t> config = read_bytes(folder.save_folder() / "CONFIG.BIN");
  ASSERT_EQ(config.size(), 24u);
  EXPECT_EQ(config[0], 4);
  EXPECT_EQ(config[2], 4);
  EXPECT_EQ(config[4], 28);
  EXPECT_EQ(config[18], 4);
  EXPECT_EQ(config[19], 0);
}

// Each way the race ends early; the recording tells how much game time ran.
TEST_F(ProgramTest, RaceEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    double min_s, max_s;  // emulated seconds recorded: the time due plus at most two passes
    const char* shot;     // a screenshot that must exist, or null
  };
  const std::vector<Case> cases = {
      // The key sheet holds the game at 1 s; the script clock runs on to the shot and the quit.
      {"key sheet", {"--press", "1:ctrl+h", "--shot", "2", "--quit-after", "3"}, 1.0, 1.6, "shot_2.bmp"},
      {"Alt+Q", {"--press", "1:alt+q", "--quit-after", "30"}, 1.0, 1.6, nullptr},
      {"the game's own end", {"--key", "1:10", "--quit-after", "30"}, 1.0, 1.6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder.work / "end.wav");
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", "--wav", "end.wav"};
    args.insert(args.end(), c.script.begin(), c.script.end());
    const ProgramResult run = run_program(folder, args, Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const Wav wav(folder.work / "end.wav");
    EXPECT_TRUE(wav.header_ok());
    EXPECT_GE(wav.seconds(), c.min_s);
    EXPECT_LT(wav.seconds(), c.max_s);
    if (c.shot != nullptr) {
      EXPECT_TRUE(fs::exists(folder.work / c.shot));
    }
  }
}

// Failures reach the error log (a message box cannot open on the dummy video driver).
TEST_F(ProgramTest, ErrorsAndExitCodes) {
  // A missing game folder is no error: the launch menu opens (tests/ui/program_launcher_test.cpp).
  const std::string game = folder.game.string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err_part;
    std::string out_part;
  };
  const std::vector<Case> cases = {
      {"unknown option", {"--frobnicate"}, 2, "Usage: zolta2026", ""},
      {"help after a bad option", {"--help", "--fps", "sometimes"}, 2, "", ""},
      {"help", {"--help"}, 0, "", "Usage: zolta2026"},
      {"a link delay over 10 s", {"--link-delay", "10001"}, 2, "--link-delay needs milliseconds from 0 to 10000", ""},
      {"unwritable recording",
       {"--game", game, "--no-launcher", "--wav", (folder.dir / "no" / "such.wav").string(), "--quit-after", "1"},
       1,
       "Couldn't write the WAV file " + (folder.dir / "no" / "such.wav").string() + ": No such file or directory",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = run_program(folder, c.args, Video::dummy);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
  }
}

// scripts/run.sh in a stand-in repository (setup, cmake and the program are stubs):
// the program starts in the folder the player typed the command in, with the arguments
// as typed, so that a relative --game means that folder's.
TEST(RunScript, ProgramStartsWhereThePlayerTyped) {
  const TempDir dir("zolta-run-script");
  const fs::path repo = dir / "repo";
  const fs::path bin = dir / "bin";
  const fs::path player = dir / "player";
  for (const fs::path& folder : {repo / "scripts", repo / "build", bin, player}) fs::create_directories(folder);
  fs::copy_file(fs::path(ZOLTA_SOURCE_DIR) / ".." / ".." / "scripts" / "run.sh", repo / "scripts" / "run.sh");
  write_text(repo / "scripts" / "setup.sh", "exit 0\n");
  write_text(repo / "build" / "CMakeCache.txt", "");
  write_text(bin / "cmake", "#!/bin/sh\nexit 0\n");
  write_text(repo / "build" / "zolta2026", "#!/bin/sh\npwd -P\nprintf '%s\\n' \"$@\"\n");
  for (const fs::path& stub : {bin / "cmake", repo / "build" / "zolta2026"}) ::chmod(stub.c_str(), 0755);
  RunOptions options;
  options.cwd = player;
  options.env = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
  const RunResult run = run_process({"bash", (repo / "scripts" / "run.sh").string(), "--game", "Game"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, fs::canonical(player).string() + "\n--game\nGame\n") << run.err;
}

// Bad values and options that can't go together, as a player types them: exit 2 and one
// line naming the option (both options for a pair) and the value, before any window.
TEST_F(ProgramTest, BadValuesAndClashingOptionsExit2) {
  const std::string game = folder.game.string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--link-listen", "abc"},
       "--link-listen needs a port from 0 to 65535, where 0 picks a free one and the log names it (not \"abc\")"},
      {{"--quit-after", "abc"}, "--quit-after needs seconds from 0 to 1000000000, e.g. 2.5 (not \"abc\")"},
      {{"--quit-after", "5m"}, "--quit-after needs seconds from 0 to 1000000000, e.g. 2.5 (not \"5m\")"},
      {{"--cpu-hz", "5000000xyz"},
       "--cpu-hz needs a whole number of Hz from 1000000 to 1000000000, e.g. 12000000 (not \"5000000xyz\")"},
      {{"--link-course", "9"}, "--link-course needs a course from 1 to 4 (not \"9\")"},
      {{"--link-connect", "localhost:port"}, "--link-connect needs HOST:PORT"},
      {{"--shot", "-1"}, "--shot needs seconds"},
      {{"--press", "1:cntrl+h"}, "--press needs T:KEYS"},
      {{"--online-join", "hello"}, "--online-join needs the code or invite link the friend sent, or lan"},
      {{"--online-server", "rooms.example.net"}, "--online-server needs a server's address"},
      {{"--player-name", "Zo\xC3\xAB"}, "--player-name needs at most 16 characters"},
      {{"--wav", ""}, "--wav needs a file's name (not \"\")"},
      {{"--online-host", "--online-join", "ZOLTA-AB23"}, "--online-host and --online-join can't go together"},
      {{"--link-listen", "26989", "--link-connect", "localhost:26989"},
       "--link-listen and --link-connect can't go together"},
      {{"--online-lan-host", "--link-connect", "localhost:26989"},
       "--online-lan-host and --link-connect can't go together"},
      {{"zolta2026://join/ZOLTA-AB23", "--online-host"}, "zolta2026://join/ZOLTA-AB23 and --online-host can't go"},
      {{"--dump-frame", "t.bmp", "--online-join", "lan"}, "--dump-frame and --online-join can't go together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = {"--game", game, "--no-launcher"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--quit-after", "1"});
    // The suite's display: a run that took the line would open a window and race.
    const ProgramResult run = run_program(folder, args, Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A preference folder that can't be made stops the program before any menu, saying
// which folder and why in words.
TEST_F(ProgramTest, PreferenceFolderThatCantBeMade) {
  write_text(folder.preferences(), "a file where the folder goes");
  const ProgramResult blocked = run_program(folder, {"--no-launcher"}, Video::dummy);
  ASSERT_FALSE(blocked.timed_out) << blocked.err;
  EXPECT_EQ(blocked.exit_code, 1);
  const std::string sentence = "Couldn't make the folder " + (folder.preferences() / "config").string() + ": " +
                               folder.preferences().string() + " is a file, not a folder.";
  EXPECT_NE(blocked.err.find(sentence), std::string::npos) << blocked.err;

  // A file named as the folder itself: the system takes it as the folder made, and no
  // setting would be read or saved, no save made, without a word.
  fs::remove(folder.preferences());
  for (const char* name : {"config", "save"}) {
    SCOPED_TRACE(name);
    fs::remove_all(folder.preferences());
    fs::create_directories(folder.preferences());
    write_text(folder.preferences() / name, "a file where the folder goes");
    const ProgramResult run = run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--quit-after", "1"},
                                          Video::dummy);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const fs::path file = folder.preferences() / name;
    EXPECT_NE(run.err.find("Couldn't make the folder " + file.string() + ": " + file.string() + " is a file, not a folder."),
              std::string::npos)
        << run.err;
  }

  RunOptions options;
  options.env = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"};
  options.unset_env = {"HOME", "XDG_DATA_HOME", "DISPLAY"};
  options.cwd = folder.work;
  const RunResult homeless = run_process({std::string(ZOLTA_BUILD_DIR) + "/zolta2026", "--no-launcher"}, options);
  EXPECT_EQ(homeless.exit_code, 1);
  EXPECT_NE(homeless.err.find("There's no home folder to keep ZOLTA! 2026's files in: neither HOME nor "
                              "XDG_DATA_HOME is set."),
            std::string::npos)
      << homeless.err;

  // A folder on the way named with control characters is named printable.
  const fs::path odd = folder.dir / "\x1b]0;owned\a";
  write_text(odd, "a file where the folder goes");
  options.env.push_back("HOME=" + folder.home.string());
  options.env.push_back("XDG_DATA_HOME=" + (odd / "data").string());
  const RunResult named = run_process({std::string(ZOLTA_BUILD_DIR) + "/zolta2026", "--no-launcher"}, options);
  EXPECT_EQ(named.exit_code, 1);
  const std::string shown = (folder.dir / "?]0;owned?").string();
  EXPECT_NE(named.err.find("Couldn't make the folder " + shown + "/data/ZOLTA2026/config: " + shown +
                           " is a file, not a folder."),
            std::string::npos)
      << named.err;
  EXPECT_EQ(named.err.find('\x1b'), std::string::npos) << named.err;
}

// FIFOs in place of settings.ini and adlib.ini, as a player's bad day may leave them: the
// program starts at once on the defaults, saying which files it passed over and why.
TEST_F(ProgramTest, StartsPastSettingsAndBankThatArentFiles) {
  const fs::path bank = folder.preferences() / "config" / "adlib.ini";
  make_hostile(folder.settings_file(), Hostile::fifo);
  make_hostile(bank, Hostile::fifo);
  const ProgramResult run = run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--quit-after", "1"},
                                        Video::dummy);
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Couldn't read " + folder.settings_file().string() +
                         ": not a regular file; using the default settings"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("AdLib sound bank " + bank.string() +
                         " couldn't be read (not a regular file): the built-in sounds play"),
            std::string::npos)
      << run.err;
}

TEST_F(ProgramTest, GuestFaultStopsTheRaceAndKeepsTheRecording) {
  const ProgramResult run = run_program(
      folder, {"--game", folder.game.string(), "--no-launcher", "--key", "1:20", "--wav", "fault.wav", "--quit-after", "30"},
      Video::dummy);
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("ZOLTA.EXE stopped: divide error"), std::string::npos) << run.err;
  const Wav wav(folder.work / "fault.wav");
  EXPECT_TRUE(wav.header_ok());
  EXPECT_GE(wav.seconds(), 1.0);
  EXPECT_LT(wav.seconds(), 1.6);
  EXPECT_FALSE(fs::exists(folder.settings_file()));  // nothing saved after an error
}

// --dump-frame never starts video: the child has no display and no video driver at all.
TEST_F(ProgramTest, DumpFrame) {
  const std::vector<uint8_t> pixels = test::sample_picture(640, 200);
  std::vector<uint8_t> planes = test::encode_planar(pixels, 640, 200);
  write_bytes(folder.game / "TITLE.BIN", test::encode_rle(planes));
  const fs::path bmp = folder.work / "title.bmp";

  const ProgramResult run = run_program(folder, {"--game", folder.game.string(), "--dump-frame", bmp.string()}, Video::none);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Wrote " + bmp.string()), std::string::npos) << run.err;
  const Shot shot(bmp.string());
  ASSERT_TRUE(shot.ok());
  ASSERT_EQ(shot.width(), 640);
  ASSERT_EQ(shot.height(), 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto& rgb = kEgaPalette[pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]];
      wrong += shot.at(x, y) != (static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2]);
    }
  }
  EXPECT_EQ(wrong, 0);

  planes.pop_back();
  write_bytes(folder.game / "TITLE.BIN", test::encode_rle(planes));
  const ProgramResult short_title =
      run_program(folder, {"--game", folder.game.string(), "--dump-frame", bmp.string()}, Video::none);
  EXPECT_EQ(short_title.exit_code, 1);
  EXPECT_NE(short_title.err.find("TITLE.BIN decoded to 63999 bytes, expected 64000"), std::string::npos)
      << short_title.err;

  const ProgramResult no_game = run_program(
      folder, {"--game", (folder.dir / "nothing").string(), "--dump-frame", bmp.string()}, Video::none);
  EXPECT_EQ(no_game.exit_code, 1);
  EXPECT_NE(no_game.err.find("There is no folder " + (folder.dir / "nothing").string() + ".\n\nSearched:"),
            std::string::npos)
      << no_game.err;
}

}  // namespace
}  // namespace zolta::testing
