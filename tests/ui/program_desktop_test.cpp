// Both programs' windows on a desktop with a window manager (openbox), each on an X
// display of its own: on a 1366 x 768 screen the window with its frame opens on the
// screen, and a click that brings the launch menu to the front from another window only
// focuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kValue = 0xEEF0F4;

bool menu_drawn(const Shot& s) { return count(s, kGold) > 200 && count(s, kBackground) > 100000; }

struct Program {
  const char* name;
  const char* program;
  const char* title;
};

void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

class WindowOnALaptop : public ::testing::TestWithParam<Program> {
 protected:
  OwnDisplay display_{1366, 768};
  ProgramFolder folder_{fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE"};
};

// The whole frame, title bar and bottom edge, lies on the screen, at the largest 4:3
// size that fits it, and never under the smallest window.
TEST_P(WindowOnALaptop, OpensWithItsFrameOnTheScreen) {
  ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
  const WindowManager openbox(folder_.dir / "wm");
  ASSERT_TRUE(openbox.ready());
  const std::vector<std::string> args =
      std::string(GetParam().program) == "zolta_sfx" ? std::vector<std::string>{"--bank", (folder_.work / "b.ini").string()}
                                                    : std::vector<std::string>{"--game", folder_.game.string()};
  ChildProcess child(background_program(folder_, args, GetParam().program), (folder_.dir / "stderr.txt").string());
  const std::string id = find_window(GetParam().title);
  ASSERT_FALSE(id.empty());
  FrameRect frame;
  const bool on_screen = wait_for(
      [&] {
        frame = window_frame(id);
        return frame.framed && frame.x >= 0 && frame.y >= 0 && frame.x + frame.w <= 1366 && frame.y + frame.h <= 768;
      },
      kHangBound_ms, std::chrono::milliseconds(100));
  EXPECT_TRUE(on_screen) << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h << "\n"
                         << read_text(folder_.dir / "stderr.txt");
  const auto [w, h] = window_size(id);
  EXPECT_GE(w, 640);
  EXPECT_GE(h, 400);
  EXPECT_GE(frame.h, 760) << "the largest that fits";
  EXPECT_NEAR(w * 3, h * 4, 4) << w << "x" << h;
  child.stop();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, WindowOnALaptop,
                         ::testing::Values(Program{"zolta2026", "zolta2026", "ZOLTA! 2026"},
                                           Program{"zolta_sfx", "zolta_sfx", "ZOLTA! 2026 Sound Editor"}),
                         [](const ::testing::TestParamInfo<Program>& p) { return std::string(p.param.name); });

// Another window has the focus; one click on the menu's Preset row brings the menu to
// the front and changes nothing; the next click changes the preset.
TEST(FocusClick, TheClickThatBringsTheMenuToTheFrontOnlyFocusesIt) {
  OwnDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  const WindowManager openbox(folder.dir / "wm");
  ASSERT_TRUE(openbox.ready());
  const fs::path log = folder.dir / "stderr.txt";
  ChildProcess child(background_program(folder, {"--game", folder.game.string()}), log.string());
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  const auto first = photograph(id, folder.dir / "menu.bmp", "focus_menu", menu_drawn);
  ASSERT_TRUE(menu_drawn(*first));
  const int preset_y = text_row(*first, 2, 16, "Preset", 0xC5CAD6);
  ASSERT_GT(preset_y, 0);

  const OtherWindow other("Other");
  ASSERT_FALSE(other.id().empty());
  ASSERT_EQ(run_command({"xdotool", "windowmove", "--sync", other.id(), "0", "0"}), 0);  // clear of the menu
  ASSERT_EQ(run_command({"xdotool", "windowactivate", "--sync", other.id()}), 0);
  ASSERT_TRUE(wait_for([&] { return active_window() == other.id(); }, kHangBound_ms, std::chrono::milliseconds(50)));

  const std::string x = "400";
  const std::string y = std::to_string(2 * (preset_y + 4));
  ASSERT_EQ(run_command({"xdotool", "mousemove", "--window", id, x, y}), 0);
  ASSERT_EQ(run_command({"xdotool", "click", "1"}), 0);
  const std::string focused_only = "the click that brought it to the front only focused it";
  const auto classic = [](const Shot& s) { return text_row(s, 2, 16 + 160, "< Classic (1989) >", kValue) > 0; };
  // Whichever comes first: the menu saying the click only focused it, or the preset changed.
  ASSERT_TRUE(wait_for(
      [&] {
        return read_text(log).find(focused_only) != std::string::npos ||
               classic(*photograph(id, folder.dir / "after.bmp", "focus_click_after", [](const Shot&) { return true; }));
      },
      kHangBound_ms, std::chrono::milliseconds(50)));
  EXPECT_EQ(active_window(), id);
  const auto after = photograph(id, folder.dir / "after.bmp", "focus_click_after", menu_drawn);
  EXPECT_GT(text_row(*after, 2, 16 + 160, "< Enhanced >", kValue), 0) << "the preset is unchanged";
  EXPECT_FALSE(classic(*after));

  ASSERT_EQ(run_command({"xdotool", "click", "1"}), 0);
  EXPECT_TRUE(classic(*photograph(id, folder.dir / "second.bmp", "focus_click_second", classic)));
  child.stop();
}

}  // namespace
}  // namespace zolta::testing
