// A small router for the answers a real one never gives: UPnP IGD (SSDP,
// description, SOAP control), NAT-PMP and PCP, each with scripted answers,
// recording every request it gets.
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
  // The host of the LOCATION in search answers (empty: lan_address), and the
  // control URL that the description gives.
  std::string location_host;
  std::string control_url = "/ctl/IPConn";
  // How the description goes: whole, as a body that never ends (sent as fast as
  // it goes), or never (the connection is held open without a word).
  enum class Description { whole, endless, silent };
  Description description = Description::whole;
  bool silent_delete = false;  // DeletePortMapping gets no answer, the connection held open
  // A flood of search answers for this long from each of `strangers` (addresses the
  // test gave the router's LAN side), each answer with a description of its own
  // (none of them is there); the router's own answer comes halfway, or never with
  // `silent_search`.
  int search_flood_ms = 0;
  std::vector<std::string> strangers;
  bool silent_search = false;
  bool record_http = false;  // also record "GET <address> <path>" and "SOAP <address> <action>"
  bool natpmp = false;
  int natpmp_port = -1;      // the public port NAT-PMP answers; -1: the one asked for
  int natpmp_lifetime = -1;  // -1: the one asked for
  bool pcp = false;
  enum class PcpMode { normal, wrong_nonce, nat_pmp_only };
  PcpMode pcp_mode = PcpMode::normal;
  int pcp_answers = 1;  // sent for each request: more make a flood
  // Result codes of successive MAP requests that aren't deletions; the last repeats.
  std::vector<int> pcp_results = {0};
  int pcp_port = -1;      // the external port PCP answers; -1: the one asked for
  int pcp_lifetime = -1;  // -1: the one asked for
};

// Serves until it gets SIGTERM; appends one line per request to `record_file`:
//   "ADD <external port> <internal port> <client> <lease> -> <answer>"
//   "DELETE <external port>"
//   "MAP <lifetime> <nonce hex> <internal port> <external port> -> <result>"
//   "NATPMP <internal port> <external port> <lifetime> -> <port> <lifetime>"
// Once its sockets are open it makes the file ready_file(record_file).
[[noreturn]] void run_fake_router(const FakeRouterConfig& config, const std::string& record_file);

// The file whose being there says that the router serving `record_file` answers.
inline std::string ready_file(const std::string& record_file) { return record_file + ".ready"; }

}  // namespace zolta::net::testing
