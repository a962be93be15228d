// zolta2026 setting up online races from the command line, two copies at a time, each
// pair in network namespaces of its own (the link's ports are fixed): through the
// rooms-server stand-in, and on one network joined by veth.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../net/net_lab.h"
#include "support/program.h"

// The stand-in lives beside the network tests.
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

// One copy of the program running in a namespace, without a window; its log in a file.
class Copy {
 public:
  Copy(NetLab& lab, const std::string& ns, const std::string& name, const std::vector<std::string>& args)
      : folder_(kShowGame) {
    // No display: the error box at the end must not wait for a click.
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "HOME=" + folder_.home.string(),
                                     "XDG_DATA_HOME=" + folder_.home.string(),
                                     "SDL_AUDIODRIVER=dummy",
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_RENDER_DRIVER=software",
                                     std::string(ZOLTA_BUILD_DIR) + "/zolta2026",
                                     "--game",
                                     folder_.game.string(),
                                     "--no-launcher",
                                     "--player-name",
                                     name};
    argv.insert(argv.end(), args.begin(), args.end());
    log_ = folder_.dir / "log.txt";
    process_ = &lab.spawn(ns, argv, log_.string());
  }
  // The next line on standard output that starts with `prefix`, or empty.
  std::string line_starting(const std::string& prefix, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string line = process_->read_line(200);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }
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

void expect_raced(const std::string& log, const std::string& friend_name) {
  EXPECT_NE(log.find("Online race: Connected ("), std::string::npos) << log;
  EXPECT_NE(log.find("Online race: racing " + friend_name), std::string::npos) << log;
  EXPECT_NE(log.find("Two players: online races are not in this build yet"), std::string::npos) << log;
}

TEST(ProgramOnline, HostAndJoinThroughTheRoomsServer) {
  NetLab lab;
  NEED_LAB(lab);
  net::RoomsServerOptions options;
  options.prefix = {find_program("ip"), "netns", "exec", lab.lan};
  net::RoomsServer server(options);
  if (!server.problem.empty()) GTEST_SKIP() << server.problem;

  Copy host(lab, lab.lan, "Ann", {"--online-host", "--online-server", server.url()});
  // The invite goes to standard output only: codes stay out of the log.
  const std::string line = host.line_starting("Online race: invite ", 20'000);
  ASSERT_FALSE(line.empty());
  const std::string invite = line.substr(20, line.find(' ', 20) - 20);
  EXPECT_NE(invite.find("/join/ZOLTA-"), std::string::npos) << line;
  Copy guest(lab, lab.lan, "Bo", {"--online-join", invite, "--online-server", server.url()});

  const std::string guest_log = guest.log_at_end(30'000);
  const std::string host_log = host.log_at_end(30'000);
  expect_raced(host_log, "Bo");
  expect_raced(guest_log, "Ann");
  const std::string code = invite.substr(invite.rfind('/') + 1);
  EXPECT_EQ(host_log.find(code), std::string::npos) << host_log;
}

TEST(ProgramOnline, LanHostAndLanJoinAcrossTwoNamespaces) {
  NetLab lab;
  NEED_LAB(lab);
  Copy host(lab, lab.lan, "Ann", {"--online-lan-host"});
  const std::string line = host.line_starting("Online race: same-network code ", 20'000);
  ASSERT_FALSE(line.empty());
  Copy guest(lab, lab.router, "Bo", {"--online-join", "lan"});
  const std::string guest_log = guest.log_at_end(30'000);
  const std::string host_log = host.log_at_end(30'000);
  expect_raced(host_log, "Bo");
  expect_raced(guest_log, "Ann");
  EXPECT_NE(guest_log.find("Online race: Ann's race on this network (10.77.0.2:"), std::string::npos) << guest_log;
}

}  // namespace
}  // namespace zolta::testing
