// The same keys on every screen of build/zolta2026 on German and French layouts, set on an X
// server of the test's own and typed with xdotool: AltGr's characters are text where text
// is typed, Alt+Q quits by the letter Q with the left Alt, F11 and Alt+Enter switch full
// screen also while a field is typed in, the editors' punctuation shortcuts go by the
// character typed, and the race's key sheet names the keys as the layout labels them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "game/city_map.h"
#include "support/desktop.h"
#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"
#include "ui/window_size.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
const fs::path kMapGame = fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE";
const fs::path kObjectGame = fs::path(ZOLTA_FIXTURE_DIR) / "OBJECT_EDITOR_GAME.EXE";
constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kWarning = 0xFF6464;
constexpr uint32_t kSaid = 0x62D96B;
constexpr uint32_t kHelp = 0xD6DAE4;
// X keycodes: AltGr (ISO_Level3_Shift on a German or French layout), and the keys at the
// US positions of Q, A, 8 and 9.
constexpr int kAltGr = 108;
constexpr int kKeyQ = 24;
constexpr int kKeyA = 38;
constexpr int kKey8 = 17;
constexpr int kKey9 = 18;

class ProgramKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    for (const char* tool : {"xdotool", "import", "setxkbmap", "openbox"}) {
      ASSERT_FALSE(find_program(tool).empty()) << tool;
    }
    // A window manager, which keeps a window's full-screen state as a desktop does.
    manager_ = std::make_unique<WindowManager>(folder_.dir / "wm");
    ASSERT_TRUE(manager_->ready()) << "openbox did not start";
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
    manager_.reset();
  }

  // The layout of the test's own X server, and of no other.
  void layout(const std::string& name) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(run_command({"setxkbmap", "-display", display, name}), 0) << name;
  }
  // Runs `argv` until it ends; its result arrives then.
  void start(const std::vector<std::string>& argv) {
    runner_ = std::thread([this, argv] { result_ = run_into_files(argv, folder_.dir.path()); });
    id_ = find_window("ZOLTA! 2026");
  }
  RunResult finish() {
    runner_.join();
    return result_;
  }
  void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(run_command(argv), 0);
  }
  void keys(const std::vector<std::string>& names) { ASSERT_TRUE(type_keys(names, 80)); }
  // The key at X keycode `code` with AltGr held.
  void altgr(int code) {
    xdo({"keydown", std::to_string(kAltGr), "key", std::to_string(code), "keyup", std::to_string(kAltGr)});
  }
  // The key at X keycode `code` with the left Alt held.
  void left_alt(int code) { xdo({"keydown", "Alt_L", "key", std::to_string(code), "keyup", "Alt_L"}); }
  std::unique_ptr<Shot> photo(const std::string& name, const std::function<bool(const Shot&)>& ready) {
    return photograph(id_, folder_.dir / (name + ".bmp"), name, ready);
  }
  // Waits (bounded only against a hang) for the window to be full screen, or not.
  bool full_screen_becomes(bool on) {
    const auto full = [&] { return window_state(id_).find("FULLSCREEN") != std::string::npos; };
    return wait_for([&] { return full() == on; }, kHangBound_ms, std::chrono::milliseconds(100));
  }

  OwnDisplay display_;
  ProgramFolder folder_{kShowGame};
  std::unique_ptr<WindowManager> manager_;
  std::thread runner_;
  RunResult result_;
  std::string id_;
};

// The launch menu's typed game folder on a German keyboard: AltGr+Q types "@" into the
// path, Alt+Enter switches full screen without taking the path, F11 comes back, Enter
// takes the path, and the left Alt with Q quits, the folder saved.
TEST_F(ProgramKeys, LauncherTypedPathTakesAltGrAndTheFullScreenKeys) {
  layout("de");
  const fs::path game = folder_.dir / "G@me";
  fs::rename(folder_.game, game);
  const fs::path empty = folder_.dir / "empty";
  const fs::path no_dialog = folder_.dir / "bin";  // a search path without zenity: the path is typed
  fs::create_directories(empty);
  fs::create_directories(no_dialog);
  start(with_env(background_program(folder_, {"--game", empty.string()}), {"PATH=" + no_dialog.string()}));
  ASSERT_FALSE(id_.empty());
  photo("keys_launcher_menu", [](const Shot& s) { return count(s, kGold) > 200 && count(s, kWarning) > 1000; });
  keys({"Return"});  // the game folder's row: the typed path
  xdo({"type", "--delay", "30", (folder_.dir / "G").string()});
  altgr(kKeyQ);
  xdo({"type", "--delay", "30", "me"});
  xdo({"key", "alt+Return"});
  EXPECT_TRUE(full_screen_becomes(true)) << "Alt+Enter while the path is typed";
  xdo({"key", "F11"});
  EXPECT_TRUE(full_screen_becomes(false));
  keys({"Return"});
  photo("keys_launcher_found", [](const Shot& s) { return count(s, kGold) > 200 && count(s, kWarning) == 0; });
  left_alt(kKeyQ);
  const RunResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string settings = read_text(folder_.settings_file());
  EXPECT_NE(settings.find("game_folder = " + game.string() + "\n"), std::string::npos) << settings;
}

// The online screen, on no network: on a German keyboard AltGr+Q types "@" into the name
// and Alt+Enter switches full screen without saving it; on a French one Alt with the key
// where US keyboards have Q (A there) doesn't quit, and Alt with the letter Q does.
TEST_F(ProgramKeys, OnlineScreenGoesByTheLetterQ) {
  if (run_command({find_program("unshare"), "--net", "--", "true"}) != 0) GTEST_SKIP() << "no namespace here";
  layout("de");
  start(on_no_network(background_program(
      folder_, {"--game", folder_.game.string(), "--online-screen", "--player-name", "Ann"})));
  ASSERT_FALSE(id_.empty());
  photo("keys_online_menu", [](const Shot& s) { return text_at(s, 2, 16, 64, "> Host a race", kGold); });
  keys({"Down", "Down", "Down", "Down", "Return"});  // Your name
  // The screen's scale at the window's size: the smallest window's canvas fits.
  const auto name_is = [](const std::string& text) {
    return [text](const Shot& s) {
      const int scale = std::max(1, std::min(s.width() / ui::kMinimumWindowWidth, s.height() / ui::kMinimumWindowHeight));
      return text_at(s, scale, 16, 81, text, kValue);
    };
  };
  photo("keys_online_name", name_is("Ann_"));
  altgr(kKeyQ);
  xdo({"key", "alt+Return"});
  EXPECT_TRUE(full_screen_becomes(true)) << "Alt+Enter on the name";
  EXPECT_TRUE(name_is("Ann@_")(*photo("keys_online_name_full", name_is("Ann@_"))));
  xdo({"key", "F11"});
  EXPECT_TRUE(full_screen_becomes(false));
  keys({"Return"});  // the name saved, back on the menu at its row
  photo("keys_online_named", [](const Shot& s) { return text_at(s, 2, 16, 134, "Your name", kGold); });

  layout("fr");
  left_alt(kKeyQ);   // Alt+A on a French keyboard
  keys({"Down"});    // still there to take it
  photo("keys_online_alt_a", [](const Shot& s) { return text_at(s, 2, 16, 148, "Course", kGold); });
  left_alt(kKeyA);   // Alt+Q on a French keyboard
  const RunResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// The map editor on a German keyboard: "]" and "[" (AltGr+9, AltGr+8) change the pointed
// big tile's design, the key sheet says so; AltGr+Q in the name box types "@", which a name
// can't hold and which is said, instead of asking to save; the left Alt with Q quits.
TEST_F(ProgramKeys, MapEditorShortcutsByTheCharacterTyped) {
  const ProgramFolder folder(kMapGame);
  layout("de");
  start(background_program(folder, {"--game", folder.game.string()}));
  ASSERT_FALSE(id_.empty());
  photo("keys_map_launcher", [](const Shot& s) { return count(s, kGold) > 200; });
  keys({"Up", "Up", "Up", "Up", "Up", "Up", "Return"});  // from Play up to the Map row
  // The map in the first view of a 1280 x 960 window (zoom 16, centred on cell 24, 24):
  // cell (20, 20) lies in big tile 6.
  const int zoom = (2 * (480 - 28) - 2 * 14) / 52;
  const double x0 = (0 + 2 * (640 - 140)) / 2.0 - 24 * zoom;
  const double y0 = (2 * 14 + 2 * (480 - 28)) / 2.0 - 56 * zoom;
  photo("keys_map_editor", [](const Shot& s) { return count(s, 0x3A4256) > 2000; });  // the grid
  xdo({"mousemove", "--window", id_, std::to_string(static_cast<int>(x0 + zoom * 20.5)),
       std::to_string(static_cast<int>(y0 + zoom * 59.5))});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the pointer's cell, found at the next frame
  altgr(kKey9);
  altgr(kKey9);
  altgr(kKey8);

  keys({"F1"});
  const std::string note = "On this keyboard: [ is AltGr+8, ] is AltGr+9.";
  const auto sheet = [&](const Shot& s) { return text_row(s, 2, 24, note, kHelp) > 0; };
  EXPECT_TRUE(sheet(*photo("keys_map_sheet", sheet)));
  keys({"Escape"});  // closes the sheet

  keys({"ctrl+s"});  // no name yet: the name box
  altgr(kKeyQ);
  const std::string refused = "\"@\" can't be in a name";
  const auto said = [&](const Shot& s) { return text_at(s, 2, 6, 480 - 12, refused, kSaid); };
  EXPECT_TRUE(said(*photo("keys_map_refused", said)));
  keys({"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
  xdo({"type", "--delay", "40", "Keys"});
  keys({"Return"});
  const fs::path saved = folder.preferences() / "maps" / "Keys.zmap";
  wait_for([&] { return fs::exists(saved); }, kHangBound_ms, std::chrono::milliseconds(100));
  left_alt(kKeyQ);  // out of the editor, and the program ends
  const RunResult run = finish();
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string error;
  const auto map = game::CityMap::parse(read_text(saved), error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->layout[6], 7) << "design 6, then 7, 8 and back to 7";
}

// The object editor's Perspective view (the active one of four) in a 1280 x 960 window.
bool same_view(const Shot& a, const Shot& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 2 * 262; y < 2 * 449; ++y) {
    for (int x = 2 * 330; x < 2 * 489; ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

// The object editor's view keys by the character typed, on German and French keyboards:
// a tilt (";") and its opposite ("'") bring the view back, and so do a turn (",") and its
// opposite ("."), which differs from the tilt. On German keys AltGr+Q in the name box types
// "@", which a name can't hold, instead of asking to save; the left Alt with Q quits.
TEST_F(ProgramKeys, ObjectEditorViewKeysByTheCharacterTyped) {
  struct Case {
    const char* layout;
    const char* tilt;
    const char* untilt;
    const char* turn;
    const char* unturn;
  };
  const Case cases[] = {
      {"fr", "semicolon", "apostrophe", "comma", "shift+semicolon"},
      {"de", "shift+comma", "shift+numbersign", "comma", "period"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const ProgramFolder folder(kObjectGame);
    layout(c.layout);
    start(background_program(folder, {"--game", folder.game.string(), "--object-editor"}));
    ASSERT_FALSE(id_.empty());
    // The pointer over the model list: the keys turn the active view.
    xdo({"mousemove", "--window", id_, "80", "600"});
    const std::string name = std::string("keys_object_") + c.layout;
    const auto drawn = photo(name, [](const Shot& s) { return count(s, 0xFF00FF) == 0 && count(s, 0x161C30) > 10000; });
    // Settled: the same view twice.
    std::unique_ptr<Shot> start_view = photo(name + "_start", [&](const Shot& s) { return same_view(s, *drawn); });
    const auto is_start = [&](const Shot& s) { return same_view(s, *start_view); };
    const auto moved = [&](const Shot& s) { return !same_view(s, *start_view); };

    xdo({"key", c.tilt});
    const auto tilted = photo(name + "_tilted", moved);
    xdo({"key", c.untilt});
    EXPECT_TRUE(is_start(*photo(name + "_untilted", is_start))) << "a tilt and its opposite";
    xdo({"key", c.turn});
    const auto turned = photo(name + "_turned", moved);
    EXPECT_FALSE(same_view(*turned, *tilted)) << "a turn is no tilt";
    xdo({"key", c.unturn});
    EXPECT_TRUE(is_start(*photo(name + "_unturned", is_start))) << "a turn and its opposite";

    if (std::string(c.layout) == "de") {
      keys({"ctrl+shift+s"});  // the name box
      altgr(kKeyQ);
      const auto said = [](const Shot& s) { return text_at(s, 2, 6, 480 - 13, "\"@\" can't be in a name", kSaid); };
      EXPECT_TRUE(said(*photo(name + "_refused", said)));
      keys({"Escape"});
    }
    left_alt(std::string(c.layout) == "fr" ? kKeyA : kKeyQ);  // the letter Q
    const RunResult run = finish();
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
}

// The race takes its keys by position; Ctrl+H's sheet names them as the layout labels
// them: on French keys the automatic gears are Q, the windows Z, the gears down and up
// ")" and "=", brake and steer N and ";"; on German keys "ß" and the dead key "´".
TEST_F(ProgramKeys, RaceKeySheetNamesTheLayoutsKeys) {
  struct Case {
    const char* layout;
    const char* gears;      // US "A"
    const char* shifting;   // US "-  ="
    const char* brake;      // US "N  ,"
    const char* windows;    // US "W"
  };
  const Case cases[] = {
      {"fr", "Q", ")  =", "N  ;", "Z"},
      {"de", "A", "\xC3\x9F  \xC2\xB4", "N  ,", "W"},
  };
  // 1280 x 960: the sheet's canvas is 640 x 480 at scale 2, its panel at (76, 91); the
  // key column's rows from 36 units down, 11 apart.
  const int left = 76 + 12, right = 76 + 252, row0 = 91 + 36;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    layout(c.layout);
    const ProgramResult run = run_program(folder_, {"--game", folder_.game.string(), "--no-launcher", "--press",
                                                    "0.5:ctrl+h", "--shot", "1", "--quit-after", "1.2"},
                                          Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Shot shot((folder_.work / "shot_1.bmp").string());
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(text_at(shot, 2, left, row0 + 11 * 6, c.brake, kValue));
    EXPECT_TRUE(text_at(shot, 2, left, row0 + 11 * 8, c.gears, kValue));
    EXPECT_TRUE(text_at(shot, 2, left, row0 + 11 * 10, c.shifting, kValue));
    EXPECT_TRUE(text_at(shot, 2, right, row0 + 11 * 10, c.windows, kValue));
    EXPECT_TRUE(text_at(shot, 2, right, row0 + 11 * 16, "Alt+Q", kValue));  // by the letter: as it stands
  }
}

}  // namespace
}  // namespace zolta::testing
