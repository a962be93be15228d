// The launch menu in a window of its own on the test display: keys, mouse, a virtual
// gamepad, drops, the folder dialog's answer (a stand-in zenity, and a typed path), and
// run_launcher's own loop ended by timed key presses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "platform/gamepad.h"
#include "support/window_support.h"
#include "assets/game_versions.h"
#include "assets/paths.h"
#include "support/files.h"
#include "support/forced_crc.h"
#include "support/virtual_pad.h"
#include "ui/folder_dialog.h"
#include "ui/launcher.h"
#include "ui/launcher_rows.h"
#include "ui/window_size.h"
#include "support/layout_check.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

void make_game(const fs::path& folder) {
  fs::create_directories(folder);
  for (std::string_view name : kRequiredGameFiles) write_text(folder / std::string(name), name);
}

class LauncherTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    open();
    resize(1000, 680);
    make_game(dir_ / "Game");
    fs::create_directories(dir_ / "maps");
    write_text(dir_ / "maps" / "a.zmap", "x");
    write_text(dir_ / "maps" / "b.zmap", "x");
    drain();
  }
  void TearDown() override {
    screen_.reset();
    gamepad_.reset();
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    WindowTest::TearDown();
  }

  void drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
    }
  }

  // A fresh screen on the fake game's folder, or on an empty one.
  ui::LauncherScreen& start(bool with_game) {
    screen_.reset();
    settings_ = Settings();
    fs::create_directories(dir_ / "empty");
    search_ = find_game_dir(with_game ? dir_ / "Game" : dir_ / "empty");
    game_ = std::move(search_.dir);
    search_.dir.reset();
    if (!gamepad_) gamepad_ = std::make_unique<Gamepad>();
    screen_ = std::make_unique<ui::LauncherScreen>(*presenter_, *gamepad_, settings_, game_, search_, nullptr,
                                                   dir_ / "maps", dir_ / "objects");
    frame();
    return *screen_;
  }

  void frame() {
    screen_->layout(canvas_);
    screen_->draw(canvas_);
    presenter_->present(canvas_);
  }

  std::optional<int> send(const SDL_Event& event) {
    const std::optional<int> r = screen_->handle(event);
    if (r) result_ = r;
    return r;
  }
  void key(SDL_Scancode code, uint16_t mod = 0, uint8_t repeat = 0) { send(key_event(code, mod, repeat)); }

  // The window point in the middle of a row's band.
  SDL_Point row_point(int row) const {
    const int s = canvas_.scale;
    return {static_cast<int>(presenter_->last_rect.x) + 300 * s,
            static_cast<int>(presenter_->last_rect.y) + (screen_->row_y(row) + 4) * s};
  }
  void click(int row, uint8_t button) {
    const SDL_Point p = row_point(row);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.x = p.x;
    e.button.y = p.y;
    send(e);
  }
  void motion(int row) {
    const SDL_Point p = row_point(row);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = p.x;
    e.motion.y = p.y;
    send(e);
  }
  void drop(const char* text) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(text);
    send(e);
  }
  void pad_button(SDL_GameControllerButton b) {
    testing::press_pad_button(pad_, b, [this](const SDL_Event& e) { send(e); });
  }
  void plug_pad() {
    pad_ = testing::plug_virtual_pad([this](const SDL_Event& e) { send(e); });
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }

  // Waits up to five seconds for the folder dialog's answer, then takes it.
  bool take_pick() {
    for (int i = 0; i < 500; ++i) {
      {
        ui::FolderPick& pick = ui::folder_pick();
        const std::lock_guard lock(pick.mutex);
        if (pick.done || !pick.open) break;
      }
      SDL_Delay(10);
    }
    return !screen_->take_answers().has_value();
  }

  Settings settings_;
  GameDirSearch search_;
  std::optional<GameDir> game_;
  std::unique_ptr<Gamepad> gamepad_;
  std::unique_ptr<ui::LauncherScreen> screen_;
  Canvas canvas_;
  SDL_Joystick* pad_ = nullptr;
  std::optional<int> result_;
};

TEST_F(LauncherTest, Input) {
  struct Case {
    const char* name;
    bool game;
    std::function<void()> input;
    int selected;
    std::optional<int> result;
    std::string problem;
    std::function<bool(const Settings&)> settings_ok;
  };
  const auto any = [](const Settings&) { return true; };
  const std::string no_files = "Not all ZOLTA! files are there (missing ZOLTA.EXE, BIGZOL.BIN, CONFIG.BIN, ...).";
  const std::string first = "Choose the game folder first.";
  const std::vector<Case> cases = {
      {"no game folder: row 0 and the problem", false, [] {}, 0, std::nullopt, no_files, any},
      {"no game folder: Play asks for it",
       false, [&] { for (int i = 0; i < 3; ++i) key(SDL_SCANCODE_UP); key(SDL_SCANCODE_RETURN); }, 0,
       std::nullopt, first, any},
      {"no game folder: the Map editor asks for it",
       false, [&] { click(16, SDL_BUTTON_LEFT); }, 0, std::nullopt, first, any},
      {"with a game folder Play is chosen and plays", true, [&] { key(SDL_SCANCODE_KP_ENTER); }, 22, 0, "", any},
      {"Esc selects Quit, a second Esc quits",
       true, [&] { key(SDL_SCANCODE_ESCAPE); key(SDL_SCANCODE_ESCAPE, 0, 1); }, 24, std::nullopt, "", any},
      {"Esc Esc", true, [&] { key(SDL_SCANCODE_ESCAPE); key(SDL_SCANCODE_ESCAPE); }, 24, 2, "", any},
      {"Up on row 0 wraps to Quit, Down back",
       false, [&] { key(SDL_SCANCODE_UP); key(SDL_SCANCODE_DOWN); key(SDL_SCANCODE_TAB); key(SDL_SCANCODE_KP_2); }, 2,
       std::nullopt, no_files, any},
      {"Left on Preset: Custom to Enhanced to Classic",
       true,
       [&] {
         settings_.pc = 1;
         for (int i = 0; i < 22 - 1; ++i) key(SDL_SCANCODE_UP);
         key(SDL_SCANCODE_LEFT);
       },
       1, std::nullopt, "", [](const Settings& s) { return s.preset() == Settings::Preset::enhanced; }},
      {"Right and Left repeat; Enter and Space do not",
       true,
       [&] {
         for (int i = 0; i < 22 - 10; ++i) key(SDL_SCANCODE_UP);
         key(SDL_SCANCODE_RIGHT, 0, 1);  // AdLib to Macintosh
         key(SDL_SCANCODE_KP_6, 0, 1);   // to Off
         key(SDL_SCANCODE_RETURN, 0, 1);
         key(SDL_SCANCODE_SPACE);        // to the speaker
       },
       10, std::nullopt, "", [](const Settings& s) { return s.effects == 1; }},
      {"right click steps the Map list back", true, [&] { click(16, SDL_BUTTON_RIGHT); }, 16, std::nullopt, "",
       [](const Settings& s) { return s.map == "b"; }},
      // The stand-in ZOLTA.EXE doesn't start: the editor's notice, ended by a queued key,
      // then the menu with the map it had.
      {"left click on Map opens the editor",
       true,
       [&] {
         SDL_Event pressed = key_event(SDL_SCANCODE_SPACE);
         SDL_PushEvent(&pressed);
         click(16, SDL_BUTTON_LEFT);
       },
       16, std::nullopt, "", [](const Settings& s) { return s.map.empty(); }},
      {"a click on a setting changes it", true, [&] { click(13, SDL_BUTTON_LEFT); }, 13, std::nullopt, "",
       [](const Settings& s) { return s.lane_centering; }},
      {"a click on Quit quits", true, [&] { click(24, SDL_BUTTON_LEFT); }, 24, 2, "", any},
      {"Online race in a copy without it",
       true, [&] { key(SDL_SCANCODE_DOWN); key(SDL_SCANCODE_RETURN); }, 23, std::nullopt,
       "This copy of ZOLTA! 2026 was built without online play.", any},
      {"Online race without a game folder",
       false, [&] { click(23, SDL_BUTTON_LEFT); }, 0, std::nullopt, first, any},
      {"drops of links and files do nothing here",
       true, [&] { drop("zolta2026://ABCD"); drop("zolta2026://"); drop("/tmp/file"); }, 22, std::nullopt, "",
       any},
      {"Alt+Q pushes a quit event", true, [&] {
         key(SDL_SCANCODE_Q, KMOD_LALT);
         key(SDL_SCANCODE_Q, KMOD_LALT | KMOD_LCTRL);  // not with Ctrl
         SDL_Event e;
         while (SDL_PollEvent(&e) != 0) send(e);
       },
       22, 2, "", any},
      {"a mouse moved less than 8 pixels does not steal the row",
       true,
       [&] {
         int x = 0;
         int y = 0;
         SDL_GetGlobalMouseState(&x, &y);
         // The screen read the pointer when it opened; the motion events name other rows.
         motion(3);
         SDL_WarpMouseGlobal(x + 4, y - 3);
         SDL_PumpEvents();
         motion(4);
       },
       22, std::nullopt, "", any},
      {"8 pixels set the latch",
       true,
       [&] {
         int x = 0;
         int y = 0;
         SDL_GetGlobalMouseState(&x, &y);
         SDL_WarpMouseGlobal(x - 5, y + 3);
         SDL_PumpEvents();
         motion(5);
         SDL_WarpMouseGlobal(x, y);  // the latch stays set
         SDL_PumpEvents();
         motion(6);
       },
       6, std::nullopt, "", any},
      {"the gamepad: A activates, the pad's arrows and Back",
       true,
       [&] {
         plug_pad();
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP);     // This screen
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // Skip at start
         pad_button(SDL_CONTROLLER_BUTTON_A);           // again: Show
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);   // Skip
         pad_button(SDL_CONTROLLER_BUTTON_BACK);        // Quit selected
       },
       24, std::nullopt, "", [](const Settings& s) { return !s.launcher; }},
      {"the gamepad's Back twice quits", true, [&] {
         plug_pad();
         pad_button(SDL_CONTROLLER_BUTTON_BACK);
         pad_button(SDL_CONTROLLER_BUTTON_BACK);
       },
       24, 2, "", any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_WarpMouseGlobal(300, 300);  // away from the screen's edges
    SDL_PumpEvents();
    drain();
    result_.reset();
    start(c.game);
    c.input();
    EXPECT_EQ(screen_->selected, c.selected);
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(screen_->problem, c.problem);
    EXPECT_TRUE(c.settings_ok(settings_));
    if (pad_ != nullptr) {
      SDL_JoystickClose(pad_);
      pad_ = nullptr;
      while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
      gamepad_.reset();
    }
  }
}

// The folder dialog answers through the shared record: a stand-in zenity on the search
// path, then no zenity at all and a typed path.
TEST_F(LauncherTest, PickingTheGameFolder) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  const fs::path args_file = dir_ / "zenity-args.txt";
  write_text(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file.string() +
                                 "'\nprintf '%s\\n' \"$ZOLTA_PICK\"\n");
  ::chmod((bin / "zenity").c_str(), 0755);
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

  // A folder without the game: the old state stays, and the problem says why.
  ::setenv("ZOLTA_PICK", (dir_ / "maps").c_str(), 1);
  start(false);
  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(take_pick());
  EXPECT_FALSE(game_);
  EXPECT_EQ(screen_->problem.rfind("Not all ZOLTA! files are there (missing ZOLTA.EXE, ", 0), 0u);
  EXPECT_EQ(read_text(args_file), "--file-selection\n--directory\n--title=Choose the game folder\n");

  // The game's folder: taken, and Play selected.
  ::setenv("ZOLTA_PICK", (dir_ / "Game").c_str(), 1);
  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(take_pick());
  ASSERT_TRUE(game_);
  EXPECT_EQ(game_->path, dir_ / "Game");
  EXPECT_EQ(settings_.game_folder, (dir_ / "Game").string());
  EXPECT_EQ(screen_->selected, 22);
  EXPECT_EQ(screen_->problem, "");
  frame();

  // A cancelled dialog (zenity's exit code 1) changes nothing but lets the next one open.
  write_text(bin / "zenity", "#!/bin/sh\nexit 1\n");
  for (int i = 0; i < 3; ++i) key(SDL_SCANCODE_DOWN);  // past Quit to row 0
  EXPECT_EQ(screen_->selected, 0);
  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(take_pick());
  EXPECT_EQ(game_->path, dir_ / "Game");

  // No zenity: a typed path, Esc drops it, Enter takes it.
  ::setenv("PATH", (dir_ / "none").c_str(), 1);
  start(false);
  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(screen_->typing);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "/nowhere", sizeof text.text.text);
  send(text);
  key(SDL_SCANCODE_DOWN);  // taken by the typed path
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(screen_->typing);
  EXPECT_EQ(screen_->selected, 0);
  ASSERT_TRUE(take_pick());
  EXPECT_FALSE(game_);

  key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(screen_->typing);
  SDL_strlcpy(text.text.text, (dir_ / "Game").c_str(), sizeof text.text.text);
  send(text);
  SDL_strlcpy(text.text.text, "x", sizeof text.text.text);
  send(text);
  key(SDL_SCANCODE_BACKSPACE);
  frame();
  key(SDL_SCANCODE_KP_ENTER);
  ASSERT_TRUE(take_pick());
  ASSERT_TRUE(game_);
  EXPECT_EQ(screen_->selected, 22);
  ::setenv("PATH", old_path.c_str(), 1);
}

// The DOS version's line, after the folder's name: the release the program knows in
// green, named; another ZOLTA.EXE in orange with what it costs, or why it can't run.
TEST_F(LauncherTest, TheDosReleaseOnTheVersionsLine) {
  const auto shown = [this](std::string_view text, uint32_t colour) {
    for (int y = 0; y < canvas_.height; ++y) {
      if (text_at(canvas_, 16 + 88, y, text, colour)) return true;
    }
    return false;
  };
  constexpr uint32_t kFound = 0x62D96B;
  constexpr uint32_t kCaution = 0xFFA64D;
  start(true);  // ZOLTA.EXE holds its own name
  EXPECT_TRUE(shown("Game  (ZOLTA.EXE is not a DOS program)", kCaution));
  std::vector<uint8_t> exe = fake_exe(kZoltaExeSize);
  force_crc(exe, kZoltaExeCrc);
  write_bytes(dir_ / "Game" / "ZOLTA.EXE", exe);
  start(true);
  EXPECT_TRUE(shown("Game  (v1.1, English)", kFound));
  exe[100] ^= 1;
  write_bytes(dir_ / "Game" / "ZOLTA.EXE", exe);
  start(true);
  EXPECT_TRUE(shown("Game  (unknown release: no Enhanced 3D view)", kCaution));
}

Uint32 push_press(Uint32, void* param) {
  SDL_Event e = key_event(*static_cast<SDL_Scancode*>(param));
  SDL_PushEvent(&e);
  return 0;
}

// The loop itself: it draws until timed presses end it, and the pixels show the menu.
TEST_F(LauncherTest, RunLauncherLoop) {
  settings_ = Settings();
  search_ = find_game_dir(dir_ / "Game");
  game_ = std::move(search_.dir);
  search_.dir.reset();
  gamepad_ = std::make_unique<Gamepad>();
  SDL_Scancode right = SDL_SCANCODE_RIGHT;
  SDL_Scancode up = SDL_SCANCODE_UP;
  SDL_Scancode escape = SDL_SCANCODE_ESCAPE;
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_TIMER) == 0);
  const SDL_TimerID timers[] = {SDL_AddTimer(200, push_press, &up),     SDL_AddTimer(300, push_press, &right),
                                SDL_AddTimer(400, push_press, &escape), SDL_AddTimer(600, push_press, &escape)};
  const std::string shot = shot_path();
  presenter_->screenshot = shot;  // the first frame
  const int result = ui::run_launcher(*presenter_, *gamepad_, settings_, game_, search_, nullptr, dir_ / "maps",
                                      dir_ / "objects");
  for (const SDL_TimerID t : timers) SDL_RemoveTimer(t);
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(settings_.launcher);  // Up to "This screen", Right: skip

  const Shot picture(shot);
  ASSERT_TRUE(picture.ok());
  // 1000 x 680 at scale 1: the title's gold, the selected Play bar, the background.
  EXPECT_EQ(picture.at(1, 1), 0x0E1324u);
  int gold = 0;
  for (int x = 16; x < 64; ++x) gold += picture.at(x, 20) == 0xFFC23C;
  EXPECT_GT(gold, 4);
  int bar = 0;
  for (int y = 0; y < picture.height(); ++y) bar += picture.at(500, y) == 0x28345A;
  EXPECT_GT(bar, 10);
}

// From the smallest window on, with and without the game and with a folder being typed,
// every row shows whole and clear of the others, with its help to the end and the way out.
TEST_F(LauncherTest, EveryRowFitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {
      {ui::kMinimumWindowWidth, ui::kMinimumWindowHeight}, {999, 679}, {1000, 680}, {1280, 960}, {1920, 1080}};
  std::vector<Canvas::TextRun> runs;
  canvas_.text_runs = &runs;
  for (const auto& [w, h] : sizes) {
    resize(w, h);
    for (const int state : {0, 1, 2}) {  // the game, none, a typed path
      start(state == 0);
      screen_->typing = state == 2;
      screen_->typed = std::string(300, 't');
      for (int row = 0; row < ui::kRowCount; ++row) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " state " + std::to_string(state) + " row " +
                     std::to_string(row));
        screen_->selected = row;
        runs.clear();
        screen_->layout(canvas_);
        screen_->draw(canvas_);
        ASSERT_EQ(layout_faults(canvas_, runs), "");
        EXPECT_TRUE(drawn(runs, "Esc quit"));
        EXPECT_TRUE(drawn(runs, (row >= ui::kPlayRow ? "> " : "") + std::string(ui::row_label(row))));
        const std::string help = ui::help_text(row, settings_);
        EXPECT_TRUE(drawn(runs, help.substr(help.rfind(' ') + 1))) << help;
      }
    }
  }
  canvas_.text_runs = nullptr;
}

}  // namespace
}  // namespace zolta::testing
