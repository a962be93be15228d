// A quit signal ends either program at once wherever it is busy: reading a game
// that takes minutes to read (the object editor's and the map editor's start, zolta_sfx's
// boot), with SIGTERM or Ctrl+C's SIGINT.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSlowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SLOW_GAME.EXE";

// The program's command line under `env`: the folder's preferences, no sound, and the
// suite's display or SDL's dummy video.
std::vector<std::string> command(const ProgramFolder& folder, const std::string& program, bool window,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "SDL_RENDER_DRIVER",
                                   "-C", folder.work.string()};
  const std::vector<std::string> env = program_env(folder);
  argv.insert(argv.end(), env.begin(), env.end());
  if (!window) argv.insert(argv.end(), {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"});
  argv.push_back(std::string(ZOLTA_BUILD_DIR) + "/" + program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}


TEST(ProgramQuit, AQuitSignalEndsLongStartUpWork) {
  // An X server of the test's own: the window found by its title is this program's.
  const OwnDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  const TempDir shots("zolta-quit");
  const fs::path shot_file = shots / "window.bmp";
  struct Case {
    const char* name;
    std::string program;
    bool window;
    std::vector<std::string> args;
    std::function<void()> open;  // what brings the program to the long work, once it runs
    int signal;
  };
  const Case cases[] = {
      {"the object editor reading the game", "zolta2026", false, {"--object-editor", ""}, [] {}, SIGINT},
      {"zolta_sfx's boot", "zolta_sfx", false, {}, [] {}, SIGTERM},
      {"the map editor reading the city", "zolta2026", true, {}, [&] {
         const std::string id = find_window("ZOLTA! 2026");
         ASSERT_FALSE(id.empty());
         // The launch menu is up (its gold title), then its Map row opens the editor.
         const auto menu = [](const Shot& s) { return count(s, 0xFFC23C) > 200; };
         ASSERT_TRUE(menu(*photograph(id, shot_file, "quit_launcher", menu)));
         ASSERT_TRUE(type_keys({"Up", "Up", "Up", "Up", "Up", "Up", "Return"}, 80));
         const auto loading = [](const Shot& s) { return text_at(s, 2, 16, 64, "Loading the city...", 0xD6DAE4); };
         ASSERT_TRUE(loading(*photograph(id, shot_file, "quit_map_editor_loading", loading)));
       }, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolder folder{kSlowGame};
    write_text(folder.settings_file(), "game_folder = " + folder.game.string() + "\n");
    const fs::path log = folder.dir / "log.txt";
    ChildProcess program(command(folder, c.program, c.window, c.args), log.string());
    ASSERT_TRUE(wait_for([&] { return read_text(log).find("Renderer: ") != std::string::npos; }, kHangBound_ms))
        << read_text(log);
    c.open();
    if (::testing::Test::HasFatalFailure()) return;
    // Well into the reading, which would take minutes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(program.running()) << read_text(log);
    const auto asked = std::chrono::steady_clock::now();
    ::kill(program.pid(), c.signal);
    // A minute is far short of the minutes the reading takes, and long enough for a
    // loaded machine to let the program end.
    const bool ended = wait_for([&] { return !program.running(); }, 60'000);
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(ended) << read_text(log);
    if (!ended) continue;
    EXPECT_EQ(program.exit_code(), 0) << read_text(log);
    // It takes tens of ms on an idle machine.
    std::fprintf(stderr, "%s: quit after %lld ms\n", c.name, static_cast<long long>(took_ms));
  }
}

}  // namespace
}  // namespace zolta::testing
