// The online race screen in a window of its own on the test display: its pages, keys,
// mouse, clipboard, the gamepad's code entry, and what each page draws where.
#include <gtest/gtest.h>

#include <sched.h>

#include <functional>
#include <thread>

#include "platform/gamepad.h"
#include "platform/run_ticks.h"
#include "support/scoped_env.h"
#include "support/window_support.h"
#include "support/display.h"
#include "support/files.h"
#include "support/virtual_pad.h"
#include "ui/online/connect_online.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_screen.h"
#include "ui/online/online_setup.h"
#include "ui/text_fit.h"
#include "ui/window_size.h"
#include "support/layout_check.h"

namespace zolta::testing {
namespace {

using Page = ui::OnlineScreen::Page;

class OnlineScreenTest : public WindowTest {
 protected:
  // The screen reads the pointer's place on the display, which no other test may move.
  OwnDisplay own_display_;

  void SetUp() override {
    ASSERT_TRUE(own_display_.ready()) << "Xvfb did not start";
    WindowTest::SetUp();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    open();
    resize(1000, 680);
    std::filesystem::create_directories(dir_ / "Game");
    write_text(dir_ / "Game" / "ZOLTA.EXE", "MZ");
    game_ = std::make_unique<GameDir>(dir_ / "Game");
    gamepad_ = std::make_unique<Gamepad>();
  }
  void TearDown() override {
    screen_.reset();
    if (pad_ != nullptr) SDL_JoystickClose(pad_);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    gamepad_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    WindowTest::TearDown();
  }

  ui::OnlineScreen& start() {
    screen_.reset();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    screen_ = std::make_unique<ui::OnlineScreen>(*presenter_, *gamepad_, settings_, *game_, dir_ / "maps", session_);
    frame();
    return *screen_;
  }
  void frame() {
    screen_->layout(canvas_);
    screen_->draw(canvas_);
    presenter_->present(canvas_);
  }
  void send(const SDL_Event& event) {
    if (const std::optional<bool> r = screen_->handle(event)) result_ = r;
  }
  void key(SDL_Scancode code, uint16_t mod = 0, uint8_t repeat = 0) { send(key_event(code, mod, repeat)); }
  void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    send(e);
  }
  // A button press (button 0: a motion) over a menu row, the pointer left where it is.
  void pointer_on_row(int row, uint8_t button) {
    const int s = canvas_.scale;
    SDL_Event e{};
    e.type = button != 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEMOTION;
    e.button.button = button;
    const int x = static_cast<int>(presenter_->last_rect.x) + 300 * s;
    const int y = static_cast<int>(presenter_->last_rect.y) + (ui::OnlineScreen::row_y(row) + 4) * s;
    if (button != 0) {
      e.button.x = x;
      e.button.y = y;
    } else {
      e.motion.x = x;
      e.motion.y = y;
    }
    send(e);
  }
  void pad_button(SDL_GameControllerButton b) {
    testing::press_pad_button(pad_, b, [this](const SDL_Event& e) { send(e); });
  }
  void plug_pad() {
    pad_ = testing::plug_virtual_pad([this](const SDL_Event& e) { send(e); });
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }

  Settings settings_;
  std::unique_ptr<GameDir> game_;
  std::unique_ptr<Gamepad> gamepad_;
  ui::OnlineSession session_;
  std::unique_ptr<ui::OnlineScreen> screen_;
  Canvas canvas_;
  std::optional<bool> result_;
  SDL_Joystick* pad_ = nullptr;
};

TEST_F(OnlineScreenTest, MenuKeysMouseAndEscape) {
  settings_.online_course = 9;
  ui::OnlineScreen& screen = start();
  EXPECT_EQ(settings_.online_course, 4);  // limited on entry

  // A pointer resting over a row selects nothing until it moves.
  pointer_on_row(7, 0);
  EXPECT_EQ(screen.selected, 0);

  // Course: Right on 4 gives 1, Left on 1 gives 4, a right click steps back, though the
  // pointer has not moved since the screen opened.
  for (int i = 0; i < 5; ++i) key(SDL_SCANCODE_DOWN);
  key(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(settings_.online_course, 1);
  key(SDL_SCANCODE_LEFT);
  EXPECT_EQ(settings_.online_course, 4);
  frame();
  pointer_on_row(5, SDL_BUTTON_RIGHT);
  EXPECT_EQ(settings_.online_course, 3);
  frame();
  EXPECT_TRUE(text_at(canvas_, 160, 148, "< Course 3 >", 0xEEF0F4));
  EXPECT_TRUE(text_at(canvas_, 16, 148, "Course", 0xFFC23C));
  // The help text follows the selected row; the title stands on every page.
  EXPECT_TRUE(text_at(canvas_, 16, canvas_.height - 56, "The course you race on when you host. If you play a map",
                      0xD6DAE4));
  EXPECT_TRUE(text_at(canvas_, 16, 12, "ZOLTA!", 0xFFC23C, 3, true));
  EXPECT_TRUE(text_at(canvas_, 16, canvas_.height - 14,
                      "Up/Down choose   Left/Right change   Enter select   Esc back", 0x7C8396));

  // Router by hand without an address: Host a race asks for it and selects row 8.
  key(SDL_SCANCODE_DOWN);
  key(SDL_SCANCODE_DOWN);
  key(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(settings_.online_port_forwarded);
  screen.selected = 0;
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(screen.page, Page::menu);
  EXPECT_EQ(screen.selected, 8);
  EXPECT_EQ(screen.message, "Enter your internet address first (or set Router to the automatic way).");
  frame();
  EXPECT_TRUE(text_at(canvas_, 160, 190, "not set", 0xFF6464));
  const std::vector<std::string> lines = ui::wrap(screen.message, static_cast<size_t>(screen.cols));
  ASSERT_FALSE(lines.empty());
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_TRUE(text_at(canvas_, 16, 231 + 10 * static_cast<int>(k), lines[k], 0xFF6464)) << lines[k];
  }

  // Escape on row 3 selects Back; a second Escape leaves.
  screen.selected = 3;
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(screen.selected, ui::OnlineScreen::kBackRow);
  EXPECT_FALSE(result_);
  key(SDL_SCANCODE_ESCAPE, 0, 1);  // a repeat does nothing
  EXPECT_FALSE(result_);
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(result_, false);
}

TEST_F(OnlineScreenTest, EditPagesAndTheirChecks) {
  ui::OnlineScreen& screen = start();
  // The address: spaces dropped; a bad one stays with a message; empty is stored empty.
  screen.selected = 8;
  key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(screen.page, Page::address_edit);
  type(" 203.0.113.5 ");
  key(SDL_SCANCODE_LEFT);  // arrows do nothing while editing
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(screen.page, Page::menu);
  EXPECT_EQ(settings_.online_address, "203.0.113.5");
  key(SDL_SCANCODE_RETURN);
  type("1.2.3");
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(screen.page, Page::address_edit);
  EXPECT_EQ(screen.message, "That isn't an internet address: four numbers with dots, like 203.0.113.5.");
  frame();
  EXPECT_TRUE(text_at(canvas_, 16, 64, "Your internet address (for a port forwarded by hand):", 0xC5CAD6));
  EXPECT_TRUE(text_at(canvas_, 16, 81, "203.0.113.51.2.3_", 0xEEF0F4));
  // Esc leaves the page and its error with it: nothing of it stands under the menu.
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(screen.page, Page::menu);
  EXPECT_EQ(screen.message, "");
  key(SDL_SCANCODE_RETURN);
  for (int i = 0; i < 20; ++i) key(SDL_SCANCODE_BACKSPACE);
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(settings_.online_address, "");
  key(SDL_SCANCODE_ESCAPE);  // to Back

  // The name: typing stops at 16 and drops what isn't printable ASCII; a pasted long
  // name is cut when saved.
  screen.selected = 4;
  key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(screen.page, Page::name_edit);
  type("Ann\xC3\xA9 Lee the Fastest Driver");
  EXPECT_EQ(screen.edit, "Ann Lee the Fast");
  // What the name can't hold is said at once, in red under it.
  const std::string refused = "\"\xC3\xA9\" can't be in your name: letters A-Z, digits and punctuation only.";
  EXPECT_EQ(screen.message, refused);
  frame();
  EXPECT_TRUE(text_at(canvas_, 16, 100, ui::wrap(refused, static_cast<size_t>(screen.cols))[0], 0xFF6464));
  type("x");
  EXPECT_EQ(screen.message, "Your name holds at most 16 characters.");
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(screen.message, "");
  EXPECT_EQ(settings_.player_name, "Ann Lee the Fast");
  key(SDL_SCANCODE_RETURN);
  screen.edit.clear();
  SDL_SetClipboardText("  Bo   Bo and a very long tail");
  key(SDL_SCANCODE_V, KMOD_LCTRL);
  EXPECT_EQ(screen.edit, "  Bo   Bo and a very long tail");
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(settings_.player_name, "Bo Bo and a very");
  frame();
  EXPECT_TRUE(text_at(canvas_, 160, 134, "Bo Bo and a very", 0xFFC23C) ||
              text_at(canvas_, 160, 134, "Bo Bo and a very", 0xEEF0F4));

  // A paste is held to what typing is: what the name can't hold is said, not kept.
  key(SDL_SCANCODE_RETURN);
  screen.edit.clear();
  SDL_SetClipboardText("J\xC3\xB6rg\x1b[2J");
  key(SDL_SCANCODE_V, KMOD_LCTRL);
  EXPECT_EQ(screen.edit, "Jrg[2J");
  EXPECT_EQ(screen.message, "\"\xC3\xB6?\" can't be in your name: letters A-Z, digits and punctuation only.");
  key(SDL_SCANCODE_ESCAPE);
}

TEST_F(OnlineScreenTest, JoinPageClipboardAndGamepad) {
  ui::OnlineScreen& screen = start();
  struct Case {
    std::string clipboard;
    std::string edit;
    std::string message;
  };
  const std::string invite = "zolta2026://join/ZOLTA-AB23";
  const Case cases[] = {
      {"hello there", "", ""},
      {"zolta2026://join/\r\nZOLTA-AB23\n", invite, "From your clipboard. Press Enter to join."},
      {invite + " " + std::string(200 - invite.size(), 'x'), "", ""},  // 201 characters
  };
  for (const Case& c : cases) {
    SDL_SetClipboardText(c.clipboard.c_str());
    screen.page = Page::menu;
    screen.selected = 1;
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(screen.page, Page::join_code);
    EXPECT_EQ(screen.edit, c.edit) << c.clipboard;
    EXPECT_EQ(screen.message, c.message) << c.clipboard;
  }
  frame();
  EXPECT_TRUE(text_at(canvas_, 16, 64, "Paste the code your friend sent:", 0xC5CAD6));
  EXPECT_TRUE(text_at(canvas_, 16, canvas_.height - 14, "Ctrl+V paste   Enter join   Esc back", 0x7C8396));

  // Pasting joins the lines; Enter on text without a code says so.
  SDL_SetClipboardText("not\r\na code");
  key(SDL_SCANCODE_V, KMOD_LCTRL);
  EXPECT_EQ(screen.edit, "nota code");
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(screen.message, "That isn't an invite link or a code. Paste exactly what your friend sent.");
  EXPECT_FALSE(screen.link);

  // A paste longer than any invite is cut where the field ends.
  screen.edit.clear();
  SDL_SetClipboardText(std::string(100'000, 'x').c_str());
  key(SDL_SCANCODE_V, KMOD_LCTRL);
  EXPECT_EQ(screen.edit, std::string(200, 'x'));

  // The gamepad: Right adds an A, Up steps it to B, Left removes one, B goes back.
  screen.edit.clear();
  plug_pad();
  pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(screen.edit, "B9");
  pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  EXPECT_EQ(screen.edit, "B");
  pad_button(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(screen.page, Page::menu);
  EXPECT_FALSE(result_);
  // The page's last error went with it.
  EXPECT_EQ(screen.message, "");
  frame();
  for (int y = 225; y < 260; ++y) EXPECT_FALSE(text_at(canvas_, 16, y, "That", 0xFF6464)) << y;
}

// This test program's own network namespace, so that the link's fixed ports are free:
// the calling thread moves, and the threads and programs it starts follow it. A veth
// pair on a private network makes it a computer on a local network.
bool own_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return run_command({"ip", "link", "set", "lo", "up"}) == 0 &&
         run_command({"ip", "link", "add", "zlan0", "type", "veth", "peer", "name", "zlan1"}) == 0 &&
         run_command({"ip", "addr", "add", "10.88.0.1/24", "dev", "zlan0"}) == 0 &&
         run_command({"ip", "link", "set", "zlan1", "up"}) == 0 &&
         run_command({"ip", "link", "set", "zlan0", "up"}) == 0;
}

TEST_F(OnlineScreenTest, HostingOnThisNetworkAForwardedInviteAndAFriendJoining) {
  if (!own_network()) GTEST_SKIP() << "no network namespace of its own here";
  // The channel in a runtime folder of the test's own, not the machine's, where another
  // copy of the program (or of this test) may take the links.
  const std::filesystem::path runtime = dir_ / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
  ui::accept_forwarded_invites(nullptr);
  settings_.player_name = "Ann";
  ui::OnlineScreen& screen = start();
  const auto run_until = [&](const std::function<bool()>& done, int limit_ms) {
    for (int waited = 0; waited < limit_ms && !done(); waited += 10) {
      if (const std::optional<bool> r = screen.step()) result_ = r;
      frame();
      SDL_Delay(10);
    }
    return done();
  };

  // Host a LAN race: the same-network code goes to the clipboard.
  screen.selected = 2;
  key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(screen.page, Page::hosting);
  ASSERT_TRUE(run_until([&] { return screen.copied; }, 10'000));
  char* copied = SDL_GetClipboardText();
  const std::string code = copied;
  SDL_free(copied);
  EXPECT_EQ(code, screen.link->status().lan.code);

  // A forwarded invite while nobody has joined: joining replaces the hosting.
  bool acknowledged = false;
  std::thread second([&] { acknowledged = ui::forward_invite("zolta2026://join/ZOLTA-AB23"); });
  run_until([&] { return screen.page == Page::join_code; }, 3000);
  second.join();
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(screen.page, Page::join_code);
  EXPECT_EQ(screen.edit, "zolta2026://join/ZOLTA-AB23");

  // Host again; a friend joins: the connected text shows for 800 ms, then the race is ready.
  screen.page = Page::menu;
  screen.selected = 2;
  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(run_until([&] { return screen.copied; }, 10'000))
      << ui::state_text(screen.link->status()) << " / " << screen.link->status().lan.detail << " / "
      << screen.link->status().lan.note;
  ui::OnlineSession guest;
  bool guest_ok = false;
  std::thread friend_game([&] {
    Settings settings;
    settings.player_name = "Bo";
    std::string error;
    guest_ok = ui::connect_online(settings, *game_, dir_ / "maps", false, "lan", guest, error, 20.0);
  });
  ASSERT_TRUE(run_until([&] { return screen.connected_since_ns != 0 || result_.has_value(); }, 20'000));
  frame();
  const std::string plain = "Course: Course 1";
  const std::string hinted = plain + "  (Left/Right to change)";
  bool plain_shown = false;
  bool hint_shown = false;
  for (int y = 40; y < canvas_.height; ++y) {
    plain_shown = plain_shown || text_at(canvas_, 16, y, plain, 0xEEF0F4);
    hint_shown = hint_shown || text_at(canvas_, 16, y, hinted, 0xEEF0F4);
  }
  EXPECT_TRUE(plain_shown);
  EXPECT_FALSE(hint_shown);  // no course change once connected
  // Under the course, driving and map that both players share: the objects, which stay
  // the game's own in a two-player race.
  bool objects_shown = false;
  for (int y = 40; y < canvas_.height; ++y) {
    objects_shown = objects_shown ||
                    text_at(canvas_, 16, y, "Objects: the original's (object sets are one-player only)", 0xEEF0F4);
  }
  EXPECT_TRUE(objects_shown);
  const uint64_t connected_ns = screen.connected_since_ns;
  ASSERT_TRUE(run_until([&] { return result_.has_value(); }, 35'000));
  EXPECT_GE(ticks_ns() - connected_ns, 800'000'000u);
  EXPECT_EQ(result_, true);
  friend_game.join();
  EXPECT_TRUE(guest_ok);
  EXPECT_EQ(session_.friend_name, "Bo");
  EXPECT_EQ(guest.friend_name, "Ann");
  EXPECT_TRUE(session_.host);
  EXPECT_GT(connected_ns, 0u);
}

// From the smallest window on, every page (each menu row selected, both router ways, the
// edit pages with long text and errors, the network list, hosting) shows whole and clear
// of the others, its help to the end and its way out in sight.
TEST_F(OnlineScreenTest, EveryPageFitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {
      {ui::kMinimumWindowWidth, ui::kMinimumWindowHeight}, {999, 679}, {1000, 680}, {1280, 960}, {1920, 1080}};
  const std::string long_error =
      "That isn't an invite link or a code. Paste exactly what your friend sent, all of it, with nothing added.";
  std::vector<Canvas::TextRun> runs;
  canvas_.text_runs = &runs;
  for (const auto& [w, h] : sizes) {
    resize(w, h);
    settings_.player_name = std::string(16, 'W');
    settings_.online_address = "203.0.113.200";
    ui::OnlineScreen& screen = start();
    struct Case {
      Page page;
      int row;
      bool forwarded;
    };
    std::vector<Case> cases;
    for (int row = 0; row < ui::OnlineScreen::kRows; ++row) {
      for (const bool forwarded : {false, true}) cases.push_back({Page::menu, row, forwarded});
    }
    for (const Page page : {Page::join_code, Page::address_edit, Page::name_edit, Page::lan_list, Page::hosting}) {
      cases.push_back({page, 0, false});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " page " + std::to_string(static_cast<int>(c.page)) +
                   " row " + std::to_string(c.row));
      settings_.online_port_forwarded = c.forwarded;
      screen.page = c.page;
      screen.selected = c.row;
      screen.message = long_error;
      screen.edit = c.page == Page::name_edit ? std::string(16, 'W') : std::string(300, 'e');
      runs.clear();
      screen.layout(canvas_);
      screen.draw(canvas_);
      ASSERT_EQ(layout_faults(canvas_, runs), "");
      EXPECT_TRUE(drawn(runs, "Esc "));
      const std::string help = screen.help_text();
      if (!help.empty()) { EXPECT_TRUE(drawn(runs, help.substr(help.rfind(' ') + 1))) << help; }
      if (c.page != Page::hosting) { EXPECT_TRUE(drawn(runs, "added.")) << "the message's end"; }
    }
  }
  canvas_.text_runs = nullptr;
}

}  // namespace
}  // namespace zolta::testing
