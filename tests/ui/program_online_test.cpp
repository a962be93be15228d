// zolta2026 setting up online races from the command line, two copies at a time, each
// pair in network namespaces of its own (the link's ports are fixed): through the
// rooms-server stand-in, and on one network joined by veth. On the two-player menu
// simulator both copies are taken through the menus into the race.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/net_lab.h"
#include "net/link_status.h"
#include "game/city_map.h"
#include "net/address.h"
#include "net/direct_code.h"
#include "platform/canvas.h"
#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"
#include "ui/race_notice.h"

// The stand-in lives beside the network tests.
#undef ZOLTA_SOURCE_DIR
#define ZOLTA_SOURCE_DIR ZOLTA_NET_TEST_DIR
#include "../net/cutting_relay.h"
#include "../net/rooms_stand_in.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::NetLab;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
const fs::path kTwoPlayerGame = fs::path(ZOLTA_FIXTURE_DIR) / "TWO_PLAYER_GAME.EXE";

// One copy of the program running in a namespace, without a window; its log in a file.
class Copy {
 public:
  Copy(NetLab& lab, const std::string& ns, const std::string& name, const std::vector<std::string>& args,
       const fs::path& game = kShowGame, const std::function<void(const ProgramFolder&)>& prepare = {})
      : folder_(game) {
    if (prepare) prepare(folder_);
    const std::vector<std::string> argv = headless_program(folder_, name, args);
    log_ = folder_.dir / "log.txt";
    process_ = &lab.spawn(ns, argv, log_.string());
  }
  // The next line on standard output that starts with `prefix`, or empty.
  std::string line_starting(const std::string& prefix, int timeout_ms) {
    return process_->line_starting(prefix, timeout_ms);
  }
  std::string log() const { return read_text(log_); }
  pid_t pid() const { return process_->pid(); }
  // The log once the program has ended (or after `timeout_ms`).
  std::string log_at_end(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms && process_->running(); waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(process_->running()) << "still running";
    return read_text(log_);
  }

 private:
  ProgramFolder folder_;
  fs::path log_;
  ChildProcess* process_ = nullptr;
};

// Both copies quit at this second of the race (the simulator's menus take about 6 s).
const std::vector<std::string> kRace = {"--pc", "286", "--fps", "original", "--quit-after", "8"};

std::vector<std::string> with_race(std::vector<std::string> args, const std::vector<std::string>& race = kRace) {
  args.insert(args.end(), race.begin(), race.end());
  return args;
}

// The set-up found the friend, and the race began with the host's choices.
void expect_raced(const std::string& log, const std::string& friend_name, const std::string& began) {
  EXPECT_NE(log.find("Online race: Connected ("), std::string::npos) << log;
  EXPECT_NE(log.find("Online race: racing " + friend_name), std::string::npos) << log;
  EXPECT_NE(log.find("Online race: " + began), std::string::npos) << log;
  EXPECT_EQ(log.find("not in this build yet"), std::string::npos) << log;
}

// Whether a line of the log starts with `prefix` and holds `part`.
bool has_line(const std::string& log, const std::string& prefix, const std::string& part) {
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// The menu driver took the game from its title into the race (its lines carry the
// emulated time), and never gave up. The only warning allowed is the friend leaving at
// the end: both copies quit at the same race second, but on a busy machine one of them
// gets there first.
void expect_menus_driven(const std::string& log) {
  EXPECT_TRUE(has_line(log, "INFO: Online race: ", "s linked; this game starts in the ")) << log;
  EXPECT_TRUE(has_line(log, "INFO: Online race: ", "s -> racing")) << log;
  EXPECT_FALSE(has_line(log, "INFO: Online race: ", "-> failed")) << log;
  const std::string leaving = "WARN: Online race: the link ended: Your friend left the race.";
  for (size_t at = log.find("WARN: Online race: "); at != std::string::npos;
       at = log.find("WARN: Online race: ", at + 1)) {
    EXPECT_EQ(log.compare(at, leaving.size(), leaving), 0) << log;
  }
}

TEST(ProgramOnline, HostAndJoinThroughTheRoomsServer) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions options;
  options.prefix = {find_program("ip"), "netns", "exec", lab.lan};
  net::RoomsServer server(options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;

  // The host's map and driving reach the guest with the session.
  game::CityMap bayside;
  for (int t = 0; t < 25; ++t) bayside.layout[t] = static_cast<uint8_t>((7 * t + 3) % 12);
  const auto with_map = [&](const ProgramFolder& folder) {
    write_text(folder.preferences() / "maps" / "Bayside.zmap", bayside.serialize());
  };
  Copy host(lab, lab.lan, "Ann",
            with_race({"--online-host", "--online-server", server.url(), "--map", "Bayside", "--driving", "improved"}),
            kTwoPlayerGame, with_map);
  // The invite goes to standard output only: codes stay out of the log.
  const std::string line = host.line_starting("Online race: invite ", kHangBound_ms);
  ASSERT_FALSE(line.empty());
  const std::string invite = line.substr(20, line.find(' ', 20) - 20);
  EXPECT_NE(invite.find("/join/ZOLTA-"), std::string::npos) << line;
  Copy guest(lab, lab.lan, "Bo", with_race({"--online-join", invite, "--online-server", server.url()}),
             kTwoPlayerGame);

  const std::string guest_log = guest.log_at_end(kHangBound_ms);
  const std::string host_log = host.log_at_end(kHangBound_ms);
  expect_raced(host_log, "Bo", "hosting, course 1, improved driving");
  expect_raced(guest_log, "Ann", "joined, course 1, improved driving");
  for (const std::string* log : {&host_log, &guest_log}) {
    EXPECT_NE(log->find("Map: Bayside (the host's, for both players)"), std::string::npos) << *log;
    expect_menus_driven(*log);
  }
  const std::string code = invite.substr(invite.rfind('/') + 1);
  EXPECT_EQ(host_log.find(code), std::string::npos) << host_log;
}

TEST(ProgramOnline, LanHostAndLanJoinAcrossTwoNamespaces) {
  NetLab lab;
  NEED_LAB(lab);
  // Off freeways on the host are off for both; the show game has no menus to drive.
  // The guest leaves first: the host says that the link ended, and why.
  const std::vector<std::string> brief = {"--quit-after", "1"};
  Copy host(lab, lab.lan, "Ann", with_race({"--online-lan-host", "--freeways", "off"}, {"--quit-after", "4"}));
  const std::string line = host.line_starting("Online race: same-network code ", kHangBound_ms);
  ASSERT_FALSE(line.empty());
  Copy guest(lab, lab.router, "Bo", with_race({"--online-join", "lan"}, brief));
  const std::string guest_log = guest.log_at_end(kHangBound_ms);
  const std::string host_log = host.log_at_end(kHangBound_ms);
  expect_raced(host_log, "Bo", "hosting, course 1, original driving");
  expect_raced(guest_log, "Ann", "joined, course 1, original driving");
  for (const std::string* log : {&host_log, &guest_log}) {
    EXPECT_NE(log->find("Map: the original (the host's choice)"), std::string::npos) << *log;
    EXPECT_NE(log->find("Freeways: off (one connected city)"), std::string::npos) << *log;
  }
  EXPECT_NE(guest_log.find("Online race: Ann's race on this network (10.77.0.2:"), std::string::npos) << guest_log;
  EXPECT_TRUE(has_line(host_log, "WARN: Online race: the link ended: ", "")) << host_log;
}


// The guest joins through a relay that cuts its connection two dozen times while the
// menu driver takes both games into the race: each time the guest reconnects and the
// session resumes, and neither game notices.
TEST(ProgramOnline, DozensOfCutConnectionsInARace) {
  NetLab lab;
  NEED_LAB(lab);
  Copy host(lab, lab.lan, "Ann", with_race({"--online-lan-host"}), kTwoPlayerGame);
  const std::string line = host.line_starting("Online race: same-network code ", kHangBound_ms);
  const auto lan_code = net::DirectCode::decode(line.substr(31, line.find(' ', 31) - 31));
  ASSERT_TRUE(lan_code) << line;
  net::testing::CuttingRelay relay(lab.lan, lan_code->ipv4, lan_code->port, 24, 120);
  ASSERT_TRUE(wait_for([&] { return relay.port() != 0; }, 2000));
  const net::DirectCode code{lan_code->ipv4, relay.port(), lan_code->secret};
  Copy guest(lab, lab.router, "Bo", with_race({"--online-join", code.encode()}), kTwoPlayerGame);
  const std::string guest_log = guest.log_at_end(kHangBound_ms);
  const std::string host_log = host.log_at_end(kHangBound_ms);
  EXPECT_EQ(relay.cut(), 24);
  expect_raced(host_log, "Bo", "hosting, course 1, original driving");
  expect_raced(guest_log, "Ann", "joined, course 1, original driving");
  for (const std::string* log : {&host_log, &guest_log}) {
    EXPECT_TRUE(has_line(*log, "INFO: Online race: ", "s -> racing")) << *log;
    EXPECT_FALSE(has_line(*log, "INFO: Online race: ", "-> failed")) << *log;
    // The copy that finishes its race last sees the other one leave (the host then
    // stops hosting); nothing else ends a link.
    const std::string warning = "WARN: Online race: ";
    const std::string left = warning + "the link ended: Your friend left the race.";
    for (size_t at = log->find(warning); at != std::string::npos; at = log->find(warning, at + 1)) {
      const std::string ending = log->substr(at, log->find('\n', at) - at);
      EXPECT_EQ(ending, log == &host_log ? left + " " + net::kStoppedHosting : left);
    }
  }
}

// The seconds in the first line of the log that starts with `prefix` and holds `part`
// followed by a number; -1 when there is none.
double seconds_after(const std::string& log, const std::string& prefix, const std::string& part) {
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const size_t found = line.find(part);
    if (found != std::string::npos) return std::atof(line.c_str() + found + part.size());
  }
  return -1;
}

// The host stops for 20 s (a laptop that sleeps, a debugger): the friend's copy finds
// the link silent and redials, and both come back into the same race. Each log tells
// when the link dropped and after how long it came back, and the redials the stopped
// host never answered are the friend's, not strangers'.
TEST(ProgramOnline, AHostStoppedFor20SecondsAndTheLinksStory) {
  NetLab lab;
  NEED_LAB(lab);
  const std::vector<std::string> long_race = {"--quit-after", "600"};
  Copy host(lab, lab.lan, "Ann", with_race({"--online-lan-host"}, long_race));
  ASSERT_FALSE(host.line_starting("Online race: same-network code ", kHangBound_ms).empty());
  Copy guest(lab, lab.router, "Bo", with_race({"--online-join", "lan"}, long_race));
  ASSERT_TRUE(wait_for([&] { return host.log().find("Online race: hosting, course") != std::string::npos &&
                                    guest.log().find("Online race: joined, course") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log() << guest.log();
  kill(host.pid(), SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(20));  // the pause is what is tested
  kill(host.pid(), SIGCONT);
  const std::string back = "the link came back after ";
  ASSERT_TRUE(wait_for([&] { return has_line(host.log(), "INFO: Online race: ", back) &&
                                    has_line(guest.log(), "INFO: Online race: ", back); },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log() << guest.log();
  // The host counts strangers within a second of their connections' end; give it three.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string host_log = host.log();
  const std::string guest_log = guest.log();
  EXPECT_TRUE(has_line(guest_log, "INFO: Online race: ", "the link dropped; reconnecting")) << guest_log;
  EXPECT_TRUE(has_line(host_log, "INFO: Online race: ", "the link dropped; waiting for Bo to come back")) << host_log;
  // The friend found the silence after 7 s and was back soon after the host woke.
  const double guest_down_s = seconds_after(guest_log, "INFO: Online race: ", back);
  const double host_down_s = seconds_after(host_log, "INFO: Online race: ", back);
  std::fprintf(stderr, "the link came back after %.1f s for the friend, %.1f s for the host\n", guest_down_s,
               host_down_s);
  EXPECT_GT(guest_down_s, 8.0) << guest_log;
  EXPECT_LT(guest_down_s, 20.0) << guest_log;
  EXPECT_GE(host_down_s, 0.0) << host_log;
  EXPECT_FALSE(has_line(host_log, "INFO: Online race: ", "connections from strangers")) << host_log;
  for (const std::string* log : {&host_log, &guest_log}) {
    EXPECT_EQ(log->find("WARN: Online race: the link ended"), std::string::npos) << *log;
  }
}

// The friend's game is killed in the race and started again with the same code: the
// new copy is told at once that the host must host again (a race can't take a new
// copy), and the host ends its wait for the old one, stops listening and says so,
// without counting its friend as a stranger. A copy that comes after that finds
// nothing listening and is told the same, not to check its code.
TEST(ProgramOnline, AFriendsGameThatDiedAndStartedAgain) {
  NetLab lab;
  NEED_LAB(lab);
  const std::vector<std::string> long_race = {"--quit-after", "600"};
  Copy host(lab, lab.lan, "Ann", with_race({"--online-lan-host"}, long_race));
  const std::string line = host.line_starting("Online race: same-network code ", kHangBound_ms);
  ASSERT_FALSE(line.empty());
  const std::string code = line.substr(31, line.find(' ', 31) - 31);
  auto guest = std::make_unique<Copy>(lab, lab.router, "Bo", with_race({"--online-join", code}, long_race));
  ASSERT_TRUE(wait_for([&] { return host.log().find("Online race: hosting, course") != std::string::npos &&
                                    guest->log().find("Online race: joined, course") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log() << guest->log();
  kill(guest->pid(), SIGKILL);
  ASSERT_TRUE(wait_for([&] { return has_line(host.log(), "INFO: Online race: ", "waiting for Bo to come back"); },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log();

  Copy again(lab, lab.router, "Bo", with_race({"--online-join", code}, long_race));
  const std::string again_log = again.log_at_end(kHangBound_ms);
  EXPECT_NE(again_log.find("Your friend's game isn't taking players any more. Ask them to host again."),
            std::string::npos)
      << again_log;
  ASSERT_TRUE(wait_for([&] { return has_line(host.log(), "WARN: Online race: the link ended: ", ""); },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log();
  Copy late(lab, lab.router, "Bo", with_race({"--online-join", code}, long_race));
  const std::string late_log = late.log_at_end(kHangBound_ms);
  EXPECT_NE(late_log.find("Your friend's game refused the connection at "), std::string::npos) << late_log;
  EXPECT_NE(late_log.find(net::kHostAgain), std::string::npos) << late_log;
  // The host counts strangers within a second of their connections' end; give it three.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string host_log = host.log();
  EXPECT_TRUE(has_line(host_log, "WARN: Online race: the link ended: ",
                       "Your friend's game started again. Your game stopped hosting."))
      << host_log;
  EXPECT_FALSE(has_line(host_log, "INFO: Online race: ", "connections from strangers")) << host_log;
  for (const std::string* log : {&again_log, &late_log}) {
    EXPECT_EQ(log->find("already has a player"), std::string::npos) << *log;
    EXPECT_EQ(log->find("Check the code"), std::string::npos) << *log;
    EXPECT_EQ(log->find("Check it with your friend"), std::string::npos) << *log;
    EXPECT_EQ(log->find("didn't say who's racing"), std::string::npos) << *log;
  }
}

// A computer with a public internet address of its own (no router in front of it)
// hosts with it as it is: its friend behind a router joins with the direct code.
TEST(ProgramOnline, AComputerWithAPublicAddressOfItsOwnHosts) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string ip = find_program("ip");
  const std::string own = "192.0.3.9";  // public-looking, on the lab's own interface
  ASSERT_EQ(lab.exec(lab.wan, {ip, "addr", "add", own + "/32", "dev", lab.wan_if}), 0);
  ASSERT_EQ(lab.exec(lab.wan, {ip, "route", "add", "default", "via", NetLab::kRouterWan, "src", own}), 0);
  ASSERT_EQ(lab.exec(lab.router, {ip, "route", "add", own + "/32", "via", NetLab::kWanHost}), 0);
  Copy host(lab, lab.wan, "Ann", with_race({"--online-host"}, {"--quit-after", "4"}));
  const std::string line = host.line_starting("Online race: invite ", kHangBound_ms);
  ASSERT_FALSE(line.empty()) << host.log();
  const std::string code = line.substr(20, line.find(' ', 20) - 20);
  const auto direct = net::DirectCode::decode(code);
  ASSERT_TRUE(direct) << line;
  EXPECT_EQ(net::format_ipv4(direct->ipv4), own);
  Copy guest(lab, lab.lan, "Bo", with_race({"--online-join", code}, {"--quit-after", "1"}));
  const std::string guest_log = guest.log_at_end(kHangBound_ms);
  const std::string host_log = host.log_at_end(kHangBound_ms);
  expect_raced(host_log, "Bo", "hosting, course 1, original driving");
  expect_raced(guest_log, "Ann", "joined, course 1, original driving");
  EXPECT_EQ(host_log.find("Your router didn't open a port"), std::string::npos) << host_log;
}

// A guest whose code doesn't match the host's game is told so once: the host's reason
// says to check the code, and nothing repeats it.
TEST(ProgramOnline, AWrongCodeIsToldOnce) {
  NetLab lab;
  NEED_LAB(lab);
  Copy host(lab, lab.lan, "Ann", with_race({"--online-lan-host"}, {"--quit-after", "600"}));
  const std::string line = host.line_starting("Online race: same-network code ", kHangBound_ms);
  const auto right = net::DirectCode::decode(line.substr(31, line.find(' ', 31) - 31));
  ASSERT_TRUE(right) << line;
  const net::DirectCode wrong{right->ipv4, right->port, right->secret ^ 1};
  Copy guest(lab, lab.router, "Bo", with_race({"--online-join", wrong.encode()}));
  const std::string log = guest.log_at_end(kHangBound_ms);
  const std::string reason =
      "That code doesn't match your friend's game. Check it with your friend: they get a new code each time they "
      "host.";
  EXPECT_NE(log.find("ERROR: Online race: " + reason + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Check the code with your friend"), std::string::npos) << log;
}

// The same through a room: the friends race through the rooms server (the guest can't
// reach the host's network), the guest's game is killed, and once the server gives up
// on it the host leaves the room and says so. The copy started again is told the room
// is gone and that the host must host again, not to check its code.
TEST(ProgramOnline, AFriendsGameThatDiedAndStartedAgainThroughARoom) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions options;
  options.prefix = {find_program("ip"), "netns", "exec", lab.router};
  options.address = "0.0.0.0";
  options.grace_s = 2;
  net::RoomsServer server(options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;
  // Both reach the server at the router's LAN address; the guest reaches nothing else there.
  ASSERT_EQ(lab.exec(lab.wan, {find_program("ip"), "route", "add", std::string(NetLab::kRouterLan) + "/32", "via",
                               NetLab::kRouterWan}),
            0);
  const std::vector<std::string> long_race = {"--quit-after", "600"};
  const std::string url = server.url(NetLab::kRouterLan);
  Copy host(lab, lab.lan, "Ann", with_race({"--online-host", "--online-server", url}, long_race));
  const std::string line = host.line_starting("Online race: invite ", kHangBound_ms);
  ASSERT_FALSE(line.empty());
  const std::string invite = line.substr(20, line.find(' ', 20) - 20);
  const std::vector<std::string> join = {"--online-join", invite, "--online-server", url};
  auto guest = std::make_unique<Copy>(lab, lab.wan, "Bo", with_race(join, long_race));
  ASSERT_TRUE(wait_for([&] { return host.log().find("Online race: hosting, course") != std::string::npos &&
                                    guest->log().find("Online race: joined, course") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log() << guest->log();
  EXPECT_NE(guest->log().find("Online race: Connected (via server"), std::string::npos) << guest->log();
  kill(guest->pid(), SIGKILL);
  ASSERT_TRUE(wait_for([&] { return has_line(host.log(), "WARN: Online race: the link ended: ", ""); },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << host.log();
  EXPECT_TRUE(has_line(host.log(), "WARN: Online race: the link ended: ",
                       "Your friend's connection was lost. Your game stopped hosting."))
      << host.log();

  Copy again(lab, lab.wan, "Bo", with_race(join, long_race));
  const std::string again_log = again.log_at_end(kHangBound_ms);
  EXPECT_NE(again_log.find("There is no room with that code. " + std::string(net::kHostAgain)), std::string::npos)
      << again_log;
  EXPECT_EQ(again_log.find("Check the code"), std::string::npos) << again_log;
  EXPECT_EQ(again_log.find("didn't say who's racing"), std::string::npos) << again_log;
}

// Whether the shot shows the race's notice with these lines over the picture, as the
// race overlay draws it at the shot's size.
bool shows_notice(const Shot& shot, const std::string& headline, const std::string& detail) {
  Canvas notice;
  ui::start_race_overlay(notice, shot.width(), shot.height());
  ui::draw_race_notice(notice, ui::race_notice_top(notice, shot.width(), shot.height(), false), headline, detail);
  const int s = notice.scale;
  const int left = (shot.width() - notice.width * s) / 2;
  const int top = (shot.height() - notice.height * s) / 2;
  int drawn = 0;
  for (int y = 0; y < notice.height; ++y) {
    for (int x = 0; x < notice.width; ++x) {
      const uint32_t colour = notice.pixels[static_cast<size_t>(y) * static_cast<size_t>(notice.width) +
                                            static_cast<size_t>(x)];
      if (colour == notice.background) continue;
      ++drawn;
      if (shot.at(left + x * s + s / 2, top + y * s + s / 2) != colour) return false;
    }
  }
  return drawn > 0;
}

// The friend leaves the race: the host's picture says so over the game, not only the
// window title, which full screen hides. (The test display has no window manager to
// make a window full screen; the overlay is drawn over the whole output either way.)
TEST(ProgramOnline, TheFriendLeavingIsShownInThePicture) {
  ASSERT_TRUE(ensure_display());
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const fs::path log = folder.dir / "log.txt";
  ChildProcess& host = lab.spawn(lab.lan,
                                 background_program(folder, {"--game", folder.game.string(), "--no-launcher",
                                                             "--player-name", "Ann", "--online-lan-host",
                                                             "--quit-after", "600"}),
                                 log.string());
  // A window of its own first: on a busy test display that takes longer than a copy without.
  ASSERT_FALSE(host.line_starting("Online race: same-network code ", kHangBound_ms).empty()) << read_text(log);
  Copy guest(lab, lab.router, "Bo", {"--online-join", "lan", "--quit-after", "1"});
  const std::string id = find_window("ZOLTA! 2026 - online race: Bo has gone");
  ASSERT_FALSE(id.empty()) << read_text(log) << guest.log();
  const auto shot = photograph(id, folder.dir / "gone.bmp", "online_friend_gone", [](const Shot& s) {
    return shows_notice(s, "Bo has gone.", "Your friend left the race. Your game stopped hosting.");
  });
  EXPECT_TRUE(shows_notice(*shot, "Bo has gone.", "Your friend left the race. Your game stopped hosting."));
}

}  // namespace
}  // namespace zolta::testing
