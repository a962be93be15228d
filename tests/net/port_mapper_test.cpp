// The port mapper against real routers in network namespaces made here:
// miniupnpd for UPnP, NAT-PMP and PCP, coturn for STUN, and a fake router for
// the answers miniupnpd never gives.
#include <gtest/gtest.h>
#include <miniupnpc/miniupnpc.h>
#include <unistd.h>
#include <miniupnpc/upnpcommands.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "direct_peer.h"
#include "fake_router.h"
#include "lan_ask.h"
#include "net/direct_host.h"
#include "net/direct_code.h"
#include "net/direct_join.h"
#include "net/lan_race.h"
#include "net/online_link.h"
#include "net/port_mapper.h"
#include "support/net_lab.h"
#include "rooms_stand_in.h"
#include "support/temp_dir.h"

namespace zolta::net {
namespace {

using testing::FakeRouterConfig;
using testing::NetLab;
using zolta::testing::TempDir;
using Clock = std::chrono::steady_clock;

// miniupnpd refuses every reserved address, the documentation ranges too, as
// its external address. This one is only a label in its configuration: no
// interface has it, and the namespaces have no route anywhere but to each other.
constexpr const char* kRouterLabel = "192.0.3.7";

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

struct Outcome {
  bool published = false;
  int method = -1;
  int external_port = 0;
  std::string external, local, stun, log, renewals, during;
  int verdict = -1;
  std::string problem;
  int64_t run_ms = 0;
  int64_t result_ms = -1;  // from the start to the result; -1: none came
  int64_t remove_ms = -1;  // how long remove() took; -1: it hadn't returned after 5 s
  long grew_kb = 0;        // the most the process's resident memory grew while waiting
};


std::string field(const std::string& text, const std::string& name) {
  const size_t at = text.find("\n" + name + ":");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 2;
  std::string value = text.substr(start, text.find('\n', start) - start);
  for (char& c : value) {
    if (c == '|') c = '\n';
  }
  return value;
}

struct MapperRun {
  uint16_t port = 26989;
  bool ask_stun = false;
  int hold_ms = 0;          // how long the mapper lives after publishing
  int remove_after_ms = -1;  // remove at once after this long instead of waiting for the result
  int64_t renew_interval_ms = 1'800'000;
  int result_wait_ms = 20'000;          // how long to wait for the result
  std::function<std::string()> during;  // runs while the mapping stands
};

// Runs a PortMapper on the LAN host and reports what it did.
Outcome run_mapper(NetLab& lab, const MapperRun& run) {
  const std::string text = lab.run_in(lab.lan, [&] {
    PortMapperOptions options;
    options.stun_servers = {std::string(NetLab::kWanHost) + ":3478"};
    options.route_target = *parse_ipv4(NetLab::kWanHost);
    options.renew_interval_ms = run.renew_interval_ms;
    const auto start = Clock::now();
    auto since = [](Clock::time_point from) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
    };
    std::string during;
    std::optional<PortMapper::Result> result;
    std::string renewals;
    int64_t result_ms = -1;
    int64_t remove_ms = -1;
    const long start_kb = zolta::testing::resident_kb(getpid());
    long most_kb = start_kb;
    auto mapper = std::make_unique<PortMapper>(run.port, false, run.ask_stun, options);
    if (run.remove_after_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(run.remove_after_ms));
    } else {
      while (since(start) < run.result_wait_ms && !mapper->result()) {
        most_kb = std::max(most_kb, zolta::testing::resident_kb(getpid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (mapper->result()) result_ms = since(start);
      if (run.during) during = run.during();
      std::this_thread::sleep_for(std::chrono::milliseconds(run.hold_ms));
    }
    // A remove() that never returns is reported, and its mapper left behind.
    const auto asked = Clock::now();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
      mapper->remove();
      removed = true;
    });
    while (!removed && since(asked) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    result = mapper->result();
    renewals = mapper->renewal_log();
    if (removed) {
      remove_ms = since(asked);
      remover.join();
      mapper.reset();
    } else {
      remover.detach();
      static_cast<void>(mapper.release());
    }
    std::ostringstream out;
    out << "\npublished:" << result.has_value();
    out << "\nms:" << since(start) << "\nresult_ms:" << result_ms << "\nremove_ms:" << remove_ms
        << "\ngrew_kb:" << most_kb - start_kb;
    out << "\nrenewals:" << one_line(renewals) << "\nduring:" << one_line(during);
    if (result) {
      out << "\nmethod:" << static_cast<int>(result->mapping.method) << "\nexternal_port:"
          << result->mapping.external_port << "\nexternal:" << format_ipv4(result->mapping.external_ipv4)
          << "\nlocal:" << result->mapping.local_address << "\nlog:" << one_line(result->mapping.log)
          << "\nstun:" << (result->stun_ipv4 ? format_ipv4(*result->stun_ipv4) : "none")
          << "\nverdict:" << result->reachability.verdict << "\nproblem:" << result->reachability.problem;
    }
    out << "\n";
    return out.str();
  });
  Outcome o;
  o.published = field(text, "published") == "1";
  o.run_ms = std::atoll(field(text, "ms").c_str());
  o.result_ms = text.empty() ? -1 : std::atoll(field(text, "result_ms").c_str());
  o.remove_ms = text.empty() ? -1 : std::atoll(field(text, "remove_ms").c_str());
  o.grew_kb = std::atol(field(text, "grew_kb").c_str());
  o.renewals = field(text, "renewals");
  o.during = field(text, "during");
  if (o.published) {
    o.method = std::atoi(field(text, "method").c_str());
    o.external_port = std::atoi(field(text, "external_port").c_str());
    o.external = field(text, "external");
    o.local = field(text, "local");
    o.log = field(text, "log");
    o.stun = field(text, "stun");
    o.verdict = std::atoi(field(text, "verdict").c_str());
    o.problem = field(text, "problem");
  }
  return o;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A lab process's report to the test: written whole, through a file renamed into place.
void write_report(const std::string& path, const std::string& text) {
  std::ofstream(path + ".part") << text;
  std::rename((path + ".part").c_str(), path.c_str());
}

// The report at `path`, polled every 20 ms for `tries` times; empty if none came.
std::string wait_for_report(const std::string& path, int tries) {
  std::string text;
  for (int i = 0; i < tries && text.empty(); ++i) {
    text = read_file(path);
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

// miniupnpd as the router, with the nftables it expects and a masquerade to
// the WAN side. NAT-PMP requests (version 0) can be dropped to leave PCP alone.
class Miniupnpd {
 public:
  Miniupnpd(NetLab& lab, const TempDir& dir, bool upnp, bool natpmp, bool drop_natpmp = false) {
    const std::string nft = zolta::testing::find_program("nft");
    const std::string daemon = zolta::testing::find_program("miniupnpd");
    if (nft.empty() || daemon.empty()) {
      problem = "miniupnpd or nft is missing: run scripts/setup.sh";
      return;
    }
    std::ofstream(dir.file("rules.nft"))
        << "table inet filter {\n chain forward {\n  type filter hook forward priority 0; policy accept;\n"
           "  jump miniupnpd\n }\n chain miniupnpd {\n }\n"
        << (drop_natpmp ? " chain input {\n  type filter hook input priority 0; policy accept;\n"
                          "  udp dport 5351 @th,64,8 0 drop\n }\n"
                        : "")
        << "}\ntable inet nat {\n chain prerouting {\n  type nat hook prerouting priority -100; policy accept;\n"
           "  jump prerouting_miniupnpd\n }\n chain postrouting {\n"
           "  type nat hook postrouting priority 100; policy accept;\n  jump postrouting_miniupnpd\n"
           "  oifname \""
        << lab.router_wan_if
        << "\" masquerade\n }\n chain prerouting_miniupnpd {\n }\n chain postrouting_miniupnpd {\n }\n}\n";
    std::string output;
    if (lab.exec(lab.router, {nft, "-f", dir.file("rules.nft")}, &output) != 0) {
      problem = "nft refused the router's rules: " + output;
      return;
    }
    std::ofstream(dir.file("miniupnpd.conf"))
        << "ext_ifname=" << lab.router_wan_if << "\next_ip=" << kRouterLabel << "\nlistening_ip=" << lab.router_lan_if
        << "\nhttp_port=0\nenable_upnp=" << (upnp ? "yes" : "no") << "\nenable_natpmp=" << (natpmp ? "yes" : "no")
        << "\nsecure_mode=no\nsystem_uptime=yes\nuuid=7a017a00-0000-4000-8000-00000000000a\n"
           "upnp_table_name=filter\nupnp_nat_table_name=nat\nlease_file="
        << dir.file("leases") << "\nallow 1024-65535 10.77.0.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    const std::string log = dir.file("miniupnpd.log");
    lab.spawn(lab.router, {daemon, "-d", "-f", dir.file("miniupnpd.conf"), "-P", dir.file("miniupnpd.pid")}, log);
    const char* ready = upnp ? "HTTP listening on port" : "Listening for NAT-PMP";
    for (int i = 0; i < 250 && read_file(log).find(ready) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (read_file(log).find(ready) == std::string::npos) problem = "miniupnpd didn't start: " + read_file(log);
    nft_ = nft;
  }

  // The router's forwarding rules as nft lists them.
  std::string rules(NetLab& lab) const {
    std::string output;
    lab.exec(lab.router, {nft_, "list", "ruleset"}, &output);
    return output;
  }

  std::string problem;

 private:
  std::string nft_;
};

bool forwards(const std::string& rules, int port) {
  return rules.find("dport " + std::to_string(port) + " ") != std::string::npos;
}

void start_stun_server(NetLab& lab, const TempDir& dir) {
  const std::string turnserver = zolta::testing::find_program("turnserver");
  ASSERT_FALSE(turnserver.empty()) << "coturn (turnserver) is missing: run scripts/setup.sh";
  lab.spawn(lab.wan, {turnserver, "-n", "--stun-only", "-L", NetLab::kWanHost, "--listening-port", "3478",
                      "--no-cli", "--no-tls", "--no-dtls", "--no-tcp", "-m", "1", "--log-file", "stdout",
                      "--simple-log", "--pidfile", dir.file("turn.pid"), "--userdb", dir.file("turndb")});
  // Ready once it answers a query from its own side.
  const std::string seen = lab.run_in(lab.wan, [] {
    std::optional<uint32_t> answer;
    for (int i = 0; i < 20 && !answer; ++i) answer = stun_public_ipv4({std::string(NetLab::kWanHost) + ":3478"}, 500, nullptr);
    return answer ? format_ipv4(*answer) : std::string("none");
  });
  ASSERT_EQ(seen, NetLab::kWanHost) << "turnserver didn't answer";
}

// Each test gets its own namespaces; where the machine allows none, it skips.
class NetPortMapperLab : public ::testing::Test {
 protected:
  void SetUp() override { fresh_lab(true); }

  // Replaces the lab by a new one (false: without a default gateway).
  void fresh_lab(bool default_route) {
    router_.reset();
    lab_.reset();
    lab_ = std::make_unique<NetLab>(default_route);
    if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
  }

  // miniupnpd as the router; runs then see its rules while the mapping stands.
  std::string start_miniupnpd(bool upnp, bool natpmp, bool drop_natpmp = false) {
    router_ = std::make_unique<Miniupnpd>(*lab_, dir_, upnp, natpmp, drop_natpmp);
    return router_->problem;
  }

  std::string rules() { return router_->rules(*lab_); }

  // Whether the router stops forwarding `port` within two seconds (a PCP
  // deletion is sent without waiting for the router's answer).
  bool forwarding_ends(int port) {
    for (int i = 0; i < 100; ++i) {
      if (!forwards(rules(), port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The fake router; answers the path of its record of requests.
  std::string start_fake_router(const FakeRouterConfig& config) {
    const std::string record = dir_.file("router.txt");
    std::remove(record.c_str());
    std::remove(testing::ready_file(record).c_str());
    lab_->start_in(lab_->router, [config, record] { testing::run_fake_router(config, record); });
    EXPECT_TRUE(zolta::testing::wait_for([&] { return std::filesystem::exists(testing::ready_file(record)); },
                                         zolta::testing::kHangBound_ms, std::chrono::milliseconds(10)));
    return record;
  }

  Outcome map(MapperRun run = {}) {
    if (router_ && !run.during) run.during = [this] { return rules(); };
    return run_mapper(*lab_, run);
  }

  // Gives the router's LAN side more addresses, for the other devices of a fake router.
  void add_router_addresses(const std::vector<std::string>& addresses) {
    const std::string ip = zolta::testing::find_program("ip");
    for (const std::string& address : addresses) {
      ASSERT_EQ(lab_->exec(lab_->router, {ip, "addr", "add", address + "/24", "dev", lab_->router_lan_if}), 0);
    }
  }

  // Stops the fake router and answers what it recorded.
  std::string recorded(const std::string& record) {
    lab_->stop_background();
    return read_file(record);
  }

  TempDir dir_;
  std::unique_ptr<NetLab> lab_;
  std::unique_ptr<Miniupnpd> router_;
};

TEST_F(NetPortMapperLab, UpnpAloneWithStun) {
  ASSERT_EQ(start_miniupnpd(true, false), "");
  start_stun_server(*lab_, dir_);
  MapperRun run;
  run.ask_stun = true;
  const Outcome o = map(run);
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::upnp));
  EXPECT_EQ(o.external_port, 26989);
  EXPECT_EQ(o.external, kRouterLabel);
  EXPECT_EQ(o.local, NetLab::kLanHost);
  EXPECT_EQ(o.log.rfind("UPnP: router at http://10.77.0.1:", 0), 0u) << o.log;
  EXPECT_NE(o.log.find("/rootDesc.xml, its internet address 192.0.3.7.\n"
                       "UPnP: forwarding TCP port 26989 to 10.77.0.2:26989.\n"),
            std::string::npos)
      << o.log;
  EXPECT_EQ(std::count(o.log.begin(), o.log.end(), '\n'), 2);
  // The internet sees the router's masquerading address, not its label.
  EXPECT_EQ(o.stun, NetLab::kRouterWan);
  EXPECT_EQ(o.verdict, Reachability::shared_address);
  EXPECT_NE(o.problem.find("your router has 192.0.3.7, the internet sees 203.0.113.1"), std::string::npos);
  EXPECT_TRUE(forwards(o.during, 26989)) << o.during;
  EXPECT_TRUE(forwarding_ends(26989));  // removed at the end
}

TEST_F(NetPortMapperLab, NatPmpAlone) {
  ASSERT_EQ(start_miniupnpd(false, true), "");
  const Outcome o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::natpmp));
  EXPECT_EQ(o.log,
            "UPnP: no router answered.\nNAT-PMP: the router's internet address is 192.0.3.7.\n"
            "NAT-PMP: forwarding TCP port 26989.\n");
  EXPECT_EQ(o.external, kRouterLabel);
  EXPECT_EQ(o.verdict, Reachability::reachable);
  EXPECT_TRUE(forwards(o.during, 26989)) << o.during;
  EXPECT_TRUE(forwarding_ends(26989));
}

TEST_F(NetPortMapperLab, PcpAlone) {
  ASSERT_EQ(start_miniupnpd(false, true, true), "");
  const Outcome o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::pcp));
  EXPECT_EQ(o.log,
            "UPnP: no router answered.\nNAT-PMP: no answer from the router.\nPCP: forwarding TCP port 26989.\n");
  EXPECT_EQ(o.external, kRouterLabel);
  EXPECT_EQ(o.local, NetLab::kLanHost);
  EXPECT_EQ(o.external_port, 26989);
  EXPECT_TRUE(forwards(o.during, 26989)) << o.during;
  EXPECT_TRUE(forwarding_ends(26989));
}

TEST_F(NetPortMapperLab, PortHeldByAnotherClient) {
  ASSERT_EQ(start_miniupnpd(true, false), "");
  // Another computer on the LAN holds the first two ports.
  const std::string held = lab_->run_in(lab_->lan, [] {
    int error = 0;
    UPNPDev* devices = upnpDiscover(2000, NetLab::kLanHost, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    std::string answer;
    if (devices != nullptr && UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan) == 1) {
      for (const char* port : {"26989", "26990"}) {
        answer += std::to_string(UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port, port,
                                                     "10.77.0.9", "other", "TCP", nullptr, "3600"));
      }
      FreeUPNPUrls(&urls);
    }
    freeUPNPDevlist(devices);
    return answer;
  });
  ASSERT_EQ(held, "00");
  const Outcome o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::upnp));
  EXPECT_EQ(o.external_port, 26991);
  EXPECT_NE(o.log.find("UPnP: forwarding TCP port 26989 refused (718 ConflictInMappingEntry).\n"
                       "UPnP: forwarding TCP port 26990 refused (718 ConflictInMappingEntry).\n"
                       "UPnP: forwarding TCP port 26991 to 10.77.0.2:26989.\n"),
            std::string::npos)
      << o.log;
  EXPECT_TRUE(forwards(o.during, 26991));
  EXPECT_TRUE(forwarding_ends(26991));
  EXPECT_TRUE(forwards(rules(), 26989));  // the other computer's mappings stay
}

TEST_F(NetPortMapperLab, DestroyedWhileSearching) {
  ASSERT_EQ(start_miniupnpd(true, true), "");
  MapperRun run;
  run.remove_after_ms = 100;
  const Outcome o = map(run);
  // The search is left to end by itself: the mapper stops at once, tries no other
  // method, publishes a result and opens nothing.
  ASSERT_TRUE(o.published);
  EXPECT_LT(o.run_ms, 1000);
  EXPECT_EQ(o.log.find("NAT-PMP"), std::string::npos) << o.log;
  EXPECT_EQ(o.log.find("PCP"), std::string::npos) << o.log;
  EXPECT_TRUE(forwarding_ends(26989));
}

TEST_F(NetPortMapperLab, PermanentLeasesOnly) {
  FakeRouterConfig config;
  config.add_answers = {725, 0};
  const std::string record = start_fake_router(config);
  MapperRun run;
  run.renew_interval_ms = 300;
  run.hold_ms = 800;
  const Outcome o = map(run);
  const std::string requests = recorded(record);
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::upnp));
  EXPECT_NE(o.log.find("UPnP: forwarding TCP port 26989 to 10.77.0.2:26989.\n"), std::string::npos) << o.log;
  EXPECT_EQ(requests.rfind("ADD 26989 26989 10.77.0.2 3600 -> 725\nADD 26989 26989 10.77.0.2 0 -> 0\n"
                           "ADD 26989 26989 10.77.0.2 0 -> 0\n",
                           0),
            0u)
      << requests;  // renewals keep the lease the router took
  EXPECT_EQ(requests.substr(requests.size() - 13), "DELETE 26989\n");
  EXPECT_TRUE(o.renewals.empty()) << o.renewals;
}

TEST_F(NetPortMapperLab, PrivateRouterAddressStopsEveryMethod) {
  FakeRouterConfig config;
  config.upnp_external = "192.168.1.2";
  config.pcp = true;
  const std::string record = start_fake_router(config);
  const Outcome o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.log,
            "UPnP: router at http://10.77.0.1:5000/rootDesc.xml, its internet address 192.168.1.2.\n"
            "UPnP: the router's internet address isn't a public one.\n");
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
  EXPECT_EQ(o.verdict, Reachability::double_nat);
  EXPECT_EQ(recorded(record), "");  // neither UPnP nor PCP asked for a port
}

TEST_F(NetPortMapperLab, ConflictsTryTheNextPortsButNeverWrap) {
  FakeRouterConfig config;
  config.add_answers = {718};
  const std::string record = start_fake_router(config);
  Outcome o = map();
  ASSERT_TRUE(o.published);
  std::string expected;
  for (int port = 26989; port <= 26998; ++port) {
    expected += "UPnP: forwarding TCP port " + std::to_string(port) + " refused (718 ConflictInMappingEntry).\n";
  }
  expected += "NAT-PMP: no answer from the router.\nPCP: no answer from the router.\n";
  EXPECT_NE(o.log.find(expected), std::string::npos) << o.log;
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));

  MapperRun high;
  high.port = 65530;
  o = map(high);
  const std::string requests = recorded(record);
  EXPECT_NE(requests.find("ADD 65535 65530"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("ADD 0 "), std::string::npos) << requests;
  EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 10 + 6);
}

// Answers for another mapping (a flood of them too: each request brings 100,000, and
// the exchange still ends on time), and a router that only speaks NAT-PMP.
TEST_F(NetPortMapperLab, PcpAnswersTheRouterGetsWrong) {
  struct Case {
    FakeRouterConfig::PcpMode mode;
    int answers;
    const char* last_line;
  };
  const Case cases[] = {
      {FakeRouterConfig::PcpMode::wrong_nonce, 1, "PCP: no answer from the router.\n"},
      {FakeRouterConfig::PcpMode::wrong_nonce, 100'000, "PCP: no answer from the router.\n"},
      {FakeRouterConfig::PcpMode::nat_pmp_only, 1, "PCP: the router only speaks NAT-PMP.\n"},
  };
  for (const Case& c : cases) {
    FakeRouterConfig config;
    config.upnp = false;
    config.pcp = true;
    config.pcp_mode = c.mode;
    config.pcp_answers = c.answers;
    const std::string record = start_fake_router(config);
    const Outcome o = map();
    recorded(record);
    ASSERT_TRUE(o.published);
    EXPECT_EQ(o.log, std::string("UPnP: no router answered.\nNAT-PMP: no answer from the router.\n") + c.last_line);
    EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
    EXPECT_LT(o.result_ms, 6000);  // the search 2 s, NAT-PMP and PCP 1.5 s each
  }
}

TEST_F(NetPortMapperLab, PcpRenewalsKeepTheNonceAndFailuresAreLogged) {
  FakeRouterConfig config;
  config.upnp = false;
  config.pcp = true;
  config.pcp_results = {0, 0, 2};
  const std::string record = start_fake_router(config);
  MapperRun run;
  run.renew_interval_ms = 400;
  run.hold_ms = 1500;
  const Outcome o = map(run);
  for (int i = 0; i < 100 && read_file(record).find("MAP 0 ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the deletion is sent without waiting
  }
  std::istringstream lines(recorded(record));
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::pcp));
  EXPECT_EQ(o.external, kRouterLabel);
  std::vector<std::string> maps;
  for (std::string line; std::getline(lines, line);) maps.push_back(line);
  ASSERT_GE(maps.size(), 4u);
  const std::string nonce = maps[0].substr(9, 24);  // "MAP 3600 <nonce> ..."
  EXPECT_EQ(maps[0], "MAP 3600 " + nonce + " 26989 26989 -> 0");
  EXPECT_EQ(maps[1], "MAP 3600 " + nonce + " 26989 26989 -> 0");
  EXPECT_EQ(maps[2], "MAP 3600 " + nonce + " 26989 26989 -> 2");
  for (const std::string& line : maps) EXPECT_NE(line.find(" " + nonce + " "), std::string::npos) << line;
  EXPECT_EQ(maps.back(), "MAP 0 " + nonce + " 26989 0 -> 0");
  EXPECT_EQ(o.renewals.rfind("Renewing the forwarding of TCP port 26989 failed: PCP: the router refused (result 2).\n",
                             0),
            0u)
      << o.renewals;
}

TEST_F(NetPortMapperLab, GatewayThatAnswersNothingAndNoGateway) {
  Outcome o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.log, "UPnP: no router answered.\nNAT-PMP: no answer from the router.\nPCP: no answer from the router.\n");
  EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
  EXPECT_EQ(o.verdict, Reachability::no_port);

  fresh_lab(false);
  if (IsSkipped()) return;
  o = map();
  ASSERT_TRUE(o.published);
  EXPECT_EQ(o.log, "UPnP: no router answered.\nNAT-PMP: no router address.\n");
}

// Search answers and descriptions that point elsewhere: at another address than the
// device that answered, at this very computer, at another one. Nothing is fetched or
// sent there, and the log names the device.
TEST_F(NetPortMapperLab, RouterAddressesThatPointElsewhere) {
  add_router_addresses({"10.77.0.9"});
  if (HasFatalFailure()) return;
  struct Case {
    const char* location_host;
    const char* control_url;
    const char* log;
  };
  const Case cases[] = {
      {"10.77.0.9", "/ctl/IPConn",
       "UPnP: the device at 10.77.0.1 gave a description address that isn't its own "
       "(http://10.77.0.9:5000/rootDesc.xml); not used.\n"},
      {"", "http://127.0.0.1:5000/ctl/IPConn",
       "UPnP: the device at 10.77.0.1 gave a control address that isn't its own (http://127.0.0.1:5000/ctl/IPConn); "
       "not used.\nUPnP: devices answered, but none is an internet gateway.\n"},
      {"", "http://10.77.0.9:5000/ctl/IPConn",
       "UPnP: the device at 10.77.0.1 gave a control address that isn't its own (http://10.77.0.9:5000/ctl/IPConn); "
       "not used.\nUPnP: devices answered, but none is an internet gateway.\n"},
  };
  for (const Case& c : cases) {
    // Whatever reaches this computer's own port 5000 is counted.
    const std::string knocks = dir_.file("knocks.txt");
    std::remove(knocks.c_str());
    lab_->start_in(lab_->lan, [knocks] {
      std::string error;
      Socket listener = Socket::listen_tcp(false, 5000, true, error);
      while (listener.fd >= 0) {
        PollItem item{&listener, true};
        wait_sockets(std::span<PollItem>(&item, 1), nullptr, 50);
        SocketAddress peer;
        if (Socket knock = listener.accept(&peer); knock.fd >= 0) std::ofstream(knocks, std::ios::app) << "knock\n";
      }
    });
    FakeRouterConfig config;
    config.location_host = c.location_host;
    config.control_url = c.control_url;
    config.record_http = true;
    const std::string record = start_fake_router(config);
    const Outcome o = map();
    const std::string requests = recorded(record);
    ASSERT_TRUE(o.published) << c.log;
    EXPECT_EQ(o.log.rfind(c.log, 0), 0u) << o.log;
    EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
    EXPECT_EQ(requests.find("10.77.0.9"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("SOAP"), std::string::npos) << requests;
    EXPECT_EQ(read_file(knocks), "") << c.log;
  }
}

// A description that never ends is cut at its size limit, and one that never comes
// at the time limit; remove() returns at once while one is awaited, and soon when
// the router never answers the removal.
TEST_F(NetPortMapperLab, RoutersThatNeverFinishAnswering) {
  using Description = FakeRouterConfig::Description;
  struct Case {
    Description description;
    bool silent_delete;
    int remove_after_ms;
    const char* log;
  };
  const Case cases[] = {
      {Description::endless, false, -1,
       "UPnP: reading the description at http://10.77.0.1:5000/rootDesc.xml failed: its answer was too long.\n"
       "UPnP: devices answered, but none is an internet gateway.\n"},
      {Description::silent, false, -1,
       "UPnP: reading the description at http://10.77.0.1:5000/rootDesc.xml failed: it didn't answer in time.\n"
       "UPnP: devices answered, but none is an internet gateway.\n"},
      {Description::silent, false, 2500, ""},  // while the description is awaited
      {Description::whole, true, -1, "UPnP: router at http://10.77.0.1:5000/rootDesc.xml"},
  };
  for (const Case& c : cases) {
    FakeRouterConfig config;
    config.description = c.description;
    config.silent_delete = c.silent_delete;
    const std::string record = start_fake_router(config);
    MapperRun run;
    run.remove_after_ms = c.remove_after_ms;
    run.result_wait_ms = 15'000;
    const Outcome o = map(run);
    const std::string requests = recorded(record);
    std::fprintf(stderr, "result after %lld ms, memory grew by %ld kB, remove() took %lld ms\n",
                 static_cast<long long>(o.result_ms), o.grew_kb, static_cast<long long>(o.remove_ms));
    ASSERT_TRUE(o.published) << c.log;
    EXPECT_EQ(o.log.rfind(c.log, 0), 0u) << o.log;
    EXPECT_GE(o.remove_ms, 0) << c.log;
    EXPECT_LT(o.remove_ms, 1000) << c.log;
    if (c.remove_after_ms >= 0) {
      EXPECT_EQ(o.log.find("NAT-PMP"), std::string::npos) << o.log;
    } else {
      EXPECT_LT(o.result_ms, 9000) << o.log;  // search, 3 s for the description, NAT-PMP, PCP
      EXPECT_LT(o.grew_kb, 16 * 1024);         // the limit is 64 KiB; before it, hundreds of MB
    }
    if (c.silent_delete) {
      EXPECT_NE(requests.find("DELETE 26989"), std::string::npos) << requests;
    }
  }
}

// A flood of search answers from eight other devices on the LAN: a handful are kept,
// the gateway's answer first, and descriptions are fetched from those alone.
TEST_F(NetPortMapperLab, SearchAnswerFloods) {
  FakeRouterConfig config;
  config.search_flood_ms = 2000;
  config.record_http = true;
  for (int i = 11; i <= 18; ++i) config.strangers.push_back("10.77.0." + std::to_string(i));
  add_router_addresses(config.strangers);
  if (HasFatalFailure()) return;
  for (const bool router_answers : {true, false}) {
    config.silent_search = !router_answers;
    const std::string record = start_fake_router(config);
    MapperRun run;
    run.result_wait_ms = 15'000;
    const Outcome o = map(run);
    const std::string requests = recorded(record);
    std::fprintf(stderr, "result after %lld ms, memory grew by %ld kB\n", static_cast<long long>(o.result_ms),
                 o.grew_kb);
    ASSERT_TRUE(o.published) << requests;
    EXPECT_LT(o.grew_kb, 16 * 1024);
    std::vector<std::string> gets;
    std::istringstream lines(requests);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("GET ", 0) == 0) gets.push_back(line);
    }
    if (router_answers) {
      EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::upnp)) << o.log;
      EXPECT_EQ(gets, std::vector<std::string>{"GET 10.77.0.1 /rootDesc.xml"}) << requests;
      EXPECT_LT(o.result_ms, 5000);
    } else {
      EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
      ASSERT_EQ(gets.size(), 4u) << requests;
      for (const std::string& get : gets) EXPECT_EQ(get.rfind("GET 10.77.0.1 ", 0), std::string::npos) << get;
      EXPECT_NE(o.log.find("failed: it answered HTTP 404.\nUPnP: devices answered, but none is an internet gateway.\n"),
                std::string::npos)
          << o.log;
      EXPECT_LT(o.result_ms, 9000);
    }
  }
}

// NAT-PMP and PCP answers that forward port 0, or for a lifetime of 0: the router
// said no, and the host has no internet code.
TEST_F(NetPortMapperLab, AnswersThatForwardNothing) {
  struct Case {
    bool natpmp;
    int port;
    int lifetime;
  };
  const Case cases[] = {{true, 0, -1}, {true, -1, 0}, {false, 0, -1}, {false, -1, 0}};
  for (const Case& c : cases) {
    FakeRouterConfig config;
    config.upnp = false;
    config.natpmp = c.natpmp;
    config.natpmp_port = c.port;
    config.natpmp_lifetime = c.lifetime;
    config.pcp = !c.natpmp;
    config.pcp_port = c.port;
    config.pcp_lifetime = c.lifetime;
    const std::string record = start_fake_router(config);
    const Outcome o = map();
    recorded(record);
    ASSERT_TRUE(o.published);
    EXPECT_EQ(o.log, c.natpmp ? "UPnP: no router answered.\nNAT-PMP: the router's internet address is 192.0.3.7.\n"
                                "NAT-PMP: the router refused to forward the port.\nPCP: no answer from the router.\n"
                              : "UPnP: no router answered.\nNAT-PMP: no answer from the router.\n"
                                "PCP: the router refused to forward the port.\n");
    EXPECT_EQ(o.method, static_cast<int>(RouterMapping::Method::none));
    EXPECT_NE(o.verdict, Reachability::reachable) << o.log;
  }
}

// A lease shorter than the mapper's own interval is renewed at its half.
TEST_F(NetPortMapperLab, LeasesAreRenewedAtTheirHalf) {
  for (const bool natpmp : {true, false}) {
    FakeRouterConfig config;
    config.upnp = false;
    config.natpmp = natpmp;
    config.natpmp_lifetime = 2;
    config.pcp = !natpmp;
    config.pcp_lifetime = 2;
    const std::string record = start_fake_router(config);
    MapperRun run;
    run.hold_ms = 2600;
    const Outcome o = map(run);
    const std::string requests = recorded(record);
    ASSERT_TRUE(o.published);
    EXPECT_EQ(o.method, static_cast<int>(natpmp ? RouterMapping::Method::natpmp : RouterMapping::Method::pcp));
    const std::string asked = natpmp ? "NATPMP 26989 26989 3600 -> 26989 2\n" : "MAP 3600 ";
    size_t count = 0;
    for (size_t at = requests.find(asked); at != std::string::npos; at = requests.find(asked, at + 1)) ++count;
    EXPECT_GE(count, 3u) << requests;  // the mapping, and a renewal each second
    EXPECT_TRUE(o.renewals.empty()) << o.renewals;
  }
}

TEST_F(NetPortMapperLab, LinkLocalOnlyComputerHasNoUsableAddresses) {
  const std::string ip = zolta::testing::find_program("ip");
  ASSERT_EQ(lab_->exec(lab_->lan, {ip, "addr", "flush", "dev", lab_->lan_if}), 0);
  ASSERT_EQ(lab_->exec(lab_->lan, {ip, "addr", "add", "169.254.9.9/16", "dev", lab_->lan_if}), 0);
  const std::string listed = lab_->run_in(lab_->lan, [] {
    std::string out = "listed:";
    for (const auto& a : local_addresses()) out += a.to_string() + " ";
    return out;
  });
  EXPECT_EQ(listed, "listed:");
}

// A direct race through the router: the host on the LAN has its port opened
// by the port mapper (which also asks the lab's STUN server), a guest on the
// WAN side joins, resumes after the router's WAN link was down 3 s, and ends
// "friend gone" when the link stays down past 30 s.
TEST_F(NetPortMapperLab, DirectRaceThroughTheRouter) {
  const std::string problem = start_miniupnpd(true, false);
  if (!problem.empty()) GTEST_SKIP() << problem;
  start_stun_server(*lab_, dir_);
  const std::string report = dir_.file("host.txt");
  lab_->start_in(lab_->lan, [report] {
    DirectHostOptions options;
    options.app = "1.0";
    options.game = "PC";
    std::string error;
    auto host = DirectHost::start(options, error);
    if (!host) return;
    host->allow("code", "labkey");
    PortMapperOptions mapper_options;
    mapper_options.stun_servers = {std::string(NetLab::kWanHost) + ":3478"};
    mapper_options.route_target = *parse_ipv4(NetLab::kWanHost);
    PortMapper mapper(host->port(), false, true, mapper_options);
    bool reported = false;
    std::vector<uint8_t> echo(4096);
    while (true) {
      if (!reported) {
        if (const auto result = mapper.result()) {
          write_report(report, std::to_string(result->mapping.external_port) + " " +
                                   (result->stun_ipv4 ? format_ipv4(*result->stun_ipv4) : "none") + "\n");
          reported = true;
        }
      }
      // Echoes what the guest sends.
      const size_t n = host->receive(echo);
      if (n > 0) host->send(std::span<const uint8_t>(echo.data(), n));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const std::string text = wait_for_report(report, 500);
  ASSERT_FALSE(text.empty()) << "the host didn't start";
  const int external_port = std::atoi(text.c_str());
  ASSERT_GT(external_port, 0) << text;
  EXPECT_NE(text.find(NetLab::kRouterWan), std::string::npos) << "STUN answer: " << text;
  ASSERT_TRUE(forwards(rules(), external_port)) << rules();
  // The router's external address is a label here: the WAN host reaches it
  // through the router's WAN side.
  ASSERT_EQ(lab_->exec(lab_->wan, {"ip", "route", "add", kRouterLabel, "via", NetLab::kRouterWan}), 0);

  const std::string link_down = "ip -n " + lab_->router + " link set " + lab_->router_wan_if + " down";
  const std::string link_up = "ip -n " + lab_->router + " link set " + lab_->router_wan_if + " up";
  const std::string outcome = lab_->run_in(
      lab_->wan,
      [&] {
        std::ostringstream out;
        DirectJoinOptions options;
        options.app = "1.0";
        options.game = "PC";
        options.key = "labkey";
        options.endpoints = {SocketAddress::ipv4(*parse_ipv4(kRouterLabel), static_cast<uint16_t>(external_port))};
        auto guest = DirectJoin::start(options);
        auto echoed = [&](uint8_t value) {
          guest->send(std::span<const uint8_t>(&value, 1));
          uint8_t got = 0;
          return testing::eventually([&] { return guest->receive(std::span<uint8_t>(&got, 1)) == 1; }, 5000) &&
                 got == value;
        };
        out << "connected:" << testing::eventually([&] { return guest->status().state == LinkState::connected; }, 10'000);
        out << " echo:" << echoed(41);
        // The router's link goes down; the guest's connection breaks and its
        // redials fail until the link is back 3 s later.
        if (std::system(link_down.c_str()) != 0) return std::string("no link down");
        guest->simulate_drop(0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (std::system(link_up.c_str()) != 0) return std::string("no link up");
        out << " resumed:" << testing::eventually([&] {
          const LinkStatus status = guest->status();
          return status.state == LinkState::connected && status.resumes == 1;
        }, 15'000);
        out << " echo:" << echoed(42);
        // Down for good: after 7 s of silence and 30 s of redials, the friend is gone.
        if (std::system(link_down.c_str()) != 0) return std::string("no link down");
        testing::eventually([&] { const auto s = guest->status().state; return s == LinkState::friend_gone || s == LinkState::failed; }, 45'000);
        out << " final:" << static_cast<int>(guest->status().state) << " " << guest->status().detail;
        return out.str();
      },
      90'000);
  EXPECT_EQ(outcome, "connected:1 echo:1 resumed:1 echo:1 final:5 The connection to your friend was lost.");
}

// The online link behind the router: a host on the LAN gets an internet code
// through miniupnpd, and a guest on the WAN side joins by that code.
TEST_F(NetPortMapperLab, OnlineGuestJoinsByInternetCode) {
  const std::string problem = start_miniupnpd(true, false);
  if (!problem.empty()) GTEST_SKIP() << problem;
  ASSERT_EQ(lab_->exec(lab_->wan, {"ip", "route", "add", kRouterLabel, "via", NetLab::kRouterWan}), 0);
  const std::string report = dir_.file("host.txt");
  lab_->start_in(lab_->lan, [report] {
    OnlineOptions options;
    options.game = "1A2B3C4D";
    options.lan_port = 0;
    options.port_mapper.stun_servers = {};
    options.port_mapper.route_target = *parse_ipv4(NetLab::kWanHost);
    auto host = OnlineLink::host(options);
    bool reported = false;
    std::vector<uint8_t> echo(4096);
    while (true) {
      const OnlineStatus status = host->status();
      if (!reported && (status.internet.state == RouteState::ready || status.internet.state == RouteState::failed)) {
        write_report(report, std::to_string(static_cast<int>(status.internet.state)) + "\n" + status.internet.code +
                                 "\n" + status.internet.address + "\n");
        reported = true;
      }
      const size_t n = host->receive(echo);
      if (n > 0) host->send(std::span<const uint8_t>(echo.data(), n));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const std::string text = wait_for_report(report, 750);
  std::istringstream lines(text);
  std::string state, code, address;
  std::getline(lines, state);
  std::getline(lines, code);
  std::getline(lines, address);
  ASSERT_EQ(state, "2") << text;
  EXPECT_EQ(address.rfind(std::string("UPnP, ") + kRouterLabel + ":", 0), 0u) << address;

  const std::string outcome = lab_->run_in(lab_->wan, [&] {
    OnlineOptions options;
    options.game = "1A2B3C4D";
    auto guest = OnlineLink::join(options, code);
    std::ostringstream out;
    out << "connected:" << testing::eventually([&] { return guest->connected(); }, 10'000);
    const std::vector<uint8_t> hello = {'l', 'a', 'b'};
    guest->send(hello);
    std::vector<uint8_t> got(3);
    out << " echo:" << (testing::eventually([&] { return guest->receive(got) == 3; }, 5000) && got == hello);
    out << " route:" << to_string(guest->status().route) << " " << guest->status().message;
    return out.str();
  }, 30'000);
  EXPECT_EQ(outcome, "connected:1 echo:1 route:direct Connected directly.");
}

// Without a gateway the internet route shows the mapper's texts, and the room
// (a stand-in inside the LAN namespace) still brings the friend.
TEST_F(NetPortMapperLab, OnlineRoomWorksWithoutAGateway) {
  fresh_lab(false);
  if (IsSkipped()) return;
  RoomsServerOptions server_options;
  server_options.prefix = {"ip", "netns", "exec", lab_->lan};
  RoomsServer server(server_options);
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  const std::string url = server.url();
  const std::string outcome = lab_->run_in(lab_->lan, [&] {
    OnlineOptions options;
    options.server = url;
    options.game = "1A2B3C4D";
    options.player_name = "Lab";
    options.port_mapper.stun_servers = {};
    options.port_mapper.route_target = *parse_ipv4(NetLab::kWanHost);
    auto host = OnlineLink::host(options);
    std::ostringstream out;
    // The LAN code is for this namespace's address, and LAN questions get the race.
    std::string error;
    Socket asker = Socket::udp_lan(0x7F000001, 0, error);
    const std::optional<LanRace> race = ask_lan_race(asker, kLanPort, 5000);
    const OnlineStatus early = host->status();
    out << "lan:" << static_cast<int>(early.lan.state) << " " << early.lan.address.substr(0, 10) << " answer:"
        << (race && race->name == "Lab" && race->secret == DirectCode::decode(early.lan.code).value_or(DirectCode{}).secret) << " ";
    testing::eventually([&] {
      const OnlineStatus s = host->status();
      return s.room.state == RouteState::ready && s.internet.state == RouteState::failed;
    }, 15'000);
    const OnlineStatus ready = host->status();
    out << "internet:" << static_cast<int>(ready.internet.state) << " note:" << one_line(ready.internet.note)
        << " detail:" << !ready.internet.detail.empty() << " state:" << static_cast<int>(ready.state);
    OnlineOptions guest_options = options;
    guest_options.try_direct = false;
    auto guest = OnlineLink::join(guest_options, ready.room.code);
    out << " connected:" << testing::eventually([&] { return host->connected() && guest->connected(); }, 10'000);
    const std::vector<uint8_t> hello = {'h', 'i'};
    host->send(hello);
    std::vector<uint8_t> got(2);
    out << " bytes:" << (testing::eventually([&] { return guest->receive(got) == 2; }, 5000) && got == hello);
    out << " route:" << to_string(guest->status().route);
    return out.str();
  }, 40'000);
  EXPECT_EQ(outcome,
            "lan:2 10.77.0.2: answer:1 internet:3 note:UPnP: no router answered.|NAT-PMP: no router address.| "
            "detail:1 state:1 connected:1 "
            "bytes:1 route:via server");
}

}  // namespace
}  // namespace zolta::net
