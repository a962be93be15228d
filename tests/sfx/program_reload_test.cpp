// zolta2026 and zolta_sfx side by side on the fake game: a bank that the editor saves
// while the race runs changes the next crash's AdLib pitch in the game's recording.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "support/display.h"
#include "support/files.h"
#include "support/program.h"
#include "support/wav_measure.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSoundGame = fs::path(ZOLTA_FIXTURE_DIR) / "SOUND_GAME.EXE";

TEST(SfxReload, BankSavedByTheEditorChangesTheRunningGame) {
  OwnDisplay display;  // no other program's window takes the focus
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  ProgramFolder folder(kSoundGame);
  const fs::path bank = folder.preferences() / "config" / "adlib.ini";
  fs::create_directories(bank.parent_path());
  write_text(folder.settings_file(), "game_folder = " + folder.game.string() + "\n");
  // A plain sine for the guard-rail crash at 330 Hz; five semitones up it is 440 Hz.
  write_text(bank, "[crash_rail]\nmod.level = 63\nfeedback = 0\ncar.multiple = 1\nhz = 330\n");

  // The editor first, its window found and left waiting.
  std::thread editor_run([&] {
    RunOptions options;
    options.env = {"HOME=" + folder.home.string(), "XDG_DATA_HOME=" + folder.home.string(), "SDL_AUDIODRIVER=dummy"};
    options.unset_env = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    options.cwd = folder.work;
    options.timeout_ms = kHangBound_ms;
    run_process({std::string(ZOLTA_BUILD_DIR) + "/zolta_sfx"}, options);
  });
  std::string out;
  run_command({"xdotool", "search", "--sync", "--name", "^ZOLTA! 2026 Sound Editor$"}, &out, kHangBound_ms);
  const std::string editor_id = out.substr(0, out.find('\n'));
  ASSERT_FALSE(editor_id.empty());

  // Once the game has loaded its bank and opened its window, between its two crashes, the editor
  // moves the crash's Note five semitones up and saves.
  std::atomic<bool> done = false;
  std::thread player([&] {
    for (int i = 0; i < 1500 && !done; ++i) {
      if (read_text(folder.dir / "stderr.txt").find("AdLib sound bank:") != std::string::npos) {
        // The game's window must be up first, so that it takes no focus from the editor's.
        run_command({"xdotool", "search", "--sync", "--name", "^ZOLTA! 2026$"}, nullptr, 20'000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int attempt = 0; attempt < 20; ++attempt) {
          run_command({"xdotool", "windowfocus", "--sync", editor_id}, nullptr, 10'000);
          std::string focused;
          run_command({"xdotool", "getwindowfocus"}, &focused, 10'000);
          if (focused.substr(0, focused.find('\n')) == editor_id) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
        for (int k = 0; k < 9; ++k) argv.push_back("Down");  // Crash: guard rail
        for (const char* k : {"Tab", "Down", "Down", "Down", "Right", "Right", "Right", "Right", "Right", "s"})
          argv.push_back(k);
        run_command(argv);
        done = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--music", "off", "--wav",
                                         "sound.wav", "--pc", "286", "--poke", "0.3:0200:7EC5", "--poke",
                                         "6:0200:7EC5", "--quit-after", "7.5"},
                                        Video::x11);
  done = true;
  player.join();
  run_command({"xdotool", "windowfocus", "--sync", editor_id}, nullptr, 10'000);
  run_command({"xdotool", "key", "--delay", "80", "Escape", "Escape"});  // settings pane, then quit
  editor_run.join();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(read_text(bank).find("hz = 440"), std::string::npos) << read_text(bank);

  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  const double first = onset_s(wav, 0.3);
  const double second = onset_s(wav, 6.0);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NEAR(fundamental_hz(wav, first + 0.1, first + 0.3), 330.0, 3.3);
  EXPECT_NEAR(fundamental_hz(wav, second + 0.1, second + 0.3), 330.0 * std::pow(2.0, 5.0 / 12.0), 4.4);
}

}  // namespace
}  // namespace zolta::testing
