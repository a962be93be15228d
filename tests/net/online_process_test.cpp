// Two programs race through the rooms-server stand-in: a host and a guest
// (tests/net/online_peer.cpp) send 1 MiB each way and drop their connection
// halfway, by the room and by a direct link offered through it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rooms_stand_in.h"
#include "support/process.h"

namespace zolta::net {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> host_args, guest_args;
  std::string route;
};

// Reads a program's lines until one starts with `prefix` (or it ends).
std::string line_starting(zolta::testing::ChildProcess& program, const std::string& prefix, std::string& log,
                          int timeout_ms) {
  while (true) {
    const std::string line = program.read_line(timeout_ms);
    if (line.empty()) return {};
    log += line + "\n";
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
}

TEST(OnlineProcesses, OneMebibyteEachWayWithDrops) {
  const std::vector<Case> cases = {
      {"by room", {"--no-codes", "--no-direct", "--drop", "1000"}, {"--drop", "1000"}, "via server"},
      {"by offer", {"--no-codes", "--loopback", "--drop", "500"}, {"--loopback", "--drop", "500"}, "direct"},
  };
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> host_argv = {ZOLTA_ONLINE_PEER, "--server", server.url(), "--host"};
    host_argv.insert(host_argv.end(), c.host_args.begin(), c.host_args.end());
    zolta::testing::ChildProcess host(host_argv);
    std::string host_log, guest_log;
    const std::string code = line_starting(host, "CODE ", host_log, 10'000);
    ASSERT_FALSE(code.empty()) << host_log;
    std::vector<std::string> guest_argv = {ZOLTA_ONLINE_PEER, "--server", server.url(), "--join", code};
    guest_argv.insert(guest_argv.end(), c.guest_args.begin(), c.guest_args.end());
    zolta::testing::ChildProcess guest(guest_argv);
    // Each prints its route, how often its link was resumed, and OK.
    for (auto [program, log] : {std::pair{&host, &host_log}, std::pair{&guest, &guest_log}}) {
      EXPECT_EQ(line_starting(*program, "ROUTE ", *log, 30'000), c.route) << *log;
      EXPECT_GE(std::atoi(line_starting(*program, "RESUMES ", *log, 1000).c_str()), 1) << *log;
      line_starting(*program, "OK", *log, 1000);
      EXPECT_NE(log->find("\nOK\n"), std::string::npos) << *log;
    }
  }
}

}  // namespace
}  // namespace zolta::net
