// The three ways the port mapper opens and closes the game's port on the
// router: UPnP IGD, NAT-PMP and PCP.
#include <arpa/inet.h>
#include <natpmp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/port_mapper_state.h"
#include "net/system_random.h"
#include "net/udp_exchange.h"

// Exported by libnatpmp, whose installed headers do not declare it.
extern "C" int getdefaultgateway(in_addr_t* addr);

namespace zolta::net {

namespace {

constexpr const char* kDescription = "ZOLTA! 2026 online race";
constexpr const char* kTypes[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                  "urn:schemas-upnp-org:service:WANIPConnection:1",
                                  "urn:schemas-upnp-org:service:WANPPPConnection:1", nullptr};
constexpr int kUpnpSearchMs = 2000;
constexpr int kUpnpAttempts = 10;
constexpr int kUpnpConflict = 718;
constexpr int kUpnpOnlyPermanentLeases = 725;
constexpr int64_t kNatPmpWaitMs = 1500;
constexpr int64_t kNatPmpUnmapWaitMs = 1000;
constexpr int64_t kPcpWaitMs = 1500;
constexpr uint16_t kPcpPort = 5351;
constexpr uint32_t kLifetimeSeconds = 3600;

std::string upnp_error_text(int code) {
  const char* text = strupnperror(code);
  return std::to_string(code) + " " + (text != nullptr ? text : "unknown error");
}

// Reads libnatpmp's answer, sleeping 25 ms between looks, until it has one,
// reports an error, `limit_ms` pass or `stop` is set.
bool natpmp_answer(natpmp_t& np, natpmpresp_t& response, int64_t limit_ms, const std::atomic<bool>& stop) {
  const int64_t start = steady_now_ms();
  while (steady_now_ms() - start < limit_ms && !stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const int r = readnatpmpresponseorretry(&np, &response);
    if (r == NATPMP_TRYAGAIN) continue;
    return r >= 0;
  }
  return false;
}

// One search for routers, shared by the mapper's thread and the thread that searches.
struct UpnpSearch {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool abandoned = false;  // the mapper stopped waiting: the searcher frees what it finds
  UPNPDev* devices = nullptr;
};

UPNPDev* discover(const std::string& interface_address) {
  int error = 0;
  return upnpDiscoverDevices(kTypes, kUpnpSearchMs, interface_address.empty() ? nullptr : interface_address.c_str(),
                             nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 1);
}

// The library's search can't be cut short, so it runs on a thread of its own that a
// stopping mapper leaves behind: the search changes nothing on the router, and it ends
// by itself when its time is up. Nothing when `stop` came first.
UPNPDev* search_routers(const std::string& interface_address, const std::atomic<bool>& stop) {
  auto search = std::make_shared<UpnpSearch>();
  try {
    std::thread([search, interface_address] {
      UPNPDev* found = discover(interface_address);
      std::lock_guard lock(search->mutex);
      if (search->abandoned) {
        freeUPNPDevlist(found);
        return;
      }
      search->devices = found;
      search->done = true;
      search->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return discover(interface_address);
  }
  std::unique_lock lock(search->mutex);
  while (!search->done && !stop) search->done_signal.wait_for(lock, std::chrono::milliseconds(25));
  if (!search->done) search->abandoned = true;
  return search->devices;
}

}  // namespace

bool PortMapper::map_upnp(RouterMapping& m) {
  if (stop) return false;
  const uint32_t outward = outward_ipv4(options.route_target);
  const std::string interface_address = outward != 0 ? format_ipv4(outward) : "";
  UPNPDev* devices = search_routers(interface_address, stop);
  if (stop) {
    if (devices != nullptr) freeUPNPDevlist(devices);
    return false;
  }
  if (devices == nullptr) {
    m.log += "UPnP: no router answered.\n";
    return false;
  }
  char lan[64] = {};
#if MINIUPNPC_API_VERSION >= 18
  char wan[64] = {};
  const int igd = UPNP_GetValidIGD(devices, &router->urls, &router->data, lan, sizeof lan, wan, sizeof wan);
#else
  const int igd = UPNP_GetValidIGD(devices, &router->urls, &router->data, lan, sizeof lan);
#endif
  freeUPNPDevlist(devices);
  if (igd == 0) {
    m.log += "UPnP: devices answered, but none is an internet gateway.\n";
    return false;
  }
  router->urls_held = true;
  m.local_address = lan;
#if MINIUPNPC_API_VERSION >= 18
  if (const auto address = parse_ipv4(wan)) m.external_ipv4 = *address;
#endif
  char external_text[40] = {};
  if (UPNP_GetExternalIPAddress(router->urls.controlURL, router->data.first.servicetype, external_text) ==
      UPNPCOMMAND_SUCCESS) {
    if (const auto address = parse_ipv4(external_text)) m.external_ipv4 = *address;
  }
  const char* root = router->urls.rootdescURL;
  m.log += std::string("UPnP: router at ") + (root != nullptr && root[0] != '\0' ? root : "?") +
           ", its internet address " + (m.external_ipv4 != 0 ? format_ipv4(m.external_ipv4) : "unknown") + ".\n";
#if MINIUPNPC_API_VERSION >= 18
  const bool connected = igd == 1;
  const bool private_wan = igd == 2;
#else
  // Version 17 answers 1 for a connected gateway and 2 for one that isn't
  // connected, or whose internet address the library judged reserved; whether
  // the address is a public one is judged here.
  const bool connected = igd == 1;
  const bool private_wan = (igd == 1 || igd == 2) && m.external_ipv4 != 0 && !ipv4_public(m.external_ipv4);
#endif
  if (private_wan) {
    m.log += "UPnP: the router's internet address isn't a public one.\n";
    return false;
  }
  if (!connected) {
    m.log += "UPnP: the router says it isn't connected.\n";
    return false;
  }
  const std::string internal = std::to_string(port);
  for (int i = 0; i < kUpnpAttempts; ++i) {
    const uint32_t external = uint32_t{port} + static_cast<uint32_t>(i);
    if (external > 65535) break;  // never wrap around to low ports
    const std::string external_text_port = std::to_string(external);
    int code = UPNP_AddPortMapping(router->urls.controlURL, router->data.first.servicetype,
                                   external_text_port.c_str(), internal.c_str(), lan, kDescription, "TCP", nullptr,
                                   "3600");
    router->upnp_lease = "3600";
    if (code == kUpnpOnlyPermanentLeases) {
      code = UPNP_AddPortMapping(router->urls.controlURL, router->data.first.servicetype,
                                 external_text_port.c_str(), internal.c_str(), lan, kDescription, "TCP", nullptr,
                                 "0");
      router->upnp_lease = "0";
    }
    if (code == UPNPCOMMAND_SUCCESS) {
      m.method = RouterMapping::Method::upnp;
      m.external_port = static_cast<uint16_t>(external);
      m.log += "UPnP: forwarding TCP port " + external_text_port + " to " + lan + ":" + internal + ".\n";
      return true;
    }
    m.log += "UPnP: forwarding TCP port " + external_text_port + " refused (" + upnp_error_text(code) + ").\n";
    if (code != kUpnpConflict) return false;
  }
  return false;
}

bool PortMapper::map_natpmp(RouterMapping& m) {
  if (stop) return false;
  natpmp_t np;
  if (initnatpmp(&np, 0, 0) < 0) {
    m.log += "NAT-PMP: no router address.\n";
    return false;
  }
  natpmpresp_t response{};
  if (sendpublicaddressrequest(&np) < 0 || !natpmp_answer(np, response, kNatPmpWaitMs, stop) ||
      response.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
    m.log += "NAT-PMP: no answer from the router.\n";
    closenatpmp(&np);
    return false;
  }
  m.external_ipv4 = ntohl(response.pnu.publicaddress.addr.s_addr);
  m.log += "NAT-PMP: the router's internet address is " + format_ipv4(m.external_ipv4) + ".\n";
  if (sendnewportmappingrequest(&np, NATPMP_PROTOCOL_TCP, port, port, kLifetimeSeconds) < 0 ||
      !natpmp_answer(np, response, kNatPmpWaitMs, stop) || response.type != NATPMP_RESPTYPE_TCPPORTMAPPING) {
    m.log += "NAT-PMP: the router refused to forward the port.\n";
    closenatpmp(&np);
    return false;
  }
  m.method = RouterMapping::Method::natpmp;
  m.external_port = response.pnu.newportmapping.mappedpublicport;
  m.log += "NAT-PMP: forwarding TCP port " + std::to_string(m.external_port) + ".\n";
  closenatpmp(&np);
  return true;
}

bool PortMapper::map_pcp(RouterMapping& m, bool renewal) {
  if (stop) return false;
  in_addr_t gateway = 0;
  if (getdefaultgateway(&gateway) < 0) return false;
  router->gateway = ntohl(gateway);
  std::string error;
  Socket socket = Socket::udp(false, error);
  if (socket.fd < 0) return false;
  const SocketAddress to = SocketAddress::ipv4(router->gateway, kPcpPort);
  if (!socket.connect_udp(to)) return false;
  const auto local = socket.local_address();
  if (!local || local->ipv6) return false;
  router->client_ipv4 = local->ipv4();
  // A renewal must name the mapping it renews: the router knows it by its nonce.
  if (!renewal) system_random_bytes(router->nonce);
  const auto request = pcp_map_request(router->client_ipv4, router->nonce, port, port, kLifetimeSeconds);
  std::optional<PcpAnswer> answer;
  udp_exchange(socket, to, request, kPcpWaitMs, &stop, 1100, [&](std::span<const uint8_t> datagram) {
    answer = pcp_parse_map_response(datagram, router->nonce);
    return answer.has_value();
  });
  if (answer && answer->nat_pmp_only) {
    m.log += "PCP: the router only speaks NAT-PMP.\n";
    return false;
  }
  if (answer && answer->result != 0) {
    m.log += "PCP: the router refused (result " + std::to_string(answer->result) + ").\n";
    return false;
  }
  if (answer) {
    m.method = RouterMapping::Method::pcp;
    m.external_port = answer->external_port;
    if (answer->external_ipv4 != 0) m.external_ipv4 = answer->external_ipv4;
    m.local_address = format_ipv4(router->client_ipv4);
    m.log += "PCP: forwarding TCP port " + std::to_string(answer->external_port) + ".\n";
    return true;
  }
  m.log += "PCP: no answer from the router.\n";
  return false;
}

void PortMapper::unmap() {
  if (unmapped) return;
  unmapped = true;
  switch (router->method) {
    case RouterMapping::Method::pcp: {
      std::string error;
      Socket socket = Socket::udp(false, error);
      if (socket.fd >= 0) {
        socket.send_to(SocketAddress::ipv4(router->gateway, kPcpPort),
                       pcp_map_request(router->client_ipv4, router->nonce, port, 0, 0));
      }
      break;
    }
    case RouterMapping::Method::natpmp: {
      natpmp_t np;
      if (initnatpmp(&np, 0, 0) >= 0) {
        natpmpresp_t response{};
        const std::atomic<bool> never{false};
        if (sendnewportmappingrequest(&np, NATPMP_PROTOCOL_TCP, port, 0, 0) >= 0) {
          natpmp_answer(np, response, kNatPmpUnmapWaitMs, never);
        }
        closenatpmp(&np);
      }
      break;
    }
    case RouterMapping::Method::upnp: {
      const std::string external = std::to_string(router->mapped_port);
      UPNP_DeletePortMapping(router->urls.controlURL, router->data.first.servicetype, external.c_str(), "TCP",
                             nullptr);
      break;
    }
    case RouterMapping::Method::none: break;
  }
  if (router->urls_held) {
    FreeUPNPUrls(&router->urls);
    router->urls_held = false;
  }
}

}  // namespace zolta::net
