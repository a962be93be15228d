// Every screen of both programs in a window on its own display, left alone: while the
// window is unmapped (as a minimised window is) it draws nothing and wakes only for what
// is due, and shown again and untouched it draws no more than what showing it again asks
// for. What each drew is read from the log: the window hidden and shown with the frames
// drawn by then, and the screen's frames and passes at its end (the race counts the
// pictures it made, and at its end those it showed).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

struct Screen {
  const char* name;
  const char* game;      // the fixture played as ZOLTA.EXE
  const char* program;   // in the build folder
  const char* title;     // of its window
  std::vector<std::string> args;
  std::vector<std::string> keys;  // typed once the window shows
  uint32_t colour;       // shown in some hundreds of pixels once the screen is up
  const char* tally;     // the end's "<tally>: N frames drawn"; nullptr for the race, which
                         // tells the pictures it showed
  int hidden_pass_ms;    // the shortest rest of the hidden screen: what it must look at
                         // that often (the online screen's link, the race's game)
};

// Named by its name in the test's name.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

constexpr uint32_t kGold = 0xFFC23C;


// The number in the first line of the log that matches `pattern` (one group), once the
// log has one; nullopt when the program ended first or hung.
std::optional<uint64_t> wait_for_log(const fs::path& log, const std::string& pattern, ChildProcess& child) {
  const std::regex re(pattern);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBound_ms);
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = read_text(log);
    std::smatch match;
    if (std::regex_search(text, match, re)) return std::stoull(match[1].str());
    if (!child.running()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(run_command(argv, nullptr, kHangBound_ms), 0);
}

class ProgramResting : public OnOwnDisplay<::testing::TestWithParam<Screen>> {};

TEST_P(ProgramResting, DrawsNothingHiddenAndNothingMoreWhenLeftAlone) {
  const Screen& screen = GetParam();
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / screen.game);
  const fs::path log = folder.dir / "stderr.txt";
  std::vector<std::string> args;
  if (std::string(screen.program) == "zolta2026") args = {"--game", folder.game.string()};
  args.insert(args.end(), screen.args.begin(), screen.args.end());
  const std::vector<std::string> argv = background_program(folder, args, screen.program);
  ChildProcess child(argv, log.string());
  ASSERT_TRUE(child.started());

  const std::string id = find_window(screen.title, kHangBound_ms);
  ASSERT_FALSE(id.empty()) << read_text(log);
  if (!screen.keys.empty()) {  // typed once the menu they are for is there
    photograph(id, folder.dir / "menu.bmp", std::string("resting_menu_") + screen.name,
               [](const Shot& s) { return count(s, kGold) > 200; });
    ASSERT_TRUE(type_keys(screen.keys, 80));
  }
  const auto shown = photograph(id, folder.dir / "up.bmp", std::string("resting_") + screen.name,
                                [&screen](const Shot& s) { return count(s, screen.colour) > 200; });
  ASSERT_GT(count(*shown, screen.colour), 200) << read_text(log);

  // Hidden for a second, time enough for a loop that draws regardless to draw dozens.
  xdotool({"windowunmap", "--sync", id});
  const std::optional<uint64_t> hidden = wait_for_log(log, "Window hidden after ([0-9]+)", child);
  ASSERT_TRUE(hidden.has_value()) << read_text(log);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xdotool({"windowmap", "--sync", id});
  const std::optional<uint64_t> back =
      wait_for_log(log, "Window hidden after [0-9]+[^]*Window shown after ([0-9]+)", child);
  ASSERT_TRUE(back.has_value()) << read_text(log);
  // A frame may come between the window showing again and its event being read.
  EXPECT_LE(*back, *hidden + 1) << read_text(log);

  // Shown and untouched for a second: showing it again redraws it, and nothing else does.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(child.pid(), SIGTERM);
  if (screen.tally != nullptr) {
    const std::optional<uint64_t> frames =
        wait_for_log(log, std::string(screen.tally) + ": ([0-9]+) frames drawn", child);
    ASSERT_TRUE(frames.has_value()) << read_text(log);
    EXPECT_LE(*frames, *back + 3) << read_text(log);
  } else {
    // The game's picture stands still: it is shown as it comes and again for the events
    // of the window's start and of showing it again, not at every refresh.
    const std::optional<uint64_t> shown_frames = wait_for_log(log, "Display: ([0-9]+) frames", child);
    ASSERT_TRUE(shown_frames.has_value()) << read_text(log);
    EXPECT_LE(*shown_frames, 12u) << read_text(log);
  }
  // Hidden, it woke for what was due and nothing more: its passes while hidden, against
  // how long it was (a busy machine only makes them fewer).
  const std::string text = read_text(log);
  std::smatch passes;
  ASSERT_TRUE(std::regex_search(text, passes, std::regex("([0-9]+) while hidden for ([0-9]+) ms"))) << text;
  const uint64_t hidden_passes = std::stoull(passes[1].str());
  const uint64_t hidden_ms = std::stoull(passes[2].str());
  EXPECT_GE(hidden_ms, 900u) << text;
  EXPECT_LE(hidden_passes, hidden_ms / static_cast<uint64_t>(screen.hidden_pass_ms) + 5) << text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBound_ms);
  while (child.running() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(child.running());
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, ProgramResting,
    ::testing::Values(
        Screen{"launcher", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", {"--launcher"}, {}, kGold, "Launch menu",
               100},
        Screen{"online", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", {"--online-screen"}, {}, kGold,
               "Online screen", 20},
        Screen{"map_editor", "MAP_GAME.EXE", "zolta2026", "ZOLTA! 2026", {"--launcher"},
               {"Up", "Up", "Up", "Up", "Up", "Up", "Return"}, 0x3A4256, "Map editor", 1000},
        Screen{"object_editor", "OBJECT_EDITOR_GAME.EXE", "zolta2026", "ZOLTA! 2026", {"--object-editor"}, {},
               0x1A2238, "Object editor", 1000},
        Screen{"sound_editor", "SHOW_GAME.EXE", "zolta_sfx", "ZOLTA! 2026 Sound Editor", {}, {}, kGold,
               "Sound editor", 1000},
        Screen{"race", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", {"--no-launcher"}, {}, 0x0000AA, nullptr, 100},
        // The Enhanced 3D view of a race where nothing moves: the city's ground once it shows.
        Screen{"race_3d", "CITY_STILL.EXE", "zolta2026", "ZOLTA! 2026", {"--no-launcher", "--draw-distance", "maximum"},
               {}, 0x00AA00, nullptr, 100}),
    [](const ::testing::TestParamInfo<Screen>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zolta::testing
