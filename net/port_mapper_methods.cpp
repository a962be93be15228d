// The three ways the port mapper opens and closes the game's port on the
// router: UPnP IGD, NAT-PMP and PCP.
#include <arpa/inet.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>

#include <algorithm>
#include <thread>

#include "net/port_mapper_state.h"
#include "net/ssdp.h"
#include "net/system_random.h"
#include "net/udp_exchange.h"

// Exported by libnatpmp, whose installed headers do not declare it.
extern "C" int getdefaultgateway(in_addr_t* addr);

namespace zolta::net {

namespace {

constexpr const char* kDescription = "ZOLTA! 2026 online race";
constexpr int64_t kUpnpSearchMs = 2000;
constexpr int64_t kUpnpStepMs = 10'000;     // the whole UPnP step, search included
constexpr int64_t kUpnpExchangeMs = 3000;   // one description or control request
constexpr int64_t kUpnpRemoveMs = 750;      // the removal as the mapper stops
constexpr int kUpnpAttempts = 10;
// Another mapping already holds the external port; map_upnp then tries the next one.
constexpr int kUpnpConflict = 718;
// The router accepts no limited lease; map_upnp repeats the request with lease 0.
constexpr int kUpnpOnlyPermanentLeases = 725;
constexpr int64_t kNatPmpWaitMs = 1500;
constexpr int64_t kNatPmpUnmapWaitMs = 750;
constexpr int64_t kPcpWaitMs = 1500;
constexpr uint16_t kPcpPort = 5351;
// The lifetime asked for. NAT-PMP and PCP routers may grant another, and the granted one sets the
// pace of renewals.
constexpr uint32_t kLifetimeSeconds = 3600;

// "718 ConflictInMappingEntry", or why no answer came: "it didn't answer in time".
std::string upnp_error_text(const UpnpReply& reply) {
  if (reply.code < 0 && !reply.error.empty()) return reply.error;
  const char* text = strupnperror(reply.code);
  return std::to_string(reply.code) + " " + (text != nullptr ? text : "unknown error");
}

// The default gateway, host order; 0 when there is none.
uint32_t default_gateway() {
  in_addr_t gateway = 0;
  return getdefaultgateway(&gateway) < 0 ? 0 : ntohl(gateway);
}

// No exchange outlives the step it belongs to: with 1000 ms of the step left, a request gets 1000
// ms and not 3000.
int64_t exchange_deadline(int64_t step_end_ms) { return std::min(step_end_ms, steady_now_ms() + kUpnpExchangeMs); }

// Builds the arguments for both the first request and its renewals. The parts go into the XML
// unescaped, so they must be plain numbers and a dotted address. An empty remote host lets
// connections in from any address.
std::string mapping_arguments(const std::string& external, const std::string& internal, const std::string& client,
                              const std::string& lease) {
  return "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + external +
         "</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>" + internal +
         "</NewInternalPort><NewInternalClient>" + client +
         "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>" + kDescription +
         "</NewPortMappingDescription><NewLeaseDuration>" + lease + "</NewLeaseDuration>";
}

// Reads libnatpmp's answer, sleeping 25 ms between looks, until it has one,
// reports an error, `limit_ms` pass or `stop` is set.
bool natpmp_answer(natpmp_t& np, natpmpresp_t& response, int64_t limit_ms, const std::atomic<bool>& stop) {
  const int64_t start = steady_now_ms();
  while (steady_now_ms() - start < limit_ms && !stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const int r = readnatpmpresponseorretry(&np, &response);
    // Not an error: no answer has come yet, and the library repeats the request itself when its
    // own timer runs out.
    if (r == NATPMP_TRYAGAIN) continue;
    return r >= 0;
  }
  return false;
}

// One router's connection service found through UPnP, and what it says of itself.
struct IgdChoice {
  HttpUrl location;
  UpnpControl control;
  uint32_t local_ipv4 = 0;
  bool connected = false;
  // Host order; 0 when the service gave no address that could be read.
  uint32_t external_ipv4 = 0;
};

// Of the devices in the order given (the gateway first), the first connection service
// that is connected with a public address, else the first one that answers at all.
std::optional<IgdChoice> choose_igd(const std::vector<SsdpDevice>& devices, int64_t step_end_ms,
                                    const std::atomic<bool>& stop, std::string& log) {
  std::optional<IgdChoice> chosen;
  for (const SsdpDevice& device : devices) {
    // Each request gets a fresh deadline, so one silent device can't use up the time of the whole
    // step.
    const IgdFetch fetch = fetch_igd(device.location, device.address, exchange_deadline(step_end_ms), stop);
    if (stop) return std::nullopt;
    if (!fetch.problem.empty()) log += "UPnP: " + fetch.problem + "\n";
    if (!fetch.description.problem.empty()) log += "UPnP: " + fetch.description.problem + "\n";
    for (const UpnpControl& control : fetch.description.services) {
      IgdChoice found{device.location, control, fetch.local_ipv4};
      const UpnpReply status = upnp_action(control, "GetStatusInfo", "", exchange_deadline(step_end_ms), stop);
      found.connected = status.code == 0 && status.value("NewConnectionStatus") == "Connected";
      const UpnpReply external =
          upnp_action(control, "GetExternalIPAddress", "", exchange_deadline(step_end_ms), stop);
      if (external.code == 0) found.external_ipv4 = parse_ipv4(external.value("NewExternalIPAddress")).value_or(0);
      if (!chosen || (found.connected && ipv4_public(found.external_ipv4))) chosen = found;
      if (chosen->connected && ipv4_public(chosen->external_ipv4)) return chosen;
      // With the step's time used up, further requests would have no time to be answered, so the
      // best choice so far has to do.
      if (stop || steady_now_ms() >= step_end_ms) return chosen;
    }
    if (steady_now_ms() >= step_end_ms) break;
  }
  return chosen;
}

}  // namespace

// Finds a gateway, then asks it for an external port, going upwards from the wanted one while
// ports are taken. What it learns goes to two places: m holds what the result reports, router what
// renewing and removing need later.
bool PortMapper::map_upnp(RouterMapping& m) {
  if (stop) return false;
  // Taken before the search, so a search of the full 2 seconds leaves 8 for the descriptions and
  // control requests.
  const int64_t step_end = steady_now_ms() + kUpnpStepMs;
  const SsdpSearch search = ssdp_search(outward_ipv4(options.route_target), default_gateway(), kUpnpSearchMs, stop);
  if (stop) return false;
  m.log += search.log;
  if (search.devices.empty()) {
    if (search.log.empty()) m.log += "UPnP: no router answered.\n";
    return false;
  }
  const std::optional<IgdChoice> chosen = choose_igd(search.devices, step_end, stop, m.log);
  if (stop) return false;
  if (!chosen) {
    m.log += "UPnP: devices answered, but none is an internet gateway.\n";
    return false;
  }
  // Kept because renew_upnp and unmap must talk to the same service that made the mapping.
  router->upnp = chosen->control;
  const std::string lan = format_ipv4(chosen->local_ipv4);
  // renew_upnp reads this address back from the published result and names it as the client again.
  m.local_address = lan;
  // Set even when the mapping fails below: run() skips the other methods when it sees an address
  // here that isn't public.
  m.external_ipv4 = chosen->external_ipv4;
  m.log += "UPnP: router at " + chosen->location.text() + ", its internet address " +
           (m.external_ipv4 != 0 ? format_ipv4(m.external_ipv4) : "unknown") + ".\n";
  if (m.external_ipv4 != 0 && !ipv4_public(m.external_ipv4)) {
    m.log += "UPnP: the router's internet address isn't a public one.\n";
    return false;
  }
  if (!chosen->connected) {
    m.log += "UPnP: the router says it isn't connected.\n";
    return false;
  }
  const std::string internal = std::to_string(port);
  // For port 26989 the tries run from 26989 to 26998. The internal port stays the same throughout,
  // so only the port the friend connects to changes.
  for (int i = 0; i < kUpnpAttempts && !stop; ++i) {
    const uint32_t external = uint32_t{port} + static_cast<uint32_t>(i);
    if (external > 65535) break;  // never wrap around to low ports
    const std::string external_text_port = std::to_string(external);
    // Set afresh for each port, since the try before may have left it at "0".
    router->upnp_lease = "3600";
    UpnpReply reply = upnp_action(router->upnp, "AddPortMapping",
                                  mapping_arguments(external_text_port, internal, lan, router->upnp_lease),
                                  exchange_deadline(step_end), stop);
    if (reply.code == kUpnpOnlyPermanentLeases) {
      router->upnp_lease = "0";
      reply = upnp_action(router->upnp, "AddPortMapping",
                          mapping_arguments(external_text_port, internal, lan, router->upnp_lease),
                          exchange_deadline(step_end), stop);
    }
    if (reply.code == 0) {
      m.method = RouterMapping::Method::upnp;
      m.external_port = static_cast<uint16_t>(external);
      // 0 marks a mapping that doesn't expire; renew_delay_ms then uses the longest interval.
      router->lease_s = router->upnp_lease == "0" ? 0 : kLifetimeSeconds;
      m.log += "UPnP: forwarding TCP port " + external_text_port + " to " + lan + ":" + internal + ".\n";
      return true;
    }
    if (stop) return false;
    m.log += "UPnP: forwarding TCP port " + external_text_port + (reply.code < 0 ? " failed (" : " refused (") +
             upnp_error_text(reply) + ").\n";
    // Another port helps only against a conflict. After any other refusal, or no answer, UPnP is
    // given up.
    if (reply.code != kUpnpConflict) return false;
  }
  return false;
}

// Asks in two steps, first for the outside address and then for the mapping, and closes the
// library's handle on every path after a successful init. A renewal runs the same steps again,
// with a scratch mapping to catch the log.
bool PortMapper::map_natpmp(RouterMapping& m) {
  if (stop) return false;
  natpmp_t np;
  // The zeros let the library find the default gateway by itself.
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
  // An answer with port 0 or lifetime 0 forwards nothing: the router said no.
  const auto& mapping = response.pnu.newportmapping;
  // mapping refers into response, so its fields mean something only after the second answer has
  // been read and its type checked. The order of these conditions ensures that.
  if (sendnewportmappingrequest(&np, NATPMP_PROTOCOL_TCP, port, port, kLifetimeSeconds) < 0 ||
      !natpmp_answer(np, response, kNatPmpWaitMs, stop) || response.type != NATPMP_RESPTYPE_TCPPORTMAPPING ||
      mapping.privateport != port || mapping.mappedpublicport == 0 || mapping.lifetime == 0) {
    m.log += "NAT-PMP: the router refused to forward the port.\n";
    closenatpmp(&np);
    return false;
  }
  m.method = RouterMapping::Method::natpmp;
  // The router may have picked another port than the one asked for.
  m.external_port = mapping.mappedpublicport;
  // The granted lifetime, which may be shorter than the hour asked for: 1200 s leads to a renewal
  // after 600 s.
  router->lease_s = mapping.lifetime;
  m.log += "NAT-PMP: forwarding TCP port " + std::to_string(m.external_port) + ".\n";
  closenatpmp(&np);
  return true;
}

// Sends one MAP request to the default gateway and waits for a matching answer. The gateway, the
// client address and the nonce stay in router, because unmap has to name the same mapping.
bool PortMapper::map_pcp(RouterMapping& m, bool renewal) {
  if (stop) return false;
  router->gateway = default_gateway();
  if (router->gateway == 0) return false;
  std::string error;
  Socket socket = Socket::udp(false, error);
  if (socket.fd < 0) return false;
  const SocketAddress to = SocketAddress::ipv4(router->gateway, kPcpPort);
  // Connecting a UDP socket sends nothing, but it makes the system pick the local address used
  // towards the router. The request must carry that address, as a PCP router compares it with the
  // sender's.
  if (!socket.connect_udp(to)) return false;
  const auto local = socket.local_address();
  if (!local || local->ipv6) return false;
  router->client_ipv4 = local->ipv4();
  // A renewal must name the mapping it renews: the router knows it by its nonce.
  if (!renewal) system_random_bytes(router->nonce);
  const auto request = pcp_map_request(router->client_ipv4, router->nonce, port, port, kLifetimeSeconds);
  std::optional<PcpAnswer> answer;
  // A datagram that doesn't parse, or has another nonce, returns false and the wait goes on, so a
  // stray packet doesn't end the exchange.
  udp_exchange(socket, to, request, kPcpWaitMs, &stop, 1100, [&](std::span<const uint8_t> datagram) {
    answer = pcp_parse_map_response(datagram, router->nonce);
    return answer.has_value();
  });
  // Tested before the result code, since such an answer has result -1 and would otherwise be
  // logged as a refusal.
  if (answer && answer->nat_pmp_only) {
    m.log += "PCP: the router only speaks NAT-PMP.\n";
    return false;
  }
  if (answer && answer->result != 0) {
    m.log += "PCP: the router refused (result " + std::to_string(answer->result) + ").\n";
    return false;
  }
  if (answer && (answer->external_port == 0 || answer->lifetime == 0)) {
    m.log += "PCP: the router refused to forward the port.\n";
    return false;
  }
  if (answer) {
    router->lease_s = answer->lifetime;
    m.method = RouterMapping::Method::pcp;
    m.external_port = answer->external_port;
    // An answer without an IPv4 address keeps the one an earlier method may have found.
    if (answer->external_ipv4 != 0) m.external_ipv4 = answer->external_ipv4;
    m.local_address = format_ipv4(router->client_ipv4);
    m.log += "PCP: forwarding TCP port " + std::to_string(answer->external_port) + ".\n";
    return true;
  }
  m.log += "PCP: no answer from the router.\n";
  return false;
}

// Called by run() as its last step, when stop is already set. The method recorded in router
// decides how the opening is removed; with none there is nothing to do.
void PortMapper::unmap() {
  if (unmapped) return;
  unmapped = true;
  switch (router->method) {
    case RouterMapping::Method::pcp: {
      std::string error;
      Socket socket = Socket::udp(false, error);
      if (socket.fd >= 0) {
        // Lifetime 0 under the same nonce deletes the mapping. The request goes out once and no
        // answer is awaited.
        socket.send_to(SocketAddress::ipv4(router->gateway, kPcpPort),
                       pcp_map_request(router->client_ipv4, router->nonce, port, 0, 0));
      }
      break;
    }
    case RouterMapping::Method::natpmp: {
      natpmp_t np;
      if (initnatpmp(&np, 0, 0) >= 0) {
        natpmpresp_t response{};
        // stop is set by now and would end the wait at once, so a flag that stays false is passed
        // instead.
        const std::atomic<bool> never{false};
        // Lifetime 0 removes the mapping, which NAT-PMP finds by its private port; the public port
        // is sent as 0.
        if (sendnewportmappingrequest(&np, NATPMP_PROTOCOL_TCP, port, 0, 0) >= 0) {
          natpmp_answer(np, response, kNatPmpUnmapWaitMs, never);
        }
        closenatpmp(&np);
      }
      break;
    }
    case RouterMapping::Method::upnp: {
      const std::atomic<bool> never{false};
      // Names mapped_port, not port: after a conflict the opening may sit a few ports higher. The
      // short deadline bounds how long this request can hold up remove(), which waits for the
      // thread.
      upnp_action(router->upnp, "DeletePortMapping",
                  "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(router->mapped_port) +
                      "</NewExternalPort><NewProtocol>TCP</NewProtocol>",
                  steady_now_ms() + kUpnpRemoveMs, never);
      break;
    }
    case RouterMapping::Method::none: break;
  }
}

// Repeats AddPortMapping with the same ports, client and lease, which the router takes as an
// extension of the existing entry. A mapping made with lease "0" is asked for with "0" again.
bool PortMapper::renew_upnp(std::string& failure) {
  std::string client;
  {
    // The lock is held just for the copy, not during the request, so result() and renewal_log()
    // stay quick for other threads.
    std::lock_guard lock(mutex);
    if (result_) client = result_->mapping.local_address;
  }
  const std::string external = std::to_string(router->mapped_port);
  const UpnpReply reply =
      upnp_action(router->upnp, "AddPortMapping",
                  mapping_arguments(external, std::to_string(port), client, router->upnp_lease),
                  steady_now_ms() + kUpnpExchangeMs, stop);
  if (reply.code == 0) return true;
  failure = "UPnP: " + upnp_error_text(reply) + "\n";
  return false;
}

}  // namespace zolta::net
