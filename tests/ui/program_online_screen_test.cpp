// zolta2026's online race screen on a display of its own, opened by --online-screen,
// driven by timed presses and xdotool, photographed and read back at the screen's
// coordinates; the program runs in a network namespace of its own (fixed ports).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/net_lab.h"
#include "platform/canvas.h"
#include "support/window_support.h"
#include "net/address.h"
#include "net/instance_channel.h"
#include "net/lan_host.h"
#include "net/lan_race.h"
#include "ui/online/connect_online.h"
#include "ui/online/online_setup.h"
#include "support/program.h"
#include "support/desktop.h"
#include "ui/invite_question.h"
#include "support/wait.h"
#include "ui/text_fit.h"

#undef ZOLTA_SOURCE_DIR
#define ZOLTA_SOURCE_DIR ZOLTA_NET_TEST_DIR
#include "../net/rooms_stand_in.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::NetLab;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
const std::string kThisNetwork = "-";
constexpr uint32_t kLaunchMenuCredit = 0xB9BECB;  // the colour of the launch menu's credit lines

// The 1280 x 960 window shows the screen's 640 x 480 canvas at scale 2: whether `text`
// is drawn at canvas (x, y) in `colour`.
bool text_at(const Shot& shot, int x, int y, std::string_view text, uint32_t colour, int size = 1,
             bool bold = false) {
  return shot.width() == 1280 && shot.height() == 960 &&
         zolta::testing::text_at(shot, 2, x, y, text, colour, size, bold);
}

// The y at which `text` is drawn at x in `colour`, or -1.
int row_of(const Shot& shot, int x, std::string_view text, uint32_t colour, int size = 1, bool bold = false) {
  for (int y = 40; y < 460; ++y) {
    if (text_at(shot, x, y, text, colour, size, bold)) return y;
  }
  return -1;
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
    for (const char* tool : {"xdotool", "import", "xclip", "xwininfo"}) ASSERT_FALSE(find_program(tool).empty()) << tool;
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
  }

  // zolta2026 in the namespace with the given arguments, on the display or without one,
  // with the preference folder of `folder` (the test's own when none is given); with no
  // namespace named, in one of its own that has only loopback: on no network; with
  // kThisNetwork, in the test's own.
  std::vector<std::string> command(const std::string& ns, const std::vector<std::string>& args, bool window,
                                   const ProgramFolder* folder = nullptr) {
    const ProgramFolder& own = folder != nullptr ? *folder : folder_;
    std::vector<std::string> argv = {find_program("ip"), "netns", "exec", ns, "env"};
    if (ns.empty()) {
      argv = on_no_network({"env"});
    }
    if (ns == kThisNetwork) argv = {"env"};
    // Without a window no display either: an error box must not wait for a click.
    if (!window) argv.insert(argv.end(), {"-u", "DISPLAY", "SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software"});
    const std::vector<std::string> env = program_env(own);
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), env_.begin(), env_.end());
    argv.push_back(std::string(ZOLTA_BUILD_DIR) + "/zolta2026");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // Starts the screen in the namespace; the result arrives when the program ends.
  void start(const std::string& ns, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--game", folder_.game.string(), "--online-screen", "--player-name", "Ann"};
    all.insert(all.end(), args.begin(), args.end());
    start_program(ns, all);
  }
  void start_program(const std::string& ns, const std::vector<std::string>& args) {
    const std::vector<std::string> argv = command(ns, args, true);
    runner_ = std::thread([this, argv] {
      result_ = run_into_files(argv, folder_.dir.path());
      result_.out += result_.err;
    });
    id_ = find_window("ZOLTA! 2026");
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
  std::vector<std::string> env_;  // more of the program's environment
  std::thread runner_;
  RunResult result_;
  std::string id_;
};

// The invite text says how the friend opens the link: a click where the desktop opens
// zolta2026:// links with the game (an installed copy), else where to paste it (a copy run
// from the build tree, as here with no desktop entry at all).
TEST_F(ProgramOnlineScreen, HostingPutsTheInviteOnTheClipboard) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions options;
  options.prefix = {find_program("ip"), "netns", "exec", lab.lan};
  net::RoomsServer server(options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;
  // The system's data folders hold no entry of this machine's: only the test's own count.
  fs::create_directories(folder_.dir / "system");
  env_ = {"XDG_DATA_DIRS=" + (folder_.dir / "system").string()};

  const struct {
    bool installed;
    std::vector<std::string> lines;
  } cases[] = {
      {false,
       {"Send your friend this invite link (it's on your clipboard). They paste it in",
        "Online race > Join a race, or start zolta2026 with it."}},
      {true, {"Send your friend this invite link. It's on your clipboard: paste it in a", "chat."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed ? "installed" : "from the build tree");
    if (c.installed) {
      write_text(folder_.home / "applications" / "zolta2026.desktop",
                 "[Desktop Entry]\nType=Application\nName=ZOLTA! 2026\nExec=" + std::string(ZOLTA_BUILD_DIR) +
                     "/zolta2026 %u\nMimeType=x-scheme-handler/zolta2026;\n");
    }
    start(lab.lan, {"--online-server", server.url(), "--press", "1:return"});  // Host a race
    ASSERT_FALSE(id_.empty());
    std::string copied;
    wait_for([&] { return (copied = clipboard()).find("/join/ZOLTA-") != std::string::npos; }, kHangBound_ms,
             std::chrono::milliseconds(150));
    ASSERT_NE(copied.find("/join/ZOLTA-"), std::string::npos) << copied;
    const auto shot = photo(c.installed ? "online_hosting" : "online_hosting_uninstalled",
                            [&](const Shot& s) { return text_at(s, 16, 60, c.lines[0], 0xD6DAE4); });
    EXPECT_TRUE(text_at(*shot, 16, 60, c.lines[0], 0xD6DAE4));
    EXPECT_TRUE(text_at(*shot, 16, 70, c.lines[1], 0xD6DAE4));
    EXPECT_TRUE(text_at(*shot, 16, 82, copied, 0x62D96B)) << copied;
    EXPECT_TRUE(text_at(*shot, 16, 96, "Or tell them the code:", 0xC5CAD6));
    EXPECT_TRUE(text_at(*shot, 16, 108, copied.substr(copied.rfind('/') + 1), 0xFFC23C, 3, true));
    // A friend's game joins the room only through the same server: named here.
    const std::vector<std::string> same = ui::wrap(ui::same_server_text(server.url()), 76);
    for (size_t i = 0; i < same.size(); ++i) {
      EXPECT_TRUE(text_at(*shot, 16, 134 + 10 * static_cast<int>(i), same[i], 0xD6DAE4)) << same[i];
    }
    EXPECT_TRUE(text_at(*shot, 16, 466, "C copy code", 0x7C8396));
    // Among what both players share: the objects, the game's own in a two-player race.
    EXPECT_GT(row_of(*shot, 16, "Objects: the original's (object sets are one-player only)", 0xEEF0F4), 0);
    leave(3);
  }
}

// On no network at all: hosting and the list of this network's races say so; a room
// code without a server says how to name one; and Esc leaves no error under the menu.
TEST_F(ProgramOnlineScreen, OnNoNetworkEachPageSaysWhatHelps) {
  if (run_command({find_program("unshare"), "--net", "--", "true"}) != 0) GTEST_SKIP() << "no namespace here";
  start("", {"--press", "1:return"});  // Host a race
  ASSERT_FALSE(id_.empty());
  const std::string offline = "This computer isn't on a network: connect it to the router (Wi-Fi or cable).";
  const auto hosting = photo("online_offline_host", [&](const Shot& s) { return row_of(s, 16, offline, 0xFF6464) > 0; });
  EXPECT_GT(row_of(*hosting, 16, offline, 0xFF6464), 0);
  EXPECT_EQ(row_of(*hosting, 16, "Your router didn't open a port for the game: it doesn't do UPnP or NAT-PMP, or",
                   0xFF6464),
            -1);

  ASSERT_TRUE(type_keys({"Escape", "Down", "Down", "Down", "Return"}, 150));  // Join a LAN race
  const auto listed = photo("online_offline_lan", [&](const Shot& s) { return text_at(s, 16, 98, offline, 0xFF6464); });
  EXPECT_TRUE(text_at(*listed, 16, 82, "Looking...", 0x62D96B));  // a race on this computer still shows
  EXPECT_TRUE(text_at(*listed, 16, 98, offline, 0xFF6464));

  ASSERT_TRUE(type_keys({"Escape", "Up", "Up", "Return"}, 150));  // Join a race
  ASSERT_EQ(run_command({"xdotool", "type", "--delay", "30", "ZOLTA-AB23"}), 0);
  ASSERT_TRUE(type_keys({"Return"}, 150));
  const std::vector<std::string> lines = ui::wrap(
      "Room codes need the online server, and none is set. Start ZOLTA! 2026 with --online-server URL, naming the "
      "server your friend uses.",
      76);
  const auto joined = photo("online_offline_room", [&](const Shot& s) { return text_at(s, 16, 100, lines[0], 0xFF6464); });
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(text_at(*joined, 16, 100 + 10 * static_cast<int>(i), lines[i], 0xFF6464)) << lines[i];
  }
  // Esc: the menu, without the join page's error under it.
  ASSERT_TRUE(type_keys({"Escape"}, 150));
  const auto menu = photo("online_offline_menu", [&](const Shot& s) { return text_at(s, 16, 78, "> Join a race", 0xFFC23C); });
  EXPECT_EQ(row_of(*menu, 16, lines[0], 0xFF6464), -1);
  leave(2);
}

TEST_F(ProgramOnlineScreen, AClipboardInviteOpensJoin) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string invite = "zolta2026://join/ZOLTA-AB23";
  write_text(folder_.dir / "clip.txt", invite);
  // Serves the clipboard in the foreground until the test ends.
  ChildProcess holder({"xclip", "-i", "-selection", "clipboard", "-quiet", (folder_.dir / "clip.txt").string()}, (folder_.dir / "holder.txt").string());
  wait_for([&] { return clipboard() == invite; }, kHangBound_ms, std::chrono::milliseconds(100));
  ASSERT_EQ(clipboard(), invite) << holder.running() << " " << read_text(folder_.dir / "holder.txt");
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

// A room's web link pasted by a friend whose copy has no online server set (started
// from the menu): the code filled in from the clipboard is pasted over, not added to,
// and the message names the server that the link is for.
TEST_F(ProgramOnlineScreen, AWebLinkPastedWithoutAServer) {
  const std::string invite = "https://rooms.example:8443/zolta/join/ZOLTA-AB23";
  write_text(folder_.dir / "clip.txt", invite);
  ChildProcess holder({"xclip", "-i", "-selection", "clipboard", "-quiet", (folder_.dir / "clip.txt").string()},
                      (folder_.dir / "holder.txt").string());
  wait_for([&] { return clipboard() == invite; }, kHangBound_ms, std::chrono::milliseconds(100));
  ASSERT_EQ(clipboard(), invite);
  start("", {"--press", "1:down", "--press", "1.2:return"});  // Join a race
  ASSERT_FALSE(id_.empty());
  const auto filled = photo("online_join_filled", [&](const Shot& s) {
    return text_at(s, 16, 100, "From your clipboard. Press Enter to join.", 0x62D96B);
  });
  EXPECT_TRUE(text_at(*filled, 16, 81, invite + "_", 0xEEF0F4));
  ASSERT_TRUE(type_keys({"ctrl+v"}, 150));
  ASSERT_TRUE(type_keys({"Return"}, 150));
  const std::vector<std::string> lines = ui::wrap(
      "Room codes need the online server, and none is set. This invite is for the online server "
      "wss://rooms.example:8443/zolta: start ZOLTA! 2026 with --online-server wss://rooms.example:8443/zolta to join "
      "it.",
      76);
  const auto joined = photo("online_join_web_link", [&](const Shot& s) { return text_at(s, 16, 100, lines[0], 0xFF6464); });
  EXPECT_TRUE(text_at(*joined, 16, 81, invite, 0xEEF0F4));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(text_at(*joined, 16, 100 + 10 * static_cast<int>(i), lines[i], 0xFF6464)) << lines[i];
  }
  leave(3);
}

// Another copy still waits for its friend on port 26989, the port the player forwarded
// by hand: hosting says plainly that the port is taken and by what, rather than give
// the friend a code for a port the router doesn't forward (the race still goes on the
// same network, on the next port).
TEST_F(ProgramOnlineScreen, AForwardedPortThatAnotherCopyHolds) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder other_folder(kShowGame);
  ChildProcess other(command(lab.lan, {"--game", other_folder.game.string(), "--no-launcher", "--player-name", "Bo",
                                       "--online-lan-host"},
                             false, &other_folder),
                     (other_folder.dir / "other.txt").string());
  const std::string line = other.line_starting("Online race: same-network code ", kHangBound_ms);
  ASSERT_NE(line.find(":26989)"), std::string::npos) << line << read_text(other_folder.dir / "other.txt");
  write_text(folder_.settings_file(), "online_port_forwarded = on\nonline_address = 192.0.3.7\n");
  start(lab.lan, {"--press", "1:return"});  // Host a race
  ASSERT_FALSE(id_.empty());
  const std::vector<std::string> taken = ui::wrap(
      "Port 26989, the one you forwarded to this computer, is taken by another program: most likely another copy "
      "of ZOLTA! 2026 that is still hosting or waiting for a friend.",
      76);
  const auto shot = photo("online_forwarded_port_taken", [&](const Shot& s) { return text_at(s, 16, 60, taken[0], 0xFF6464); });
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_TRUE(text_at(*shot, 16, 60 + 10 * static_cast<int>(i), taken[i], 0xFF6464)) << taken[i];
  }
  const std::vector<std::string> instead = ui::wrap(
      "Close the other copy and host again. Or ask your friend to host instead. A friend on the same network can "
      "join with this code (on your clipboard):",
      76);
  EXPECT_TRUE(text_at(*shot, 16, 92, instead[0], 0xD6DAE4)) << instead[0];
  EXPECT_EQ(row_of(*shot, 16, "Send your friend this code. It's on your clipboard: paste it in a chat.", 0xD6DAE4), -1);
  leave(3);
}

// Two races on the network whose players have no names go by their computer's name:
// the list tells them apart (here two copies on one computer, by their ports).
TEST_F(ProgramOnlineScreen, LanRacesOfPlayersWithoutNamesAreToldApart) {
  NetLab lab;
  NEED_LAB(lab);
  std::vector<std::unique_ptr<ProgramFolder>> folders;
  std::vector<std::unique_ptr<ChildProcess>> hosts;
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    folders.push_back(std::make_unique<ProgramFolder>(kShowGame));
    const ProgramFolder& folder = *folders.back();
    hosts.push_back(std::make_unique<ChildProcess>(
        command(lab.router, {"--game", folder.game.string(), "--no-launcher", "--online-lan-host"}, false, &folder),
        (folder.dir / "host.txt").string()));
    const std::string line = hosts.back()->line_starting("Online race: same-network code ", kHangBound_ms);
    ASSERT_FALSE(line.empty()) << read_text(folder.dir / "host.txt");
    const std::string port = line.substr(line.rfind(':') + 1, line.rfind(')') - line.rfind(':') - 1);
    names.push_back(net::lan_text(net::computer_name()) + " (port " + port + ")");
  }
  ASSERT_NE(names[0], names[1]);
  start(lab.lan, {"--press", "1:down", "--press", "1.1:down", "--press", "1.2:down", "--press", "1.3:return"});
  ASSERT_FALSE(id_.empty());
  const auto listed = photo("online_lan_nameless", [&](const Shot& s) {
    return row_of(s, 16, "  " + names[0], 0xEEF0F4) > 0 || row_of(s, 16, "  " + names[1], 0xEEF0F4) > 0;
  });
  for (const std::string& name : names) {
    EXPECT_TRUE(row_of(*listed, 16, "> " + name, 0xFFC23C) > 0 || row_of(*listed, 16, "  " + name, 0xEEF0F4) > 0)
        << name;
  }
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

// Hosting on this network from the screen: the course still changes while waiting, the
// friend joins from the command line, and the screen hands over a ready race.
TEST_F(ProgramOnlineScreen, HostingALanRaceUntilTheFriendJoins) {
  NetLab lab;
  NEED_LAB(lab);
  start(lab.lan, {"--press", "1:down", "--press", "1.1:down", "--press", "1.2:return", "--press", "2.5:right"});
  ASSERT_FALSE(id_.empty());
  const std::string course = "Course: Course 2  (Left/Right to change)";
  const auto shot = photo("online_hosting_lan", [&](const Shot& s) { return row_of(s, 16, course, 0xEEF0F4) > 0; });
  // The name the friend's list shows: the player's, not the computer's.
  const std::vector<std::string> hosting = ui::wrap(
      "Hosting on this network as Ann. Your friend chooses Online race > Join a LAN race and picks you, or types "
      "this code (it's on your clipboard):",
      76);
  EXPECT_TRUE(text_at(*shot, 16, 60, hosting[0], 0xD6DAE4)) << hosting[0];
  const int y = row_of(*shot, 16, course, 0xEEF0F4);
  ASSERT_GT(y, 0);
  EXPECT_TRUE(text_at(*shot, 16, y + 12, "Driving: Original (for both of you)", 0xEEF0F4));
  EXPECT_TRUE(text_at(*shot, 16, y + 24, "Map: the original (for both of you)", 0xEEF0F4));
  EXPECT_TRUE(text_at(*shot, 16, 466, "L copy same-network code   Esc cancel", 0x7C8396));
  const std::string code = clipboard();  // the same-network code, copied for the player
  EXPECT_GE(code.size(), 8u) << code;
  EXPECT_GT(row_of(*shot, 16, code, 0xFFC23C, 3, true), 0) << code;

  // The friend stays on the line for a moment after the intros, as a race would.
  const std::string guest = lab.run_in(lab.router, [&] {
    Settings settings;
    settings.player_name = "Bo";
    ui::OnlineSession session;
    std::string error;
    const bool ok = ui::connect_online(settings, GameDir(folder_.game), folder_.dir / "maps", false, "lan", session,
                                       error, 20.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return ok ? "racing " + session.friend_name + " on course " + std::to_string(session.setup.course)
              : "error: " + error;
  });
  EXPECT_EQ(guest, "racing Ann on course 2");
  const RunResult host = finish();
  EXPECT_EQ(host.exit_code, 0) << host.out;
  EXPECT_NE(host.out.find("Online race: racing Bo"), std::string::npos) << host.out;
}

// A second start with a link (its scheme in capitals, as a desktop may pass it on): the
// running copy takes it and opens its code page with it.
TEST_F(ProgramOnlineScreen, ASecondCopyHandsItsInviteToTheRunningOne) {
  NetLab lab;  // the invite channel is private to the namespace
  NEED_LAB(lab);
  const std::string invite = "zolta2026://join/ZOLTA-AB23";
  start_program(lab.lan, {"--game", folder_.game.string(), "--launcher"});
  ASSERT_FALSE(id_.empty());
  // Once its first frame is up, the menu looks at its channel between frames: the second
  // launch waits 1.5 s for an answer, less than that frame can take on a busy machine.
  const auto menu = photo("online_forwarding_menu", [](const Shot& s) { return count(s, kLaunchMenuCredit) > 0; });
  ASSERT_GT(count(*menu, kLaunchMenuCredit), 0);
  RunOptions options;
  options.timeout_ms = 20'000;
  options.merge_err = true;
  const RunResult second = run_process(command(lab.lan, {"ZOLTA2026://join/ZOLTA-AB23"}, false), options);
  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_NE(second.out.find("Invite: handed to the game that's already running."), std::string::npos) << second.out;
  const auto shot = photo("online_forwarded", [&](const Shot& s) {
    return text_at(s, 16, 64, "Paste the code your friend sent:", 0xC5CAD6);
  });
  EXPECT_TRUE(text_at(*shot, 16, 64, "Paste the code your friend sent:", 0xC5CAD6));
  EXPECT_TRUE(text_at(*shot, 16, 81, invite, 0xEEF0F4));
  ASSERT_TRUE(type_keys({"alt+q"}, 100));
  const RunResult first = finish();
  EXPECT_EQ(first.exit_code, 0) << first.out;
}

// A copy started with a link while the running game takes links in another runtime
// folder can't hand it over: it opens the link itself and its log says which folder
// it looked in.
TEST_F(ProgramOnlineScreen, AHandOverThatFindsNoGameSaysWhereItLooked) {
  NetLab lab;
  NEED_LAB(lab);
  start_program(lab.lan, {"--game", folder_.game.string(), "--launcher"});
  ASSERT_FALSE(id_.empty());
  ProgramFolder other(kShowGame);  // a runtime folder of its own
  const fs::path log = other.dir / "second.txt";
  ChildProcess second(command(lab.lan, {"--game", other.game.string(), "zolta2026://join/ZOLTA-AB23"}, false, &other),
                      log.string());
  const std::string expected = "Invite links: no running game took the link in " + other.runtime.string() +
                               "; it opens in this game";
  EXPECT_TRUE(wait_for([&] { return read_text(log).find(expected) != std::string::npos; }, kHangBound_ms,
                       std::chrono::milliseconds(50)))
      << read_text(log);
  second.stop();
  ASSERT_TRUE(type_keys({"alt+q"}, 100));
  EXPECT_EQ(finish().exit_code, 0);
}

// Two copies that hand over their invites at the same moment: the running copy takes
// both, one after the other, and neither opens a window of its own.
TEST_F(ProgramOnlineScreen, TwoInvitesAtOnceBothReachTheRunningCopy) {
  NetLab lab;
  NEED_LAB(lab);
  start_program(lab.lan, {"--game", folder_.game.string(), "--launcher"});
  ASSERT_FALSE(id_.empty());
  const fs::path runtime = folder_.runtime;
  const std::string answers = lab.run_in(lab.lan, [&] {
    bool taken[2] = {false, false};
    std::thread first([&] { taken[0] = net::InstanceChannel::forward(runtime, "zolta2026://join/ZOLTA-AB23", 30'000); });
    std::thread second([&] { taken[1] = net::InstanceChannel::forward(runtime, "zolta2026://join/ZOLTA-CD45", 30'000); });
    first.join();
    second.join();
    return std::string(taken[0] ? "taken" : "refused") + " " + (taken[1] ? "taken" : "refused");
  });
  EXPECT_EQ(answers, "taken taken");
  ASSERT_TRUE(type_keys({"alt+q"}, 100));
  EXPECT_EQ(finish().exit_code, 0);
}

// A running copy that can't use the link (it has no game folder) leaves it to the new one.
TEST_F(ProgramOnlineScreen, ACopyThatCantUseTheInviteLeavesItToTheNewOne) {
  NetLab lab;
  NEED_LAB(lab);
  start_program(lab.lan, {"--game", (folder_.dir / "nothing").string(), "--launcher"});
  ASSERT_FALSE(id_.empty());
  // It opens its own screen, and is stopped there once it has said what it did.
  const fs::path log = folder_.dir / "second.txt";
  ChildProcess second(command(lab.lan, {"--game", folder_.game.string(), "zolta2026://join/ZOLTA-AB23"}, false),
                      log.string());
  const std::string taken = "Invite: room ZOLTA-****";  // the code stays out of the log
  EXPECT_TRUE(wait_for([&] { return read_text(log).find(taken) != std::string::npos || !second.running(); },
                       kHangBound_ms, std::chrono::milliseconds(50)));
  second.stop();
  EXPECT_EQ(read_text(log).find("handed to the game"), std::string::npos) << read_text(log);
  EXPECT_NE(read_text(log).find(taken), std::string::npos) << read_text(log);
  ASSERT_TRUE(type_keys({"alt+q"}, 100));
  EXPECT_EQ(finish().exit_code, 0);
}

// A copy started for an invite with no game folder: the menu says the invite waits, and the
// folder picked there (a stand-in zenity answers) takes it straight to the join.
TEST_F(ProgramOnlineScreen, AnInviteWaitsOnTheMenuForTheGameFolder) {
  NetLab lab;
  NEED_LAB(lab);
  const fs::path bin = folder_.dir / "bin";
  fs::create_directories(bin);
  write_text(bin / "zenity", "#!/bin/sh\necho '" + folder_.game.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const fs::path empty = folder_.dir / "empty";
  fs::create_directories(empty);
  const std::string invite = "zolta2026://join/ZOLTA-AB23";
  const std::vector<std::string> argv =
      with_env(command(lab.lan, {"--game", empty.string(), invite}, true),
               {"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  runner_ = std::thread([this, argv] {
    RunOptions options;
    options.timeout_ms = kHangBound_ms;
    options.merge_err = true;
    result_ = run_process(argv, options);
  });
  id_ = find_window("ZOLTA! 2026", kHangBound_ms);
  ASSERT_FALSE(id_.empty());
  const std::string waits = "Your friend's invite waits: choose the game folder to join the race.";
  const auto menu = photo("invite_waits", [&](const Shot& s) { return text_row(s, 2, 16, waits, 0xFF6464) > 0; });
  EXPECT_GT(text_row(*menu, 2, 16, waits, 0xFF6464), 0);
  ASSERT_TRUE(type_keys({"Return"}, 100));  // the game folder row is selected: the dialog answers
  const auto join = photo("invite_joined", [&](const Shot& s) {
    return text_at(s, 16, 64, "Paste the code your friend sent:", 0xC5CAD6);
  });
  EXPECT_TRUE(text_at(*join, 16, 64, "Paste the code your friend sent:", 0xC5CAD6));
  EXPECT_TRUE(text_at(*join, 16, 81, invite, 0xEEF0F4));
  ASSERT_TRUE(type_keys({"alt+q"}, 100));
  const RunResult run = finish();
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// The processes of this system whose command line holds `text`.
std::vector<pid_t> processes_with(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = read_text(entry.path() / "cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(text) != std::string::npos && line.find("zolta2026 ") != std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// In a race the player is asked; Join now starts a new copy, and the race ends. The
// race's game folder is one that no search finds (a folder given by --game alone): the
// new copy gets it, with this run's server and name, and joins the friend's room.
TEST_F(ProgramOnlineScreen, JoinNowLeavesTheRaceForACopyThatJoins) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions server_options;
  server_options.prefix = {find_program("ip"), "netns", "exec", lab.lan};
  server_options.address = NetLab::kLanHost;
  net::RoomsServer server(server_options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;
  // The friend hosts a room on the server from a computer of its own; its invite is
  // what reaches the race.
  ProgramFolder friend_folder(kShowGame);
  ChildProcess host(command(lab.router, {"--game", friend_folder.game.string(), "--no-launcher", "--player-name", "Bo",
                                      "--online-host", "--online-server", server.url()},
                            false, &friend_folder),
                    (friend_folder.dir / "host.txt").string());
  const std::string line = host.line_starting("Online race: invite ", kHangBound_ms);
  ASSERT_FALSE(line.empty()) << read_text(friend_folder.dir / "host.txt");
  const std::string web_link = line.substr(20, line.find(' ', 20) - 20);
  const std::string invite = "zolta2026://join/" + web_link.substr(web_link.rfind('/') + 1);

  const fs::path hidden = folder_.dir / "my dos games" / "zolta";
  fs::create_directories(hidden.parent_path());
  fs::rename(folder_.game, hidden);
  start_program(lab.lan, {"--game", hidden.string(), "--no-launcher", "--online-server", server.url(),
                          "--player-name", "Ann", "--quit-after", "600"});
  ASSERT_FALSE(id_.empty());
  // Handed over as a second launch does, given time: a busy machine may run the race's
  // passes slower than a second launch waits.
  const std::string handed = lab.run_in(lab.lan, [&] {
    return std::string(net::InstanceChannel::forward(folder_.runtime, invite, 30'000) ? "taken" : "refused");
  });
  ASSERT_EQ(handed, "taken");
  // The race asks in its own window; Return chooses Join now, selected at first.
  const fs::path race_log = folder_.dir / "err.txt";
  ASSERT_TRUE(wait_for([&] { return read_text(race_log).find("asking whether to leave") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)));
  ASSERT_TRUE(type_keys({"Return"}, 100));
  const RunResult first = finish();
  EXPECT_FALSE(first.timed_out);
  EXPECT_EQ(first.exit_code, 0) << first.out;
  // The new copy writes where the race wrote: it found the game and joined Bo's room,
  // and Bo races Ann.
  const fs::path log = folder_.dir / "err.txt";
  const bool joined = wait_for([&] { return read_text(log).find("Online race: racing Bo") != std::string::npos; },
                               kHangBound_ms, std::chrono::milliseconds(100));
  EXPECT_TRUE(joined) << read_text(log);
  const fs::path host_log = friend_folder.dir / "host.txt";
  const bool raced = wait_for([&] { return read_text(host_log).find("Online race: racing Ann") != std::string::npos; },
                              kHangBound_ms, std::chrono::milliseconds(100));
  EXPECT_TRUE(raced) << read_text(host_log);
  const std::vector<pid_t> copies = processes_with(invite);
  ASSERT_EQ(copies.size(), 1u) << first.out;
  kill(copies[0], SIGKILL);
  waitpid(copies[0], nullptr, 0);
}

// How many times `part` stands in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Whether the invite question is drawn in the 1280 x 960 race window (its 640 x 480
// overlay canvas at scale 2), with the footer that says whether the race waits.
bool question_shown(const Shot& shot, bool paused) {
  int y = (480 - 132) / 2 + 36;
  for (const std::string& line : ui::wrap(ui::kInviteQuestion, 47)) {
    if (!text_at(shot, 132, y, line, 0xEEF0F4)) return false;
    y += 11;
  }
  return text_at(shot, 132, (480 - 132) / 2 + 104, paused ? ui::kPausedFooter : ui::kRunningFooter, 0xD6DAE4);
}

// A line sent on the running copy's invite channel as it stands, and whether the copy
// answered it "OK".
bool raw_request(const fs::path& runtime, const std::string& line) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = net::instance_channel_path(runtime).string();
  std::memcpy(address.sun_path, path.data(), path.size());
  bool ok = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
    timeval limit{static_cast<time_t>(kHangBound_ms / 1000), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char reply[8] = {};
    ok = recv(fd, reply, sizeof reply, 0) >= 2 && std::string(reply, 2) == "OK";
  }
  close(fd);
  return ok;
}

// A second launch with a link while a race runs. Only a real invite is handed over, and
// the race asks about it in its own window, brought back first when it was minimised;
// Esc, a click on Keep playing and the pad's Right and A race on; one SIGTERM while it
// asks ends the program.
TEST_F(ProgramOnlineScreen, ARaceAsksAboutAnInviteInItsOwnWindow) {
  const WindowManager manager(folder_.dir / "wm");
  ASSERT_TRUE(manager.ready()) << "openbox did not start";
  const fs::path log = folder_.dir / "err.txt";
  ChildProcess race(with_test_pad(command("", {"--game", folder_.game.string(), "--no-launcher"}, true)),
                    log.string());
  id_ = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id_.empty()) << read_text(log);
  const auto asked = [&] { return occurrences(read_text(log), "asking whether to leave this race"); };
  // The first one given time: the race may take a while to start on a busy machine.
  ASSERT_TRUE(net::InstanceChannel::forward(folder_.runtime, "zolta2026://join/ZOLTA-AB23", kHangBound_ms));
  auto shot = photo("invite_question", [](const Shot& s) { return question_shown(s, true); });
  ASSERT_TRUE(question_shown(*shot, true)) << read_text(log);
  EXPECT_NE(read_text(log).find("Invite: room ZOLTA-****; asking whether"), std::string::npos) << read_text(log);
  ASSERT_TRUE(type_keys({"Escape"}, 50));
  ASSERT_TRUE(wait_for([&] { return read_text(log).find("Invite: kept playing") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)));

  // Not invites: a second launch keeps its link (and opens a window of its own), a bare
  // scheme on the channel is refused, and the race asks nothing.
  RunOptions options;
  options.timeout_ms = kHangBound_ms;
  options.merge_err = true;
  {
    const fs::path second_log = folder_.dir / "second.txt";
    ChildProcess second(command("", {"--game", folder_.game.string(), "zolta2026://join/nonsense"}, false),
                        second_log.string());
    EXPECT_TRUE(wait_for([&] { return read_text(second_log).find("Invite: no invite in it") != std::string::npos; },
                         kHangBound_ms, std::chrono::milliseconds(50)))
        << read_text(second_log);
    second.stop();
    EXPECT_EQ(read_text(second_log).find("handed to the game"), std::string::npos) << read_text(second_log);
  }
  EXPECT_FALSE(raw_request(folder_.runtime, "ZOLTA2026 INVITE zolta2026://\n"));
  EXPECT_EQ(asked(), 1u) << read_text(log);

  // Minimised, the race comes back with the question; a click on Keep playing answers.
  run_command({"xdotool", "windowminimize", "--sync", id_}, nullptr, 10'000);
  ASSERT_TRUE(wait_for([&] { return !window_viewable(id_); }, kHangBound_ms, std::chrono::milliseconds(50)));
  const RunResult second = run_process(command("", {"zolta2026://direct/not-a-code zolta-cd45"}, false), options);
  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_NE(second.out.find("Invite: handed to the game that's already running."), std::string::npos) << second.out;
  ASSERT_TRUE(wait_for([&] { return window_viewable(id_); }, kHangBound_ms, std::chrono::milliseconds(50)));
  shot = photo("invite_question_restored", [](const Shot& s) { return question_shown(s, true); });
  ASSERT_TRUE(question_shown(*shot, true));
  EXPECT_EQ(asked(), 2u) << read_text(log);
  // Keep playing's middle: canvas (400, 257) at scale 2.
  run_command({"xdotool", "mousemove", "--window", id_, "800", "514", "click", "1"}, nullptr, 10'000);
  ASSERT_TRUE(wait_for([&] { return occurrences(read_text(log), "Invite: kept playing") == 2; }, kHangBound_ms,
                       std::chrono::milliseconds(50)))
      << read_text(log);

  // The pad: Right selects Keep playing, A chooses it.
  ASSERT_TRUE(net::InstanceChannel::forward(folder_.runtime, "zolta2026://join/ZOLTA-AB23", kHangBound_ms));
  ASSERT_TRUE(wait_for([&] { return asked() == 3; }, kHangBound_ms, std::chrono::milliseconds(50)));
  for (const std::string button : {"right", "a"}) {
    ASSERT_TRUE(race.write_line(button));
    ASSERT_EQ(race.line_starting("Test pad: ", kHangBound_ms), "Test pad: " + button);
  }
  ASSERT_TRUE(wait_for([&] { return occurrences(read_text(log), "Invite: kept playing") == 3; }, kHangBound_ms,
                       std::chrono::milliseconds(50)))
      << read_text(log);

  // One SIGTERM while it asks ends the program, at once and without an error.
  ASSERT_TRUE(net::InstanceChannel::forward(folder_.runtime, "zolta2026://join/ZOLTA-AB23", kHangBound_ms));
  ASSERT_TRUE(wait_for([&] { return asked() == 4; }, kHangBound_ms, std::chrono::milliseconds(50)));
  const auto signalled = std::chrono::steady_clock::now();
  kill(race.pid(), SIGTERM);
  EXPECT_TRUE(wait_for([&] { return !race.running(); }, kHangBound_ms, std::chrono::milliseconds(10)));
  const auto took_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
  EXPECT_EQ(race.exit_code(), 0) << read_text(log);
  EXPECT_EQ(read_text(log).find("Invite: leaving"), std::string::npos) << read_text(log);
  std::fprintf(stderr, "ended %lld ms after SIGTERM\n", static_cast<long long>(took_ms));
}

// The Unix sockets that process `pid` listens on, as addresses to connect to (an abstract
// name's leading '@' as the zero byte it stands for).
std::vector<std::string> listening_unix_sockets(pid_t pid) {
  std::vector<std::string> inodes;
  std::error_code gone;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
    std::error_code error;
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.starts_with("socket:[")) inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> found;
  std::istringstream table(read_text("/proc/net/unix"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, path;
    fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path;
    if (flags != "00010000" || path.empty() || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) {
      continue;
    }
    if (path[0] == '@') path[0] = '\0';
    found.push_back(path);
  }
  return found;
}

// The player's channel is out of other users' reach: while another user connects in a
// loop to every socket the running copy listens on, each of the player's own second
// launches hands its invite over. The running copy is a race that already asks about an
// invite: a later one only takes the question's place, so that each launch finds it
// looking at its channel (a second launch waits 1.5 s for its answer, and the first frame
// of a screen can take longer than that on a busy machine).
TEST_F(ProgramOnlineScreen, AnotherUserCantFloodTheInviteChannel) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  start_program(kThisNetwork, {"--game", folder_.game.string(), "--no-launcher"});
  ASSERT_FALSE(id_.empty());
  const std::vector<pid_t> running = processes_with(folder_.game.string());
  ASSERT_EQ(running.size(), 1u);
  ASSERT_TRUE(net::InstanceChannel::forward(folder_.runtime, "zolta2026://join/ZOLTA-AB23", kHangBound_ms));
  const auto asking = photo("invite_flooded", [](const Shot& s) { return question_shown(s, true); });
  ASSERT_TRUE(question_shown(*asking, true));
  const std::vector<std::string> sockets = listening_unix_sockets(running[0]);
  ASSERT_FALSE(sockets.empty());
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t flooder = fork();
  if (flooder == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(90);
    close(done[1]);
    fcntl(done[0], F_SETFL, O_NONBLOCK);
    int reached = 0;
    char mark = 0;
    while (read(done[0], &mark, 1) != 0) {  // until the test closes its end
      for (const std::string& name : sockets) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) reached = 1;
        close(fd);
      }
    }
    _exit(reached);
  }
  close(done[0]);
  int handed = 0;
  std::string refused;
  for (int i = 0; i < 5; ++i) {
    // Handed over, or refused: then it opens a window of its own (stopped here).
    const fs::path second_log = folder_.dir / ("second" + std::to_string(i) + ".txt");
    ChildProcess second(command(kThisNetwork, {"zolta2026://join/ZOLTA-AB23"}, false), second_log.string());
    wait_for([&] {
      const std::string text = read_text(second_log);
      return text.find("handed to the game") != std::string::npos || text.find("Renderer: ") != std::string::npos ||
             !second.running();
    }, kHangBound_ms, std::chrono::milliseconds(20));
    second.stop();
    const std::string text = read_text(second_log);
    if (text.find("Invite: handed to the game that's already running.") != std::string::npos) ++handed;
    else refused += text.substr(0, 2000) + "\n---\n";
  }
  close(done[1]);
  int status = 0;
  waitpid(flooder, &status, 0);
  EXPECT_EQ(handed, 5) << refused;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user reached the channel";
  kill(running[0], SIGTERM);  // ends the race at once, while it asks
  const RunResult run = finish();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(occurrences(run.out, "asking whether to leave this race"), 6u) << run.out;
  EXPECT_EQ(run.out.find("Invite links: another game takes them"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("opens a window of its own"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace zolta::testing
