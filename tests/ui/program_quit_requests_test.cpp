// Every way the system asks a program to end, on every screen of both programs started
// from a terminal: SIGHUP, SIGTERM and SIGHUP together as a session's end sends them, two
// SIGTERMs, Ctrl+C with Ctrl+\, and the terminal closed (its log a pipe or the terminal
// itself). Each is one quit: the program ends by itself, a setting changed is saved, and
// an editor's unsaved changes are kept beside the file and told in the log. A save or a
// kept copy under way when signals come is finished whole first; only a signal after
// kSameQuitWithin_ms ends the program at once. Started with nohup, a program outlives its
// terminal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "game/models/model_pack.h"
#include "platform/quit_signal.h"
#include "sound/sfx_bank_file.h"
#include "support/display.h"
#include "support/program.h"
#include "support/terminal.h"
#include "support/wait.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using Log = TerminalProgram::Log;

constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kGridColour = 0x3A4256;
constexpr uint32_t kRaceBlue = 0x0000AA;

// Whether every signal sent to `pid` has been taken by now, or the process has ended:
// none waits in its pending sets.
bool signals_taken(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("State:") && line.find_first_of("ZX") != std::string::npos) return true;
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if (std::stoull(line.substr(7), nullptr, 16) != 0) return false;
  }
  return true;
}

// The signals one after the other, each as soon as the one before is taken: as close
// together as the program can tell them apart.
void send_back_to_back(pid_t pid, const std::vector<int>& signals) {
  for (const int number : signals) {
    ::kill(pid, number);
    wait_for([pid] { return signals_taken(pid); }, kHangBound_ms, std::chrono::microseconds(100));
  }
}

// A program's window in one run: its photographs go into the run's folder, and as
// build/screenshots/quit_<name>_<step>.bmp.
struct Session {
  const ProgramFolder& folder;
  std::string id;  // the window
  std::string name;
  std::unique_ptr<Shot> photo(const std::string& step, const std::function<bool(const Shot&)>& ready) const {
    return photograph(id, folder.dir / (step + ".bmp"), "quit_" + name + "_" + step, ready);
  }
};

bool menu_drawn(const Shot& s) { return count(s, kGold) > 200; }

// The launch menu drawn, then a setting changed on it: Scaling (two rows up from Play) smooth.
void change_a_setting(const Session& run) {
  ASSERT_TRUE(menu_drawn(*run.photo("menu", menu_drawn)));
  ASSERT_TRUE(type_keys({"Up", "Up", "Right"}, 80));
  const auto smooth = [](const Shot& s) { return text_row(s, 2, 176, "< Smooth >", 0xEEF0F4) > 0; };
  ASSERT_TRUE(smooth(*run.photo("changed", smooth)));
}

// From the launch menu to the online screen's Online row.
void open_online(const Session& run) {
  ASSERT_TRUE(menu_drawn(*run.photo("menu", menu_drawn)));
  ASSERT_TRUE(type_keys({"Down", "Return"}, 80));
  const auto online = [](const Shot& s) { return text_at(s, 2, 16, 64, "> Host a race", kGold); };
  ASSERT_TRUE(online(*run.photo("online", online)));
}

void race_shown(const Session& run) {
  const auto racing = [](const Shot& s) { return count(s, kRaceBlue) > 200; };
  ASSERT_TRUE(racing(*run.photo("race", racing)));
}

// From the launch menu into the map editor, and a click in the middle of the map paints
// its cell: the title says the map changed.
void paint_the_map(const Session& run) {
  ASSERT_TRUE(menu_drawn(*run.photo("menu", menu_drawn)));
  ASSERT_TRUE(type_keys({"Up", "Up", "Up", "Up", "Up", "Up", "Return"}, 80));  // from Play up to Map
  const auto grid = [](const Shot& s) { return count(s, kGridColour) > 2000; };
  ASSERT_TRUE(grid(*run.photo("grid", grid)));
  // Cell (24, 24), in the middle of the map at the first view of a 1280 x 960 window.
  ASSERT_EQ(run_command({"xdotool", "mousemove", "--window", run.id, "508", "458", "click", "1"}), 0);
  const auto changed = [](const Shot& s) {
    return text_at(s, 2, 6, 3, "Map editor: a copy of the original (changed)", kGold);
  };
  ASSERT_TRUE(changed(*run.photo("changed", changed)));
}

// The object editor's script makes a cube from the panel, and then photographs it.
std::vector<std::string> object_editor_args(const ProgramFolder& folder) {
  // Create, at (520, 93) of the interface drawn at twice its size.
  return {"--object-editor",  "--editor-mouse", "0.60:move:1041,187", "--editor-mouse", "0.90:down:1041,187",
          "--editor-mouse",   "1.00:up:1041,187", "--editor-shot",     "1.50:" + (folder.dir / "cube.bmp").string()};
}
void make_a_cube(const Session& run) {
  ASSERT_TRUE(wait_for([&] { return fs::exists(run.folder.dir / "cube.bmp"); }, kHangBound_ms));
}

// zolta_sfx's window drawn, then the keys typed: the top of the window shows what they changed.
bool sfx_drawn(const Shot& s) { return count(s, kGold) > 200 && count(s, 0x0E1324) > 100000; }
void change_the_sound(const Session& run, const std::vector<std::string>& keys, const std::string& step) {
  const auto before = run.photo(step + "_before", sfx_drawn);
  ASSERT_TRUE(sfx_drawn(*before));
  ASSERT_TRUE(type_keys(keys, 80));
  const auto edited = [&](const Shot& s) { return rows_differ(s, *before, 0, s.height() / 8); };
  ASSERT_TRUE(edited(*run.photo(step, edited)));
}
// The first sound's engine volume changed.
void edit_a_sound(const Session& run) { change_the_sound(run, {"Tab", "Right"}, "edited"); }

struct Screen {
  const char* name;
  const char* game;     // the fixture played as ZOLTA.EXE; zolta_sfx runs without a game
  const char* program;  // in the build folder
  const char* title;    // of its window
  std::function<std::vector<std::string>(const ProgramFolder&)> args;
  std::function<void(const Session&)> reach;  // what the player does there before it is asked to end
  const char* kept;  // the unsaved changes' copy in the preference folder, or nullptr
  // The start of the log's word on the copy, from the preference folder.
  std::function<std::string(const fs::path&)> told;
  const char* setting;  // a line that settings.ini holds afterwards, or nullptr
};

// The log's whole line on the copy kept.
std::string kept_line(const Screen& screen, const fs::path& prefs) {
  return "WARN: " + screen.told(prefs) + " as " + (prefs / screen.kept).string() + ".";
}

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

std::vector<std::string> none(const ProgramFolder&) { return {}; }
std::vector<std::string> launcher(const ProgramFolder&) { return {"--launcher"}; }
std::vector<std::string> no_launcher(const ProgramFolder&) { return {"--no-launcher"}; }

const Screen kScreens[] = {
    {"launcher", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", launcher, change_a_setting, nullptr, nullptr,
     "scaling = smooth\n"},
    {"online", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", launcher, open_online, nullptr, nullptr, nullptr},
    {"race", "SHOW_GAME.EXE", "zolta2026", "ZOLTA! 2026", no_launcher, race_shown, nullptr, nullptr, nullptr},
    {"map_editor", "MAP_GAME.EXE", "zolta2026", "ZOLTA! 2026", launcher,
     paint_the_map, "maps/My map (unsaved).zmap",
     [](const fs::path&) { return std::string("Map editor: kept the unsaved changes to \"My map\""); }, nullptr},
    {"object_editor", "OBJECT_EDITOR_GAME.EXE", "zolta2026", "ZOLTA! 2026", object_editor_args, make_a_cube,
     "objects/My objects (unsaved).zobj",
     [](const fs::path&) { return std::string("Object editor: kept the unsaved changes to \"My objects\""); },
     nullptr},
    {"sound_editor", "SHOW_GAME.EXE", "zolta_sfx", "ZOLTA! 2026 Sound Editor", none, edit_a_sound,
     "config/adlib (unsaved).ini",
     [](const fs::path& prefs) {
       return "Sound editor: kept the unsaved changes to " + (prefs / "config" / "adlib.ini").string();
     },
     nullptr},
};

// One way of asking: signals sent back to back, then the terminal closed or not.
struct Way {
  const char* name;
  std::vector<int> signals;
  bool hang_up;
  Log log_to;  // where the program's log goes
};

const Way kWays[] = {
    {"SIGHUP", {SIGHUP}, false, Log::terminal},
    {"SIGTERM and SIGHUP, as a session's end sends them", {SIGTERM, SIGHUP}, false, Log::terminal},
    {"two SIGTERMs", {SIGTERM, SIGTERM}, false, Log::terminal},
    {"Ctrl+C, Ctrl+\\ and Ctrl+C again", {SIGINT, SIGQUIT, SIGINT}, false, Log::terminal},
    {"the terminal closed", {}, true, Log::terminal},
    {"the terminal closed, the log a pipe it read", {}, true, Log::pipe},
};

// The program's command line on the folder: zolta2026 on its game, zolta_sfx on a game
// folder that isn't there (its start reads no game).
std::vector<std::string> command(const Screen& screen, const ProgramFolder& folder) {
  std::vector<std::string> args;
  if (std::string(screen.program) == "zolta2026") {
    args = {"--game", folder.game.string()};
  } else {
    write_text(folder.settings_file(), "game_folder = " + (folder.dir / "nowhere").string() + "\n");
  }
  const std::vector<std::string> own = screen.args(folder);
  args.insert(args.end(), own.begin(), own.end());
  return background_program(folder, args, screen.program);
}

class ProgramQuitRequests : public OnOwnDisplay<::testing::TestWithParam<Screen>> {};

TEST_P(ProgramQuitRequests, EveryWayOfAskingIsOneQuitThatLosesNothing) {
  const Screen& screen = GetParam();
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / screen.game);
    const fs::path log = folder.dir / "log.txt";
    TerminalProgram program(command(screen, folder), log, way.log_to);
    ASSERT_TRUE(program.started());
    const Session run{folder, find_window(screen.title), screen.name};
    ASSERT_FALSE(run.id.empty()) << read_text(log);
    ASSERT_NO_FATAL_FAILURE(screen.reach(run)) << read_text(log);

    send_back_to_back(program.pid(), way.signals);
    if (way.hang_up) program.hang_up();
    ASSERT_TRUE(program.wait_end(kHangBound_ms));
    const std::string said = read_text(log);
    EXPECT_EQ(program.end_signal(), 0) << said;
    EXPECT_EQ(program.exit_code(), 0) << said;
    if (screen.kept != nullptr) {
      EXPECT_TRUE(fs::is_regular_file(folder.preferences() / screen.kept));
      // The log is read while the terminal is open.
      if (!way.hang_up) {
        EXPECT_NE(said.find(kept_line(screen, folder.preferences())), std::string::npos) << said;
      }
    }
    if (screen.setting != nullptr) {
      EXPECT_NE(read_text(folder.settings_file()).find(screen.setting), std::string::npos);
    }
    // The window is gone before the next run looks for one.
    EXPECT_TRUE(wait_for([&] { return !window_exists(run.id); }, kHangBound_ms, std::chrono::milliseconds(50)));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ProgramQuitRequests, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& param) { return std::string(param.param.name); });

// The program's command line with hold_sync.cpp preloaded: the first sync of a file whose
// path holds `part` waits while `flag` stands.
std::vector<std::string> holding(std::vector<std::string> argv, const std::string& part, const fs::path& flag) {
  std::vector<std::string> entries = {std::string("LD_PRELOAD=") + ZOLTA_HOLD_SYNC_LIBRARY,
                                      "ZOLTA_TEST_HOLD_SYNC_OF=" + part, "ZOLTA_TEST_HOLD_SYNC_FLAG=" + flag.string()};
#if defined(__SANITIZE_ADDRESS__)
  // The preloaded library comes before the sanitizer's runtime.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  entries.push_back("ASAN_OPTIONS=" + std::string(inherited != nullptr && *inherited != '\0' ? inherited : "") +
                    ":verify_asan_link_order=0");
#endif
  return with_env(std::move(argv), entries);
}

// A save, or a kept copy, held at its last step while signals come.
struct Held {
  const char* name;
  const Screen& screen;
  std::vector<std::string> args;  // more for its command line
  std::vector<std::string> keys;  // typed once the screen is reached
  const char* part;               // of the path of the file whose sync is held
  std::vector<int> first;         // sent before the hold: the quit that keeps a copy
  std::vector<int> then;          // sent while it holds
  // What stands whole afterwards, in the preference folder, with the log.
  std::function<void(const fs::path& prefs, const std::string& log)> check;
};

const Screen& screen_named(std::string_view name) {
  for (const Screen& screen : kScreens) {
    if (screen.name == name) return screen;
  }
  std::abort();
}

class ProgramQuitSignals : public OnOwnDisplay<::testing::Test> {};

// Signals that come while a save or a kept copy is being written are the one quit: the
// file is finished whole before the program ends by itself.
TEST_F(ProgramQuitSignals, SignalsWithinTheBoundWaitForASaveToFinish) {
  const std::vector<Held> cases = {
      // The object editor's script goes on to Ctrl+S, and Return takes the name it offers.
      {"the object editor saving its set", screen_named("object_editor"),
       {"--editor-key", "2.00:ctrl+s", "--editor-key", "2.50:Return"}, {}, "My objects.zobj", {}, {SIGTERM, SIGHUP},
       [](const fs::path& prefs, const std::string&) {
         std::string error;
         const auto pack = game::ModelPack::parse(read_text(prefs / "objects" / "My objects.zobj"), error);
         ASSERT_TRUE(pack) << error;
         EXPECT_FALSE(*pack == game::ModelPack{});
         EXPECT_FALSE(fs::exists(prefs / "objects" / "My objects (unsaved).zobj"));  // nothing was left unsaved
       }},
      {"zolta_sfx saving its bank (S)", screen_named("sound_editor"), {}, {"s"}, "adlib.ini", {}, {SIGTERM, SIGHUP},
       [](const fs::path& prefs, const std::string&) {
         std::string error;
         const auto bank = sound::load_sfx_bank(prefs / "config" / "adlib.ini", error);
         ASSERT_TRUE(bank) << error;
         EXPECT_FALSE(*bank == sound::SfxBank::defaults());
         EXPECT_FALSE(fs::exists(prefs / "config" / "adlib (unsaved).ini"));
       }},
      {"zolta_sfx keeping its unsaved bank", screen_named("sound_editor"), {}, {}, "adlib (unsaved).ini", {SIGHUP},
       {SIGTERM, SIGTERM},
       [](const fs::path& prefs, const std::string& log) {
         const Screen& sfx = screen_named("sound_editor");
         std::string error;
         const auto bank = sound::load_sfx_bank(prefs / sfx.kept, error);
         ASSERT_TRUE(bank) << error;
         EXPECT_FALSE(*bank == sound::SfxBank::defaults());
         EXPECT_NE(log.find(kept_line(sfx, prefs)), std::string::npos) << log;
       }},
  };
  for (const Held& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / c.screen.game);
    const fs::path log = folder.dir / "log.txt";
    const fs::path flag = folder.dir / "held";
    std::vector<std::string> argv = command(c.screen, folder);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TerminalProgram program(holding(argv, c.part, flag), log);
    ASSERT_TRUE(program.started());
    const Session run{folder, find_window(c.screen.title), std::string("held_") + c.screen.name};
    ASSERT_FALSE(run.id.empty()) << read_text(log);
    ASSERT_NO_FATAL_FAILURE(c.screen.reach(run)) << read_text(log);
    if (!c.keys.empty()) {
      ASSERT_TRUE(type_keys(c.keys, 80));
    }
    send_back_to_back(program.pid(), c.first);
    ASSERT_TRUE(wait_for([&] { return fs::exists(flag) || !program.running(); }, kHangBound_ms)) << read_text(log);
    ASSERT_TRUE(program.running()) << read_text(log);
    send_back_to_back(program.pid(), c.then);
    fs::remove(flag);
    ASSERT_TRUE(program.wait_end(kHangBound_ms));
    const std::string said = read_text(log);
    EXPECT_EQ(program.end_signal(), 0) << said;
    EXPECT_EQ(program.exit_code(), 0) << said;
    c.check(folder.preferences(), said);
    EXPECT_TRUE(wait_for([&] { return !window_exists(run.id); }, kHangBound_ms, std::chrono::milliseconds(50)));
  }
}

// A signal that comes later than the bound after the first ends the program at once, by
// its own default action, though a kept copy is still being written; no part of the copy
// stands under its name.
TEST_F(ProgramQuitSignals, ASignalAfterTheBoundEndsTheProgramAtOnce) {
  const Screen& sfx = screen_named("sound_editor");
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / sfx.game);
  const fs::path log = folder.dir / "log.txt";
  const fs::path flag = folder.dir / "held";
  TerminalProgram program(holding(command(sfx, folder), "adlib (unsaved).ini", flag), log);
  ASSERT_TRUE(program.started());
  const Session run{folder, find_window(sfx.title), "late_sound_editor"};
  ASSERT_FALSE(run.id.empty()) << read_text(log);
  ASSERT_NO_FATAL_FAILURE(sfx.reach(run)) << read_text(log);
  send_back_to_back(program.pid(), {SIGHUP});
  ASSERT_TRUE(wait_for([&] { return fs::exists(flag) || !program.running(); }, kHangBound_ms)) << read_text(log);
  ASSERT_TRUE(program.running()) << read_text(log);
  // The first signal was taken before the copy began: the bound counts from before now.
  const auto late = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSameQuitWithin_ms + 200);
  std::this_thread::sleep_until(late);
  ::kill(program.pid(), SIGTERM);
  ASSERT_TRUE(program.wait_end(kHangBound_ms));
  EXPECT_EQ(program.end_signal(), SIGTERM) << read_text(log);
  EXPECT_TRUE(fs::exists(flag));  // it ended while the copy was held
  EXPECT_FALSE(fs::exists(folder.preferences() / sfx.kept));
  fs::remove(flag);
}

// A program started with a quit signal ignored (nohup's SIGHUP) keeps ignoring it: the
// terminal closes and the editor goes on, the unsaved edit still there.
TEST_F(ProgramQuitSignals, NohupKeepsTheProgramThroughAHangUp) {
  const Screen& sfx = screen_named("sound_editor");
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / sfx.game);
  const fs::path log = folder.dir / "log.txt";
  std::vector<std::string> argv = command(sfx, folder);
  argv.insert(argv.end() - 1, find_program("nohup"));  // before the program, after env's settings
  TerminalProgram program(argv, log, Log::pipe);
  ASSERT_TRUE(program.started());
  const Session run{folder, find_window(sfx.title), "nohup_sound_editor"};
  ASSERT_FALSE(run.id.empty()) << read_text(log);
  ASSERT_NO_FATAL_FAILURE(sfx.reach(run)) << read_text(log);
  program.hang_up();
  // Still there to take the next edit, and to end as the player ends it: Esc asks about
  // the unsaved changes, a second Esc leaves them.
  ASSERT_NO_FATAL_FAILURE(change_the_sound(run, {"Right"}, "after_hang_up"));
  ASSERT_TRUE(type_keys({"Escape", "Escape"}, 80));
  ASSERT_TRUE(program.wait_end(kHangBound_ms));
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_FALSE(fs::exists(folder.preferences() / sfx.kept));
}

}  // namespace
}  // namespace zolta::testing
