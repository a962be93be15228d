/*
 * Translates between the program's SocketAddress and the system's address structures in both
 * directions. Ports and IPv4 addresses are in host order on the program's side and network order
 * on the system's, while IPv6 bytes are copied as they are.
 */
#include "net/system_address.h"

#include <netinet/in.h>

#include <cstring>

namespace zolta::net {

std::optional<SocketAddress> from_system_address(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET) {
    sockaddr_in v4;
    // Copying into a local structure avoids reading through a pointer of another type. The caller
    // has to supply as many bytes as the family implies, since no length is passed in.
    std::memcpy(&v4, address, sizeof v4);
    return SocketAddress::ipv4(ntohl(v4.sin_addr.s_addr), ntohs(v4.sin_port));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    SocketAddress result;
    std::memcpy(result.bytes.data(), &v6.sin6_addr, 16);
    result.port = ntohs(v6.sin6_port);
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // A dual-stack socket reports IPv4 peers as ::ffff:a.b.c.d; turning them into plain IPv4 lets
    // them compare equal to the same peer seen on an IPv4 socket.
    if (std::memcmp(result.bytes.data(), kMappedPrefix, 12) == 0) {
      const uint32_t v4 = uint32_t{result.bytes[12]} << 24 | uint32_t{result.bytes[13]} << 16 |
                          uint32_t{result.bytes[14]} << 8 | result.bytes[15];
      return SocketAddress::ipv4(v4, result.port);
    }
    result.ipv6 = true;
    result.scope_id = v6.sin6_scope_id;
    return result;
  }
  return std::nullopt;
}

socklen_t to_system_address(const SocketAddress& address, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (address.ipv6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
    v6.sin6_scope_id = address.scope_id;
    std::memcpy(&out, &v6, sizeof v6);
    // The length is that of the family's own structure, not of the larger sockaddr_storage.
    return sizeof v6;
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(address.port);
  v4.sin_addr.s_addr = htonl(address.ipv4());
  std::memcpy(&out, &v4, sizeof v4);
  return sizeof v4;
}

}  // namespace zolta::net
