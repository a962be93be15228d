// The router search of UPnP: the question multicast to the LAN, the reading of one
// answer, and the search that keeps a handful of answering devices, gateway first.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_answer.h"

namespace zolta::net {

struct SsdpDevice {
  uint32_t address = 0;  // the device that answered, host order
  HttpUrl location;      // its description, on that same address
};

struct SsdpSearch {
  std::vector<SsdpDevice> devices;  // the gateway first, then in the order they answered
  std::string log;                  // one line per device whose answer was refused
};

inline constexpr size_t kSsdpMaxDevices = 4;  // kept besides the gateway

std::string ssdp_request(std::string_view search_type);

struct SsdpAnswer {
  std::optional<HttpUrl> location;  // set when the answer is usable
  std::string refused;              // otherwise, for a log line: the LOCATION given
};

// Nothing unless `datagram` is a search answer ("HTTP/1.1 200" with a LOCATION);
// its LOCATION counts only as an http:// address on `sender` itself.
std::optional<SsdpAnswer> read_ssdp_answer(std::string_view datagram, uint32_t sender);

// Asks from `interface_ipv4` (0: any) for internet gateways, and listens for
// `limit_ms` at most, or until `gateway` answers or `stop` is set; 64 answers of
// at most 1.5 KiB are read per look, one per device kept.
SsdpSearch ssdp_search(uint32_t interface_ipv4, uint32_t gateway, int64_t limit_ms, const std::atomic<bool>& stop);

}  // namespace zolta::net
