// zolta2026's online race screen on a display of its own, opened by --online-screen,
// driven by timed presses and xdotool, photographed and read back at the screen's
// coordinates; the program runs in a network namespace of its own (fixed ports).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../net/net_lab.h"
#include "app/canvas.h"
#include "app/window_support.h"
#include "net/lan_host.h"
#include "support/program.h"
#include "ui/text_fit.h"

#undef ZOLTA_SOURCE_DIR
#define ZOLTA_SOURCE_DIR ZOLTA_NET_TEST_DIR
#include "../net/rooms_stand_in.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::NetLab;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";

#define NEED_LAB(lab) \
  if (!(lab).problem().empty()) GTEST_SKIP() << (lab).problem()

// The 1280 x 960 window shows the screen's 640 x 480 canvas at scale 2: whether every
// pixel the font lights for `text` at canvas (x, y) has `colour`.
bool text_at(const Shot& shot, int x, int y, std::string_view text, uint32_t colour, int size = 1,
             bool bold = false) {
  if (shot.width() != 1280 || shot.height() != 960) return false;
  ui::Canvas probe;
  probe.reset(640, 480, 1, 0);
  probe.text(x, y, text, 0xFFFFFF, size, bold);
  int lit = 0;
  for (int py = 0; py < 480; ++py) {
    for (int px = 0; px < 640; ++px) {
      if (probe.pixels[static_cast<size_t>(py * 640 + px)] == 0) continue;
      ++lit;
      if (shot.at(2 * px + 1, 2 * py + 1) != colour) return false;
    }
  }
  return lit > 0;
}

std::string clipboard() {
  std::string out;
  run_command({"xclip", "-o", "-selection", "clipboard"}, &out, 5000);
  return out;
}

class ProgramOnlineScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    for (const char* tool : {"xdotool", "import", "xclip"}) ASSERT_FALSE(find_program(tool).empty()) << tool;
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
  }

  // Starts the screen in the namespace; the result arrives when the program ends.
  void start(const std::string& ns, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {find_program("ip"),
                                     "netns",
                                     "exec",
                                     ns,
                                     "env",
                                     "HOME=" + folder_.home.string(),
                                     "XDG_DATA_HOME=" + folder_.home.string(),
                                     "SDL_AUDIODRIVER=dummy",
                                     std::string(ZOLTA_BUILD_DIR) + "/zolta2026",
                                     "--game",
                                     folder_.game.string(),
                                     "--online-screen",
                                     "--player-name",
                                     "Ann"};
    argv.insert(argv.end(), args.begin(), args.end());
    runner_ = std::thread([this, argv] {
      RunOptions options;
      options.timeout_ms = 60'000;
      options.merge_err = true;
      result_ = run_process(argv, options);
    });
    id_ = find_window("ZOLTA! 2026", 30'000);
  }
  RunResult finish() {
    runner_.join();
    return result_;
  }
  std::unique_ptr<Shot> photo(const std::string& name, const std::function<bool(const Shot&)>& ready) {
    return photograph(id_, folder_.dir / (name + ".bmp"), name, ready);
  }
  // Escape from a page, Escape to Back, Escape to leave: the program ends with 0.
  void leave(int escapes) {
    std::vector<std::string> keys(static_cast<size_t>(escapes), "Escape");
    ASSERT_TRUE(type_keys(keys, 150));
    const RunResult run = finish();
    EXPECT_FALSE(run.timed_out) << run.out;
    EXPECT_EQ(run.exit_code, 0) << run.out;
  }

  OwnDisplay display_;
  ProgramFolder folder_{kShowGame};
  std::thread runner_;
  RunResult result_;
  std::string id_;
};

TEST_F(ProgramOnlineScreen, HostingPutsTheInviteOnTheClipboard) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions options;
  options.prefix = {find_program("ip"), "netns", "exec", lab.lan};
  net::RoomsServer server(options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;

  start(lab.lan, {"--online-server", server.url(), "--press", "1:return"});  // Host a race
  ASSERT_FALSE(id_.empty());
  std::string copied;
  for (int i = 0; i < 100 && copied.find("/join/ZOLTA-") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    copied = clipboard();
  }
  ASSERT_NE(copied.find("/join/ZOLTA-"), std::string::npos) << copied;
  const std::string first = "Send your friend this invite link. It's on your clipboard: paste it in a";
  const auto shot = photo("online_hosting", [&](const Shot& s) { return text_at(s, 16, 60, first, 0xD6DAE4); });
  EXPECT_TRUE(text_at(*shot, 16, 60, first, 0xD6DAE4));
  EXPECT_TRUE(text_at(*shot, 16, 70, "chat.", 0xD6DAE4));
  EXPECT_TRUE(text_at(*shot, 16, 82, copied, 0x62D96B)) << copied;
  EXPECT_TRUE(text_at(*shot, 16, 96, "Or tell them the code:", 0xC5CAD6));
  EXPECT_TRUE(text_at(*shot, 16, 108, copied.substr(copied.rfind('/') + 1), 0xFFC23C, 3, true));
  EXPECT_TRUE(text_at(*shot, 16, 466, "C copy code", 0x7C8396));
  leave(3);
}

TEST_F(ProgramOnlineScreen, AClipboardInviteOpensJoin) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string invite = "zolta2026://join/ZOLTA-AB23";
  write_text(folder_.dir / "clip.txt", invite);
  // Serves the clipboard in the foreground until the test ends.
  ChildProcess holder({"xclip", "-i", "-selection", "clipboard", "-quiet", (folder_.dir / "clip.txt").string()});
  for (int i = 0; i < 50 && clipboard() != invite; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(clipboard(), invite);
  start(lab.lan, {"--press", "1:down", "--press", "1.2:return"});  // Join a race
  ASSERT_FALSE(id_.empty());
  const auto shot = photo("online_join_clipboard", [&](const Shot& s) {
    return text_at(s, 16, 100, "From your clipboard. Press Enter to join.", 0x62D96B);
  });
  EXPECT_TRUE(text_at(*shot, 16, 64, "Paste the code your friend sent:", 0xC5CAD6));
  EXPECT_TRUE(text_at(*shot, 16, 81, invite + "_", 0xEEF0F4));
  EXPECT_TRUE(text_at(*shot, 16, 100, "From your clipboard. Press Enter to join.", 0x62D96B));
  EXPECT_TRUE(text_at(*shot, 16, 466, "Ctrl+V paste   Enter join   Esc back", 0x7C8396));
  leave(3);
}

TEST_F(ProgramOnlineScreen, ALanRaceOfAnotherVersionCantBeJoined) {
  NetLab lab;
  NEED_LAB(lab);
  lab.start_in(lab.router, [] {
    net::LanHost host;
    std::string error;
    if (!host.start(error, net::kLanPort, false)) return;
    net::LanRace race;
    race.address = net::SocketAddress::ipv4(0x0A4D0001, 26989);  // 10.77.0.1
    race.secret = 4242;
    race.name = "Cy";
    race.app = "0.9.0";
    race.game = "00000000";
    host.set_race(race);
    while (true) {
      host.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  start(lab.lan, {"--press", "1:down", "--press", "1.1:down", "--press", "1.2:down", "--press", "1.3:return"});
  ASSERT_FALSE(id_.empty());
  const std::string detail = "ZOLTA! 2026 0.9.0: can't join";
  const auto listed = photo("online_lan_other_version", [&](const Shot& s) {
    return text_at(s, 224, 82, detail, 0xFF6464);
  });
  EXPECT_TRUE(text_at(*listed, 16, 64, "Races on this network:", 0xC5CAD6));
  EXPECT_TRUE(text_at(*listed, 16, 82, "> Cy", 0xFFC23C));
  EXPECT_TRUE(text_at(*listed, 224, 82, detail, 0xFF6464));
  ASSERT_TRUE(type_keys({"Return"}, 100));
  const std::string message = "Cy has ZOLTA! 2026 0.9.0 and you have 0.10.0. You both need the same version.";
  const std::vector<std::string> lines = ui::wrap(message, 76);
  const auto refused = photo("online_lan_refused", [&](const Shot& s) { return text_at(s, 16, 104, lines[0], 0xFF6464); });
  EXPECT_TRUE(text_at(*refused, 16, 104, lines[0], 0xFF6464));
  leave(3);
}

}  // namespace
}  // namespace zolta::testing
