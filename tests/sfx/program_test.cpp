// build/zolta_sfx run as a user would: bad command lines, no display, and a session on
// the fake game under an X display of its own, driven by xdotool and photographed,
// with SDL's disk audio driver recording the sound it plays.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

#include "platform/canvas.h"
#include "platform/text_fit.h"
#include "sfx/editor.h"
#include "support/window_support.h"
#include "sound/sfx_bank_file.h"
#include "support/desktop.h"
#include "support/display.h"
#include "support/hostile_files.h"
#include "support/program.h"
#include "support/shared_folder.h"
#include "support/wait.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSoundGame = fs::path(ZOLTA_FIXTURE_DIR) / "SOUND_GAME.EXE";
constexpr const char* kUsage = "Usage: zolta_sfx [--bank <file>]\n";

// Each bad command line names what is wrong before the usage and exits 2; a request for
// the usage gets it alone on standard output, and exits 0.
TEST(SfxProgram, BadCommandLinesExit2) {
  ProgramFolder folder(kSoundGame);
  const std::string missing = "Missing or invalid value for: --bank\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bank"}, missing},
      {{"--bank", ""}, missing},
      {{"--bank", "a", "--bank"}, missing},
      {{"--bank", "a.ini", "--other", "x"}, "Unknown option: --other\n"},
      {{"a.ini"}, "Unknown option: a.ini\n"},
  };
  for (const auto& [args, first] : cases) {
    const ProgramResult run = run_program(folder, args, Video::none, std::chrono::seconds(kHangBound_ms / 1000), "zolta_sfx");
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.err, first + kUsage) << args[0];
  }
  for (const std::string help : {"--help", "-h"}) {
    const ProgramResult run = run_program(folder, {help}, Video::none, std::chrono::seconds(kHangBound_ms / 1000), "zolta_sfx");
    EXPECT_EQ(run.exit_code, 0) << help;
    EXPECT_EQ(run.out, kUsage) << help;
    EXPECT_EQ(run.err, "") << help;
  }
}

// No display and no video driver that can open a window: the error and exit code 1.
TEST(SfxProgram, NoDisplayExits1) {
  ProgramFolder folder(kSoundGame);
  RunOptions options;
  options.env = {"HOME=" + folder.home.string(), "XDG_DATA_HOME=" + folder.home.string(), "SDL_AUDIODRIVER=dummy",
                 "SDL_VIDEODRIVER=no_display"};
  options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  options.cwd = folder.work;
  const RunResult run = run_process({std::string(ZOLTA_BUILD_DIR) + "/zolta_sfx"}, options);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("SDL_Init failed"), std::string::npos) << run.err;
}

// The recorded sound as 16-bit mono samples at 48000 Hz.
std::vector<int16_t> samples_of(const fs::path& file) {
  const std::string raw = read_text(file);
  std::vector<int16_t> s(raw.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  }
  return s;
}

using Parts = std::vector<std::pair<size_t, size_t>>;

// Stretches of sound, split at 400 ms of silence (shorter gaps are a busy machine's
// underruns): [start, end) sample indices.
Parts sounding(const std::vector<int16_t>& s) {
  constexpr size_t kChunk = 480;
  std::vector<std::pair<size_t, size_t>> parts;
  size_t quiet = 0;
  bool in = false;
  for (size_t c = 0; c * kChunk < s.size(); ++c) {
    int peak = 0;
    for (size_t i = c * kChunk; i < std::min(s.size(), (c + 1) * kChunk); ++i) peak = std::max(peak, std::abs(s[i]));
    if (peak > 200) {
      if (!in) parts.push_back({c * kChunk, 0});
      in = true;
      quiet = 0;
      parts.back().second = (c + 1) * kChunk;
    } else if (in && ++quiet >= 40) {
      in = false;
    }
  }
  return parts;
}

// The strongest period between 1/2000 and 1/60 s by autocorrelation, as a frequency.
double pitch_at(const std::vector<int16_t>& s, size_t from, size_t count) {
  double best = -1e300;
  int best_lag = 0;
  for (int lag = 24; lag <= 800; ++lag) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i + static_cast<size_t>(lag)];
    if (sum > best * 1.02) {  // the first of nearly equal peaks: the fundamental
      best = sum;
      best_lag = lag;
    }
  }
  return 48000.0 / best_lag;
}

// Runs of a square wave at one pitch: the rising zero crossings grouped by their
// spacing (between `lo` and `hi` samples), each run's pitch and length in samples.
struct ToneRun {
  double hz = 0;
  size_t length = 0;
};
std::vector<ToneRun> square_runs(const std::vector<int16_t>& s, size_t from, size_t to, size_t lo, size_t hi) {
  std::vector<ToneRun> runs;
  size_t last = 0, first = 0;
  int count = 0;
  const auto close = [&] {
    if (count >= 4) runs.push_back({count * 48000.0 / double(last - first), last - first});
    count = 0;
  };
  for (size_t i = from + 1; i < to; ++i) {
    if (!(s[i - 1] <= 0 && s[i] > 0)) continue;
    const size_t gap = i - last;
    if (last != 0 && gap >= lo && gap <= hi) {
      if (count++ == 0) first = last;
    } else {
      close();
    }
    last = i;
  }
  close();
  return runs;
}

// The longest run's pitch and length.
ToneRun longest(const std::vector<ToneRun>& runs) {
  ToneRun best;
  for (const ToneRun& r : runs)
    if (r.length > best.length) best = r;
  return best;
}

class SfxSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    ASSERT_FALSE(find_program("xdotool").empty());
    ASSERT_FALSE(find_program("import").empty());
  }

  // With `home` false the program runs with neither HOME nor XDG_DATA_HOME: the system
  // gives it no preference folder.
  void start(const fs::path& game, const std::vector<std::string>& args = {}, bool home = true) {
    fs::create_directories(folder_.settings_file().parent_path());
    write_text(folder_.settings_file(), "game_folder = " + game.string() + "\n");
    running_ = true;
    runner_ = std::thread([this, args, home] {
      RunOptions options;
      options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (folder_.dir / "sound.raw").string()};
      options.unset_env = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
      if (home) {
        options.env.push_back("HOME=" + folder_.home.string());
        options.env.push_back("XDG_DATA_HOME=" + folder_.home.string());
      } else {
        options.unset_env.insert(options.unset_env.end(), {"HOME", "XDG_DATA_HOME"});
      }
      options.cwd = folder_.work;
      options.timeout_ms = kHangBound_ms;
      std::vector<std::string> argv = {std::string(ZOLTA_BUILD_DIR) + "/zolta_sfx"};
      argv.insert(argv.end(), args.begin(), args.end());
      const RunResult run = run_process(argv, options);
      exit_code_ = run.exit_code;
      timed_out_ = run.timed_out;
      err_ = run.err;
      running_ = false;
    });
  }

  std::string window() { return window_ = find_window("ZOLTA! 2026 Sound Editor"); }

  void keys(const std::vector<std::string>& names) { ASSERT_TRUE(type_keys(names, 80)); }

  // The window photographed once `ready` holds, kept in build/screenshots.
  std::unique_ptr<Shot> photo(const std::string& id, const std::string& name,
                              const std::function<bool(const Shot&)>& ready) {
    return photograph(id, folder_.dir / (name + ".bmp"), name, ready);
  }

  // The status line shows `text`: the window photographed until it does, as long as the
  // program runs (bounded only against a hang).
  bool status_becomes(const std::string& id, const std::string& text) {
    const std::string file = (folder_.dir / "status.bmp").string();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBound_ms);
    while (running_ && std::chrono::steady_clock::now() < end) {
      run_command({"import", "-window", id, "bmp3:" + file}, nullptr, 5'000);
      const Shot shot(file);
      if (shot.ok() && status_shows(shot, text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  // The status line of the window equals `text` drawn by the canvas at the window's scale.
  static bool status_shows(const Shot& shot, const std::string& text) {
    const int scale =
        std::max(1, std::min(shot.height() / sfx::kMinimumWindowHeight, shot.width() / sfx::kMinimumWindowWidth));
    const int W = shot.width() / scale, H = shot.height() / scale;
    Canvas canvas;
    canvas.reset(W, H, scale, 0x0E1324);
    canvas.text(16, H - 40, text, 0xD6DAE4, 1, false);
    const int x0 = (shot.width() - W * scale) / 2, y0 = (shot.height() - H * scale) / 2;
    for (int y = H - 40; y < H - 32; ++y) {
      for (int x = 16; x < W - 16; ++x) {
        const uint32_t want = canvas.pixels[static_cast<size_t>(y * W + x)];
        if ((shot.at(x0 + x * scale + scale / 2, y0 + y * scale + scale / 2) & 0xFFFFFF) != want) return false;
      }
    }
    return true;
  }
  static bool drawn(const Shot& shot) { return count(shot, 0xFFC23C) > 200 && count(shot, 0x0E1324) > 100000; }

  // The program ended, and the X server has taken its window away: a program started
  // next can't have the old window found in place of its own.
  void finish() {
    if (runner_.joinable()) runner_.join();
    if (!window_.empty()) {
      EXPECT_TRUE(wait_for([this] { return !window_exists(window_); }, kHangBound_ms, std::chrono::milliseconds(50)));
    }
    window_.clear();
  }
  // The first sound's engine volume changed, and the edit drawn at the window's top (a
  // signal comes beside the window's events, not after them: it waits for the edit).
  // The photographs are named from `name`.
  void edit_volume(const std::string& id, const std::string& name) {
    const auto before = photo(id, name, drawn);
    ASSERT_TRUE(drawn(*before));
    keys({"Tab", "Right"});  // the engine's volume
    const auto edited = [&](const Shot& s) { return rows_differ(s, *before, 0, s.height() / 8); };
    ASSERT_TRUE(edited(*photo(id, name + "_edited", edited)));
  }
  // Esc on the list: the editor ends, with 0.
  void quit_by_escape() {
    keys({"Escape"});
    finish();
    EXPECT_EQ(exit_code_, 0) << err_;
  }
  void TearDown() override { finish(); }

  OwnDisplay display_;
  ProgramFolder folder_{kSoundGame};
  std::thread runner_;
  std::string window_;  // the program's window, once found
  int exit_code_ = -1;
  bool timed_out_ = false;
  std::string err_;
  std::atomic<bool> running_ = false;
};

TEST_F(SfxSession, OriginalAdlibSaveAndQuit) {
  start(folder_.game);
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(drawn(*photo(id, "sfx_editor", drawn)));
  // The sound file as the disk audio writes it on, until `done` holds of its stretches
  // of sound and its length: a key that stops a sound waits until it has sounded long
  // enough, however late a busy machine starts it.
  const auto heard = [&](const std::function<bool(const Parts&, size_t)>& done) {
    return wait_for(
        [&] {
          const std::vector<int16_t> s = samples_of(folder_.dir / "sound.raw");
          return done(sounding(s), s.size());
        },
        kHangBound_ms, std::chrono::milliseconds(50));
  };
  constexpr size_t kSecond = 48000;

  keys({"Down", "Down", "Down", "Down", "o"});  // Police siren, the original
  ASSERT_TRUE(heard([](const Parts& p, size_t) { return !p.empty() && p[0].second - p[0].first >= kSecond; }));
  keys({"o", "Tab", "Down", "Right"});  // stop; Pitch: Fixed note
  ASSERT_TRUE(heard([](const Parts& p, size_t n) { return n >= p.back().second + kSecond * 6 / 10; }));
  keys({"space"});
  ASSERT_TRUE(heard([](const Parts& p, size_t) {
    return p.size() >= 2 && p.back().second - p.back().first >= kSecond * 7 / 10;
  }));
  keys({"space", "s"});
  const fs::path bank_file = folder_.preferences() / "config" / "adlib.ini";
  keys({"Right", "Escape", "Escape", "Escape"});  // a change, then Esc twice quits unsaved
  finish();
  EXPECT_EQ(exit_code_, 0) << err_;

  sound::SfxBank expected = sound::SfxBank::defaults();
  expected.sounds["siren"].pitch = sound::SfxVoice::Pitch::fixed;
  std::string error;
  const auto saved = sound::load_sfx_bank(bank_file, error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(*saved, expected);

  const std::vector<int16_t> s = samples_of(folder_.dir / "sound.raw");
  const auto parts = sounding(s);
  ASSERT_GE(parts.size(), 2u);
  // The fake siren: 8 ticks at 1193182 / 0C00h, then 8 ticks at 1193182 / 0900h and the
  // one tick its loop entry takes, over and over.
  const size_t step = static_cast<size_t>(8 / 72.8260498046875 * 48000);
  const size_t step2 = static_cast<size_t>(9 / 72.8260498046875 * 48000);
  const size_t o = parts[0].first;
  ASSERT_GT(parts[0].second - o, 3 * step);
  const std::vector<ToneRun> low = square_runs(s, o, parts[0].second, 115, 135);   // about 388 Hz
  const std::vector<ToneRun> high = square_runs(s, o, parts[0].second, 85, 100);   // about 518 Hz
  EXPECT_GE(low.size(), 2u);
  EXPECT_GE(high.size(), 2u);
  EXPECT_NEAR(longest(low).hz, 1193182.0 / 0xC00, 1.0);
  EXPECT_NEAR(longest(high).hz, 1193182.0 / 0x900, 1.0);
  EXPECT_NEAR(double(longest(low).length), double(step), step * 0.04);
  EXPECT_NEAR(double(longest(high).length), double(step2), step * 0.04);
  // Space: the AdLib siren at its fixed Note of 440 Hz.
  const size_t a = parts[1].first;
  ASSERT_GT(parts[1].second - a, 9600u);
  EXPECT_NEAR(pitch_at(s, a + 2400, 4800), 440.0, 440.0 * 0.03);
}

// Made 320 x 200 by something that ignores its minimum size, the window grows back to
// where the whole editor fits, its way out in sight.
TEST_F(SfxSession, AWindowMadeTooSmallGrowsBack) {
  start(folder_.dir / "nowhere");
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(drawn(*photo(id, "sfx_editor_small_before", drawn)));
  const int w = sfx::kMinimumWindowWidth;
  const int h = sfx::kMinimumWindowHeight;
  EXPECT_EQ(window_minimum(id), std::to_string(w) + " by " + std::to_string(h));
  const auto [grown_w, grown_h] = shrink_window(id, 320, 200, w, h, kHangBound_ms);
  EXPECT_GE(grown_w, w);
  ASSERT_GE(grown_h, h);
  const std::string help = "Space play  O original  S save  Ctrl+C/V copy/paste  Ctrl+R revert  Esc quit";
  const auto way_out = [&](const Shot& s) { return text_at(s, 1, 16, s.height() - 14, help, 0x7C8396); };
  EXPECT_TRUE(way_out(*photo(id, "sfx_editor_small", way_out)));
  quit_by_escape();
}

// Under a window manager: the window maximised, Alt+Enter makes it full screen and F11
// brings it back maximised as it was.
TEST_F(SfxSession, FullScreenKeysAndAMaximisedWindow) {
  const WindowManager manager(folder_.dir / "wm");
  ASSERT_TRUE(manager.ready()) << "openbox did not start";
  start(folder_.dir / "nowhere");
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(drawn(*photo(id, "sfx_editor_managed", drawn)));
  // One reading of the state for each look: leaving full screen, the window passes through
  // its normal size before it is maximised again, and a second reading could fall there.
  const auto state_is = [&](const std::function<bool(const std::string&)>& wanted) {
    return wait_for([&] { return wanted(window_state(id)); }, kHangBound_ms, std::chrono::milliseconds(100));
  };
  const auto state_has = [&](const std::string& word) {
    return state_is([&](const std::string& state) { return state.find(word) != std::string::npos; });
  };
  // A window manager takes the request once it manages the window: asked until it does.
  wait_for([&] { return maximise(id) && window_state(id).find("MAXIMIZED_HORZ") != std::string::npos; },
           kHangBound_ms, std::chrono::milliseconds(500));
  ASSERT_TRUE(state_has("MAXIMIZED_HORZ")) << window_state(id);
  keys({"alt+Return"});
  EXPECT_TRUE(state_has("FULLSCREEN")) << window_state(id);
  keys({"F11"});
  EXPECT_TRUE(state_is([](const std::string& state) {
    return state.find("FULLSCREEN") == std::string::npos && state.find("MAXIMIZED_VERT") != std::string::npos &&
           state.find("MAXIMIZED_HORZ") != std::string::npos;
  })) << window_state(id);
  quit_by_escape();
}

TEST_F(SfxSession, WithoutTheGameTheOriginalIsUnknown) {
  start(folder_.dir / "nowhere");
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(drawn(*photo(id, "sfx_editor_no_game", drawn)));
  keys({"Down", "o"});  // the fallback row never has an original
  const std::string unknown = "The original isn't known for this sound.";
  const auto shot = photo(id, "sfx_editor_unknown", [&](const Shot& s) { return status_shows(s, unknown); });
  EXPECT_TRUE(status_shows(*shot, unknown));
  quit_by_escape();
}

// The close button and a quit signal with unsaved changes first ask, as Esc does; the
// second request quits without saving: the button's as a quit, the signal's at once,
// as the signal's own default action.
TEST_F(SfxSession, QuitRequestsAskFirstWithUnsavedChanges) {
  struct Case {
    const char* name;
    std::function<void(const std::string& window, pid_t pid)> request;
    int exit_code;  // -1: ended by the signal
  };
  const Case cases[] = {
      {"close button", [](const std::string& window, pid_t) { EXPECT_TRUE(request_close(window)); }, 0},
      {"Alt+Q", [](const std::string&, pid_t) { EXPECT_TRUE(type_keys({"alt+q"}, 80)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(folder_.dir / "nowhere");
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    const pid_t pid = window_pid(id);
    ASSERT_GT(pid, 0);
    ASSERT_NO_FATAL_FAILURE(edit_volume(id, "sfx_editor_quit"));
    c.request(id, pid);
    EXPECT_TRUE(status_becomes(id, "Unsaved changes: S saves, Esc again quits without saving."));
    ASSERT_TRUE(running_) << "quit at the first request";
    c.request(id, pid);
    finish();
    EXPECT_FALSE(timed_out_) << "still running after the second request";
    EXPECT_EQ(exit_code_, c.exit_code) << err_;
    EXPECT_FALSE(fs::exists(folder_.preferences() / "config" / "adlib.ini"));
  }
}

// A quit signal (a logout's SIGTERM) with unsaved changes waits on no question: the bank
// is kept beside its file as "adlib (unsaved).ini", never over it, the log says where,
// and the editor ends at once; its next start says so on the status line.
TEST_F(SfxSession, AQuitSignalKeepsTheUnsavedBankBeside) {
  const fs::path config = folder_.preferences() / "config";
  start(folder_.dir / "nowhere");
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const pid_t pid = window_pid(id);
  ASSERT_GT(pid, 0);
  ASSERT_NO_FATAL_FAILURE(edit_volume(id, "sfx_editor_signal"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  finish();
  EXPECT_FALSE(timed_out_) << "still running after the signal";
  EXPECT_EQ(exit_code_, 0) << err_;
  const fs::path kept = config / "adlib (unsaved).ini";
  EXPECT_NE(err_.find("WARN: Sound editor: kept the unsaved changes to " + (config / "adlib.ini").string() + " as " +
                      kept.string() + ".\n"),
            std::string::npos)
      << err_;
  EXPECT_FALSE(fs::exists(config / "adlib.ini"));
  std::string error;
  const std::optional<sound::SfxBank> bank = sound::load_sfx_bank(kept, error);
  ASSERT_TRUE(bank) << error;
  EXPECT_FALSE(*bank == sound::SfxBank::defaults());

  start(folder_.dir / "nowhere");
  const std::string again = window();
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(status_becomes(again, "Changes kept at the last quit: \"adlib (unsaved).ini\", beside the bank."));
  quit_by_escape();
}

// A bank where another user may have put something in the working folder: their link in
// a shared sticky folder or in a folder of theirs, or their folder open to all. S writes
// nothing through it or in it and says why, whole in the log, naming the link or folder
// and whose it is; the file the link names stays as it was.
TEST_F(SfxSession, NothingIsWrittenThroughALinkOrFolderOfAnotherUser) {
  if (!can_give_away()) GTEST_SKIP() << "not root: no link or folder of another user's to try";
  const fs::path mine = folder_.dir / "private" / "sounds.ini";
  const std::string bank = (folder_.work / "adlib.ini").string();
  const std::string work = folder_.work.string();
  const std::string link = bank + " is a link that another user (uid " + std::to_string(kOtherUser) + ") put in " +
                           work + ", a folder that ";
  struct Layout {
    const char* name;
    mode_t mode;
    uid_t owner;
    std::string reason;
  };
  const std::vector<Layout> layouts = {
      {"another user's link in a shared sticky folder", 01777, ::geteuid(),
       link + "you own and every user may write to; such a link isn't followed"},
      {"another user's folder open to all", 0777, kOtherUser,
       work + " is a folder that another user (uid " + std::to_string(kOtherUser) +
           ") owns and every user may write to; nothing is written in or through it"},
      {"another user's link in their own folder", 0755, kOtherUser,
       link + "another user (uid " + std::to_string(kOtherUser) + ") owns; such a link isn't followed"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    write_text(mine, "# the player's own\n");
    ASSERT_TRUE(make_folder_with_mode(folder_.work, layout.mode) && give_to(folder_.work, layout.owner));
    ASSERT_TRUE(plant_link(mine, folder_.work / "adlib.ini", kOtherUser));
    start(folder_.dir / "nowhere", {"--bank", "adlib.ini"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    keys({"Tab", "Right", "s"});
    const std::string why = "Couldn't write adlib.ini (" + layout.reason + ").";
    EXPECT_TRUE(status_becomes(id, fit_right(why, "adlib.ini", (sfx::kMinimumWindowWidth - 32) / 8)));
    keys({"Escape", "Escape", "Escape"});  // the list, the unsaved-changes question, quit
    finish();
    EXPECT_EQ(exit_code_, 0) << err_;
    EXPECT_NE(err_.find("WARN: " + why + "\n"), std::string::npos) << err_;
    EXPECT_EQ(read_text(mine), "# the player's own\n");
    EXPECT_TRUE(fs::is_symlink(folder_.work / "adlib.ini"));
    fs::remove(folder_.work / "adlib.ini");
  }
}

// A folder at the bank path: said at once, in the window and the log, also when the
// start-up has its own word (no game here); Ctrl+R keeps the edits and S says why it
// can't write.
TEST_F(SfxSession, BankPathThatIsAFolder) {
  fs::create_directories(folder_.work / "bankdir");
  start(folder_.dir / "nowhere", {"--bank", "bankdir"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const std::string folder = "bankdir is a folder: built-in sounds, and S can't save there.";
  EXPECT_TRUE(status_becomes(id, folder));
  keys({"Tab", "Right", "ctrl+r"});
  EXPECT_TRUE(status_becomes(id, "Not reverted: couldn't read bankdir (Is a directory). Your edits are kept."));
  keys({"s"});
  EXPECT_TRUE(status_becomes(id, "Couldn't write bankdir (Is a directory)."));
  keys({"Escape", "Escape"});  // the list, then the unsaved-changes question: the edit is still there
  EXPECT_TRUE(status_becomes(id, "Unsaved changes: S saves, Esc again quits without saving."));
  quit_by_escape();
  EXPECT_TRUE(fs::is_directory(folder_.work / "bankdir"));
  EXPECT_NE(err_.find("WARN: " + folder + "\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("WARN: The DOS game wasn't found, so its original sounds can't be played (O).\n"),
            std::string::npos)
      << err_;
}

// A folder named by its whole path, as from another folder: at the window's first size the
// path gives way from its start and the sentence shows to its end.
TEST_F(SfxSession, BankFolderNamedByItsWholePathIsSaidWhole) {
  const fs::path bank = folder_.work / "my sounds";
  fs::create_directories(bank);
  start(folder_.game, {"--bank", bank.string()});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(status_becomes(id, ".../run/my sounds is a folder: built-in sounds, and S can't save there."));
  quit_by_escape();
}

// A FIFO or a link to /dev/zero as --bank: the editor opens at once on the built-in bank and
// says why, and Ctrl+R, which reads the file again, keeps the edits.
TEST_F(SfxSession, BankPathsThatArentFiles) {
  for (const Hostile kind : {Hostile::fifo, Hostile::dev_zero}) {
    SCOPED_TRACE(hostile_name(kind));
    make_hostile(folder_.work / "z", kind);  // a short name: the whole sentence fits
    start(folder_.game, {"--bank", "z"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(status_becomes(id, "New bank (built-in sounds): couldn't read z (not a regular file)."));
    keys({"Tab", "Right", "ctrl+r"});
    EXPECT_TRUE(
        status_becomes(id, "Not reverted: couldn't read z (not a regular file). Your edits are kept."));
    keys({"Escape", "Escape", "Escape"});  // the list, the unsaved-changes question, quit
    finish();
    EXPECT_EQ(exit_code_, 0) << err_;
  }
}

// No preference folder at all: the bank is adlib.ini in the current folder, where a save
// lands, and the editor opens as usual.
TEST_F(SfxSession, WithoutAPreferenceFolderTheBankIsInTheCurrentFolder) {
  start(folder_.game, {}, false);
  const std::string id = window();
  ASSERT_FALSE(id.empty()) << err_;
  keys({"Tab", "Right", "s"});
  EXPECT_TRUE(status_becomes(id, "Saved adlib.ini. The game uses it from the next sound on."));
  keys({"Escape", "Escape"});  // the list, then quit: nothing is unsaved
  finish();
  EXPECT_EQ(exit_code_, 0) << err_;
  EXPECT_TRUE(fs::is_regular_file(folder_.work / "adlib.ini"));
  EXPECT_NE(err_.find("The bank is adlib.ini in the current folder."), std::string::npos) << err_;
}

// A bank file of random bytes: how many lines weren't understood, said at once (in the
// log too, and before the start-up's word of a missing game), and again before the save
// that drops them, which takes a second S.
TEST_F(SfxSession, RandomBytesBank) {
  std::mt19937 random(2026);
  std::string junk(4000, '\0');
  for (char& c : junk) c = static_cast<char>(random() & 0xFF);
  write_text(folder_.work / "junk.ini", junk);
  std::vector<sound::SfxBank::Problem> problems;
  sound::SfxBank::parse(junk, &problems);
  ASSERT_GT(problems.size(), 1u);
  const std::string lines = std::to_string(problems.size()) + " lines not understood (the first is line " +
                            std::to_string(problems.front().line) + ")";

  start(folder_.dir / "nowhere", {"--bank", "junk.ini"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(status_becomes(id, "Loaded with " + lines + ": junk.ini"));
  keys({"s"});
  EXPECT_TRUE(status_becomes(id, "Saving drops " + lines + ": S again saves."));
  EXPECT_EQ(read_text(folder_.work / "junk.ini"), junk);
  keys({"s"});
  EXPECT_TRUE(status_becomes(id, "Saved junk.ini. The game uses it from the next sound on."));
  quit_by_escape();
  EXPECT_EQ(read_text(folder_.work / "junk.ini"), sound::SfxBank::parse(junk).serialize());
  EXPECT_NE(err_.find("WARN: Loaded with " + lines + ": junk.ini\n"), std::string::npos) << err_;
}

// A bank whose name holds escape sequences and a direction override: the status line and
// the log name it in printable characters.
TEST_F(SfxSession, ABankNamedWithControlCharactersIsNamedPrintable) {
  const std::string name = "\x1b]0;owned\a\xE2\x80\xAEjunk.ini";
  write_text(folder_.work / name, "volume = 3\n");  // before any [section]
  start(folder_.dir / "nowhere", {"--bank", name});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  const std::string said = "Loaded with 1 line not understood (line 1): ?]0;owned??junk.ini";
  EXPECT_TRUE(status_becomes(id, said));
  quit_by_escape();
  EXPECT_NE(err_.find("WARN: " + said + "\n"), std::string::npos) << err_;
  EXPECT_EQ(err_.find('\x1b'), std::string::npos) << err_;
}

// A bank file over the size the editor reads: the built-in bank and why; the first S
// says so and leaves the file, S again replaces it.
TEST_F(SfxSession, ABankTooLargeToReadIsReplacedOnlyOnASecondS) {
  const std::string big = "[engine]\nvolume = 40\n" + std::string(sound::kSfxBankFileLimit, ';');
  write_text(folder_.work / "big", big);
  start(folder_.game, {"--bank", "big"});
  const std::string id = window();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(status_becomes(id, "New bank (built-in sounds): couldn't read big (larger than 1 MB)."));
  keys({"s"});
  EXPECT_TRUE(status_becomes(id, "big couldn't be read (larger than 1 MB): S again replaces it."));
  EXPECT_TRUE(read_text(folder_.work / "big") == big);
  keys({"s"});
  EXPECT_TRUE(status_becomes(id, "Saved big. The game uses it from the next sound on."));
  quit_by_escape();
  EXPECT_EQ(read_text(folder_.work / "big"), sound::SfxBank::defaults().serialize());
}

}  // namespace
}  // namespace zolta::testing
