/*
 * Packs a MAP request into a fixed 60-byte layout and reads the answer back by byte offset. The
 * nonce ties the two together: a PCP answer with another nonce is dropped. Nothing here touches a
 * socket.
 */
#include "net/pcp.h"

#include <cstring>

#include "net/wire_bytes.h"

namespace zolta::net {

namespace {

constexpr size_t kMapBytes = 60;

// An IPv4-mapped IPv6 address: ten zero bytes, two 0xFF bytes and the four address bytes, 16 in
// all.
void put_mapped_v4(std::vector<uint8_t>& out, uint32_t address) {
  out.insert(out.end(), 10, 0);
  out.push_back(0xFF);
  out.push_back(0xFF);
  put32(out, address);
}

}  // namespace

std::vector<uint8_t> pcp_map_request(uint32_t client_ipv4, const PcpNonce& nonce, uint16_t internal_port,
                                     uint16_t external_port, uint32_t lifetime) {
  std::vector<uint8_t> request;
  request.reserve(kMapBytes);
  request.push_back(2);
  request.push_back(1);
  put16(request, 0);
  put32(request, lifetime);
  put_mapped_v4(request, client_ipv4);
  request.insert(request.end(), nonce.begin(), nonce.end());
  request.push_back(6);
  request.insert(request.end(), 3, 0);
  put16(request, internal_port);
  put16(request, external_port);
  // An all-zero IPv4 part suggests no outside address and leaves the choice to the router.
  put_mapped_v4(request, 0);
  return request;
}

std::optional<PcpAnswer> pcp_parse_map_response(std::span<const uint8_t> message, const PcpNonce& nonce) {
  if (message.size() < 4) return std::nullopt;
  PcpAnswer answer;
  // A version 0 answer means the router speaks NAT-PMP. It has no nonce and may be as short as 4
  // bytes, so it is taken before the checks below.
  if (message[0] == 0) {
    answer.result = -1;
    answer.nat_pmp_only = true;
    return answer;
  }
  if (message.size() < kMapBytes || message[0] != 2 || message[1] != 0x81) return std::nullopt;
  if (std::memcmp(message.data() + 24, nonce.data(), nonce.size()) != 0) return std::nullopt;
  answer.result = message[3];
  answer.lifetime = get32(message.data() + 4);
  answer.external_port = get16(message.data() + 42);
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(message.data() + 44, kMappedPrefix, sizeof kMappedPrefix) == 0) {
    answer.external_ipv4 = get32(message.data() + 56);
  }
  return answer;
}

}  // namespace zolta::net
