// A router's internet connection as UPnP offers it: the control addresses read
// from its description, and the SOAP actions sent to them, each within a deadline.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_answer.h"

namespace zolta::net {

struct UpnpControl {
  HttpUrl url;               // on the device that answered the search
  std::string service_type;  // "urn:schemas-upnp-org:service:WANIPConnection:1", ...
};

inline constexpr size_t kUpnpMaxAnswerBytes = 65'536;

struct IgdDescription {
  std::vector<UpnpControl> services;  // its WAN connections, the first one first
  std::string problem;                // for a log line, when a service was refused
};

// The WAN connection services of `description`, read from `location` on `device`;
// a control address on another computer or on loopback is refused.
IgdDescription read_igd_description(std::string_view description, const HttpUrl& location, uint32_t device);

struct IgdFetch {
  bool fetched = false;
  IgdDescription description;
  std::string problem;      // for a log line, when not fetched
  uint32_t local_ipv4 = 0;  // this computer's address toward the device
};

IgdFetch fetch_igd(const HttpUrl& location, uint32_t device, int64_t deadline_ms, const std::atomic<bool>& stop);

struct UpnpReply {
  int code = 0;  // 0 done, an UPnP error code, or negative (miniupnpc's codes) when no usable answer came
  std::string error;  // for a negative code: why
  std::vector<std::pair<std::string, std::string>> values;

  std::string value(std::string_view name) const;
};

std::string soap_request(const UpnpControl& control, std::string_view action, std::string_view arguments);
UpnpReply read_soap_answer(int http_status, std::string_view body);
// `arguments`: the action's elements, "<NewExternalPort>26989</NewExternalPort>...".
UpnpReply upnp_action(const UpnpControl& control, std::string_view action, std::string_view arguments,
                      int64_t deadline_ms, const std::atomic<bool>& stop);

}  // namespace zolta::net
