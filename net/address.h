// An IPv4 or IPv6 endpoint and the address questions of the online races:
// parsing and printing, address ranges, interface addresses, names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::net {

struct SocketAddress {
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};  // network order; IPv4 in bytes 0-3
  uint16_t port = 0;                // host order
  uint32_t scope_id = 0;

  static SocketAddress ipv4(uint32_t address, uint16_t port);
  static std::optional<SocketAddress> parse(std::string_view text, uint16_t default_port);

  uint32_t ipv4() const;
  std::string ip_string() const;
  std::string to_string() const;

  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// IPv4 addresses travel as host-order numbers, the first dotted number in the
// top byte; 0 means no address.
std::optional<uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(uint32_t address);

bool ipv4_private(uint32_t address);
bool ipv4_shared(uint32_t address);
bool ipv4_public(uint32_t address);
bool ipv6_global(const std::array<uint8_t, 16>& bytes);

// This computer's usable interface addresses, IPv4 first.
std::vector<SocketAddress> local_addresses();
// False when this computer has no usable interface address (only loopback and link-local
// ones): it is on no network at all, and no friend can reach it or be reached. True
// when the system can't tell.
bool on_a_network();
inline constexpr const char* kNotOnANetwork =
    "This computer isn't on a network: connect it to the router (Wi-Fi or cable).";
// The addresses of a host name or address text; blocks for the resolver.
std::vector<SocketAddress> resolve(const std::string& host, uint16_t port, bool allow_ipv6);
std::string computer_name();

}  // namespace zolta::net
