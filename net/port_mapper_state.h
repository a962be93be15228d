// The port mapper thread's private router state, shared by the source files of
// its three methods.
#pragma once

#include <string>

#include "net/pcp.h"
#include "net/port_mapper.h"
#include "net/upnp_igd.h"

namespace zolta::net {

struct PortMapper::RouterState {
  UpnpControl upnp;          // the router's connection service, once UPnP opened the port
  uint32_t gateway = 0;      // host order
  uint32_t client_ipv4 = 0;  // host order, this computer toward the gateway
  PcpNonce nonce{};
  uint16_t mapped_port = 0;
  RouterMapping::Method method = RouterMapping::Method::none;
  int64_t renew_at_ms = 0;
  uint32_t lease_s = 0;             // the lease the router granted; 0: until removed
  std::string upnp_lease = "3600";  // the lease the router took
};

}  // namespace zolta::net
