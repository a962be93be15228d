// A small router for the answers a real one never gives: UPnP IGD (SSDP,
// description, SOAP control) and PCP, each with scripted answers, recording
// every request it gets.
#pragma once

#include <string>
#include <vector>

namespace zolta::net::testing {

struct FakeRouterConfig {
  std::string lan_address = "10.77.0.1";
  bool upnp = true;
  std::string upnp_external = "192.0.3.7";  // the answer to GetExternalIPAddress
  // Answers to successive AddPortMapping requests (0: success, else an UPnP
  // error code); the last one repeats.
  std::vector<int> add_answers = {0};
  bool pcp = false;
  enum class PcpMode { normal, wrong_nonce, nat_pmp_only };
  PcpMode pcp_mode = PcpMode::normal;
  // Result codes of successive MAP requests that aren't deletions; the last repeats.
  std::vector<int> pcp_results = {0};
};

// Serves until it gets SIGTERM; appends one line per request to `record_file`:
//   "ADD <external port> <internal port> <client> <lease> -> <answer>"
//   "DELETE <external port>"
//   "MAP <lifetime> <nonce hex> <internal port> <external port> -> <result>"
[[noreturn]] void run_fake_router(const FakeRouterConfig& config, const std::string& record_file);

}  // namespace zolta::net::testing
