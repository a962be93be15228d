// Whether the friend's program can reach this computer directly over the
// internet, judged from the port mapper's findings, and what to do if not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zolta::net {

struct RouterMapping {
  enum class Method : int32_t { none = 0, upnp = 1, natpmp = 2, pcp = 3 };

  Method method = Method::none;
  uint16_t external_port = 0;
  uint32_t external_ipv4 = 0;  // host order; 0 when the router didn't tell
  std::string local_address;
  std::string log;  // one line per step, each ending in a line feed
};

const char* to_string(RouterMapping::Method method);

struct Reachability {
  enum Verdict : int32_t { reachable = 0, no_address = 1, no_port = 2, shared_address = 3, double_nat = 4 };

  int32_t verdict = no_address;
  uint32_t public_ipv4 = 0;
  uint16_t port = 0;
  std::string problem;
  std::string advice;
};

Reachability judge_reachability(const RouterMapping& mapping, std::optional<uint32_t> stun_ipv4, uint16_t port,
                                bool forwarded_by_hand, bool asked_stun);

}  // namespace zolta::net
