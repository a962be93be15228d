// zolta2026 hosting an online race behind routers written here: one whose NAT-PMP
// answers forward nothing, and one whose UPnP description never ends. Each case runs
// in network namespaces of its own, the program without a window.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "../net/fake_router.h"
#include "net/direct_code.h"
#include "support/net_lab.h"
#include "support/program.h"
#include "support/wait.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeRouterConfig;
using net::testing::NetLab;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";

// The fake router in the lab's router namespace.
void start_router(NetLab& lab, const FakeRouterConfig& config, const fs::path& record) {
  const fs::path ready = net::testing::ready_file(record.string());
  fs::remove(ready);
  lab.start_in(lab.router, [config, record] { net::testing::run_fake_router(config, record.string()); });
  EXPECT_TRUE(wait_for([&] { return fs::exists(ready); }, kHangBound_ms, std::chrono::milliseconds(10)));
}

// The port of the internet code that the host shows within `timeout_ms`; -1 for no
// code, -2 for one that doesn't read as a code.
int internet_code_port(ChildProcess& host, int timeout_ms) {
  const std::string line = host.line_starting("Online race: invite ", timeout_ms);
  const size_t at = line.find(", direct ");
  if (at == std::string::npos) return -1;
  std::string code = line.substr(at + 9);
  code = code.substr(0, code.find(')'));
  if (code == "-") return -1;
  const auto decoded = net::DirectCode::decode(code);
  return decoded ? decoded->port : -2;
}

// A NAT-PMP router that forwards port 0, or for no time at all, has opened nothing:
// the host shows no internet code.
TEST(ProgramRouter, ARouterThatForwardsNothingGivesNoCode) {
  struct Case {
    int port;
    int lifetime;
    int shown;  // the code's port, -1 for none
  };
  const Case cases[] = {{-1, -1, 26989}, {0, -1, -1}, {-1, 0, -1}};
  for (const Case& c : cases) {
    NetLab lab;
    NEED_LAB(lab);
    ProgramFolder folder(kShowGame);
    FakeRouterConfig config;
    config.upnp = false;
    config.natpmp = true;
    config.natpmp_port = c.port;
    config.natpmp_lifetime = c.lifetime;
    start_router(lab, config, folder.dir / "router.txt");
    const std::string answer = lab.run_in(lab.lan, [&] {
      ChildProcess host(headless_program(folder, "Bo", {"--online-host"}), (folder.dir / "log.txt").string());
      if (host.line_starting("Online race: same-network code ", kHangBound_ms).empty()) return std::string("no start");
      // The router answers at once: the mapper is done 2 s after the search began.
      return std::to_string(internet_code_port(host, 6000));
    });
    EXPECT_EQ(answer, std::to_string(c.shown)) << "port " << c.port << " lifetime " << c.lifetime;
  }
}

// A router whose description never ends: the host's memory stays where it was, and a
// quit ends the program at once.
TEST(ProgramRouter, AnEndlessRouterDescriptionLeavesMemoryAndQuitAlone) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  FakeRouterConfig config;
  config.description = FakeRouterConfig::Description::endless;
  start_router(lab, config, folder.dir / "router.txt");
  const std::string answer = lab.run_in(lab.lan, [&] {
    ChildProcess host(headless_program(folder, "Bo", {"--online-host"}), (folder.dir / "log.txt").string());
    if (host.line_starting("Online race: same-network code ", kHangBound_ms).empty()) return std::string("no start");
    const long start_kb = resident_kb(host.pid());
    long most_kb = start_kb;
    for (int i = 0; i < 50; ++i) {
      most_kb = std::max(most_kb, resident_kb(host.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto asked = std::chrono::steady_clock::now();
    kill(host.pid(), SIGTERM);
    const bool ended = wait_for([&] { return !host.running(); }, 10'000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    return std::to_string(most_kb - start_kb) + " " + (ended ? std::to_string(took.count()) : std::string("-1"));
  });
  long grew_kb = -1;
  long quit_ms = -1;
  std::sscanf(answer.c_str(), "%ld %ld", &grew_kb, &quit_ms);
  std::fprintf(stderr, "memory grew by %ld kB in 5 s, quit took %ld ms\n", grew_kb, quit_ms);
  EXPECT_GE(grew_kb, 0) << answer;
  EXPECT_LT(grew_kb, 16 * 1024) << answer;  // the limit is 64 KiB; before it, hundreds of MB
  EXPECT_GE(quit_ms, 0) << answer;
  EXPECT_LT(quit_ms, 1500) << answer;
}

}  // namespace
}  // namespace zolta::testing
