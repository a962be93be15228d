/*
 * Collects the address and mask of each running IPv4 interface from getifaddrs, and tests an
 * address against such a list in host order.
 */
#include "net/ipv4_subnets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zolta::net {

std::vector<Ipv4Subnet> local_ipv4_subnets() {
  std::vector<Ipv4Subnet> subnets;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return subnets;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface can come without an address or netmask, so both pointers are tested before the
    // family is read and the casts are made.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    subnets.push_back(Ipv4Subnet{ntohl(address->sin_addr.s_addr), ntohl(mask->sin_addr.s_addr)});
  }
  freeifaddrs(list);
  return subnets;
}

bool ipv4_on_local_network(uint32_t address, const std::vector<Ipv4Subnet>& subnets) {
  if ((address >> 24) == 127) return true;
  for (const Ipv4Subnet& subnet : subnets) {
    if ((address & subnet.mask) == (subnet.address & subnet.mask)) return true;
  }
  return false;
}

}  // namespace zolta::net
