/*
 * Turns the router's answer and the address seen by STUN into one verdict with texts for the
 * player. The router's address is judged first, then the STUN address, and only if neither rules
 * out a direct connection does the port decide. Zero stands for an unknown address throughout.
 */
#include "net/reachability.h"

#include "net/address.h"

namespace zolta::net {

namespace {

constexpr const char* kHostInstead = "Or ask your friend to host instead.";

Reachability shared_address(uint32_t router, uint32_t seen) {
  Reachability r;
  r.verdict = Reachability::shared_address;
  r.problem = "Your internet provider shares one internet address between many customers (carrier-grade NAT";
  // Both addresses are named only when both are known and differ; otherwise the sentence closes
  // without them.
  if (router != 0 && seen != 0 && router != seen) {
    r.problem += ": your router has " + format_ipv4(router) + ", the internet sees " + format_ipv4(seen);
  }
  r.problem += "), so your friend can't connect to you directly.";
  r.advice = kHostInstead;
  return r;
}

// Sets the verdict and the texts only, so an address and port already stored in r survive.
void no_port_texts(Reachability& r, uint16_t port) {
  r.verdict = Reachability::no_port;
  r.problem =
      "Your router didn't open a port for the game: it doesn't do UPnP or NAT-PMP, or they're switched off in its "
      "settings.";
  r.advice = "Switch UPnP on in your router, or forward TCP port " + std::to_string(port) +
             " to this computer yourself. " + kHostInstead;
}

}  // namespace

const char* to_string(RouterMapping::Method method) {
  switch (method) {
    case RouterMapping::Method::none: return "none";
    case RouterMapping::Method::upnp: return "UPnP";
    case RouterMapping::Method::natpmp: return "NAT-PMP";
    case RouterMapping::Method::pcp: return "PCP";
  }
  return "?";
}

Reachability judge_reachability(const RouterMapping& mapping, std::optional<uint32_t> stun_ipv4, uint16_t port,
                                bool forwarded_by_hand, bool asked_stun) {
  const uint32_t router = mapping.external_ipv4;
  uint32_t candidate = 0;
  if (router != 0) {
    // Tested before the public check, so that a shared address is reported as carrier-grade NAT
    // and not as a second router.
    if (ipv4_shared(router)) return shared_address(router, stun_ipv4.value_or(0));
    if (!ipv4_public(router)) {
      Reachability r;
      r.verdict = Reachability::double_nat;
      r.problem = "Your router is behind another router (its internet address is " + format_ipv4(router) +
                  "), so your friend can't connect to you directly.";
      r.advice = kHostInstead;
      return r;
    }
    candidate = router;
  }
  if (stun_ipv4) {
    const uint32_t seen = *stun_ipv4;
    if (ipv4_shared(seen)) return shared_address(router, seen);
    // A public router address that differs from the one the internet sees means another
    // translation lies beyond the router.
    if (router != 0 && router != seen) return shared_address(router, seen);
    candidate = seen;
  }
  const bool mapped = mapping.method != RouterMapping::Method::none;
  Reachability r;
  // Nobody looked for the address here, so the missing port is reported instead of a broken
  // internet connection.
  if (candidate == 0 && !asked_stun && !mapped) {
    no_port_texts(r, port);
    return r;
  }
  if (candidate != 0 && ipv4_public(candidate)) {
    r.public_ipv4 = candidate;
    // The router may have granted another port: with 40001 mapped for local port 40000, the friend
    // needs 40001.
    r.port = mapped ? mapping.external_port : port;
    if (!mapped && !forwarded_by_hand) {
      no_port_texts(r, port);
    } else {
      r.verdict = Reachability::reachable;
    }
    return r;
  }
  // Left over are an address that stayed unknown after STUN was asked or a port was mapped, and a
  // STUN address that is neither shared nor public.
  r.verdict = Reachability::no_address;
  r.problem = "Couldn't find your internet address: there's no internet connection, or the network blocks it.";
  r.advice = "Check your connection.";
  return r;
}

}  // namespace zolta::net
