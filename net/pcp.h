// The messages of the PCP client: the MAP request that forwards a TCP port to
// this computer (lifetime 0 removes it) and the reading of the router's answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zolta::net {

using PcpNonce = std::array<uint8_t, 12>;

struct PcpAnswer {
  int32_t result = 0;  // -1 for a NAT-PMP answer
  uint32_t lifetime = 0;
  uint16_t external_port = 0;
  uint32_t external_ipv4 = 0;  // host order; 0 unless IPv4-mapped
  bool nat_pmp_only = false;
};

std::vector<uint8_t> pcp_map_request(uint32_t client_ipv4, const PcpNonce& nonce, uint16_t internal_port,
                                     uint16_t external_port, uint32_t lifetime);
std::optional<PcpAnswer> pcp_parse_map_response(std::span<const uint8_t> message, const PcpNonce& nonce);

}  // namespace zolta::net
