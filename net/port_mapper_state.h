// The port mapper thread's private router state, shared by the source files of
// its three methods.
#pragma once

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <string>

#include "net/pcp.h"
#include "net/port_mapper.h"

namespace zolta::net {

struct PortMapper::RouterState {
  UPNPUrls urls{};
  IGDdatas data{};
  bool urls_held = false;
  uint32_t gateway = 0;      // host order
  uint32_t client_ipv4 = 0;  // host order, this computer toward the gateway
  PcpNonce nonce{};
  uint16_t mapped_port = 0;
  RouterMapping::Method method = RouterMapping::Method::none;
  int64_t renew_at_ms = 0;
  std::string upnp_lease = "3600";  // the lease the router took
};

}  // namespace zolta::net
