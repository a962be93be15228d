// The IPv4 subnets this computer's interfaces sit in, to tell a sender on one
// of our own networks from one anywhere else.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta::net {

struct Ipv4Subnet {
  uint32_t address = 0;  // host order
  uint32_t mask = 0;     // host order, e.g. 0xFFFFFF00 for a /24
};

// The subnet of every IPv4 address of an interface that is up (loopback
// included); empty when the system can't list them.
std::vector<Ipv4Subnet> local_ipv4_subnets();
// True for 127.0.0.0/8 and for an address inside one of `subnets`.
bool ipv4_on_local_network(uint32_t address, const std::vector<Ipv4Subnet>& subnets);

}  // namespace zolta::net
