// zolta2026 setting up online races from the command line on a computer that is on no
// network at all (a network namespace of the test's own with only loopback up): every
// way in says so, instead of blaming the router, the friend's firewall or the code; and
// a room code without a server says how to name one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/direct_code.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";

// The program without a window in a network namespace of its own that has only
// loopback: its exit code and log.
ProgramResult run_offline(const std::vector<std::string>& args) {
  ProgramFolder folder(kShowGame);
  const std::vector<std::string> argv = on_no_network(headless_program(folder, "Ann", args));
  RunOptions options;
  options.timeout_ms = kHangBound_ms;
  const RunResult run = run_process(argv, options);
  ProgramResult result;
  result.exit_code = run.exit_code;
  result.timed_out = run.timed_out;
  result.out = run.out;
  result.err = run.err;
  return result;
}

// A namespace of our own can be made here (the suite runs as root on Linux).
bool can_go_offline() {
  return !find_program("unshare").empty() &&
         run_command({find_program("unshare"), "--net", "--", "ip", "link", "set", "lo", "up"}) == 0;
}

TEST(ProgramOffline, EveryWayInSaysTheComputerIsOnNoNetwork) {
  if (!can_go_offline()) GTEST_SKIP() << "no network namespace can be made here";
  std::mt19937_64 generator(26);
  const std::string direct = net::DirectCode::make(0x0A4D0009, 26989, generator).encode();  // 10.77.0.9
  const std::string no_network = std::string("Online race: ") + net::kNotOnANetwork;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string blamed;  // what was said before: it must not be said now
  };
  const Case cases[] = {
      {"hosting", {"--online-host"}, "Your router didn't open"},
      {"hosting with a server", {"--online-host", "--online-server", "ws://192.0.2.1:1"}, "Neither a room code"},
      {"a direct code", {"--online-join", direct}, "firewall"},
      {"a room code", {"--online-join", "ZOLTA-AB23", "--online-server", "ws://192.0.2.1:1"},
       "Can't connect to the server"},
      {"this network's races", {"--online-join", "lan"}, "No race found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult run = run_offline(c.args);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("ERROR: " + no_network + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.blamed), std::string::npos) << run.err;
  }
}

// A room code needs the rooms server: without one the code itself is fine, and the
// player is told how to name the server.
TEST(ProgramOffline, ARoomCodeWithoutAServerSaysHowToNameOne) {
  if (!can_go_offline()) GTEST_SKIP() << "no network namespace can be made here";
  const ProgramResult run = run_offline({"--online-join", "ZOLTA-AB23"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("ERROR: Online race: Room codes need the online server, and none is set. Start ZOLTA! "
                         "2026 with --online-server URL, naming the server your friend uses.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Ask your friend for the code again."), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zolta::testing
