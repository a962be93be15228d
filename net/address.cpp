#include "net/address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "net/system_address.h"

namespace zolta::net {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A port text: decimal digits only, 1 to 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<SocketAddress> parse_ipv6_host(std::string_view host, uint16_t port) {
  const size_t zone = host.find('%');
  if (zone != std::string_view::npos) host = host.substr(0, zone);
  const std::string text(host);
  SocketAddress address;
  address.ipv6 = true;
  address.port = port;
  if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) != 1) return std::nullopt;
  return address;
}

bool in_range(uint32_t address, uint32_t base, int prefix) {
  const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  return (address & mask) == (base & mask);
}

}  // namespace

SocketAddress SocketAddress::ipv4(uint32_t address, uint16_t port) {
  SocketAddress a;
  a.bytes[0] = static_cast<uint8_t>(address >> 24);
  a.bytes[1] = static_cast<uint8_t>(address >> 16);
  a.bytes[2] = static_cast<uint8_t>(address >> 8);
  a.bytes[3] = static_cast<uint8_t>(address);
  a.port = port;
  return a;
}

uint32_t SocketAddress::ipv4() const {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text, uint16_t default_port) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    uint16_t port = default_port;
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      const std::string_view port_text = rest.substr(1);
      if (!port_text.empty()) {
        const auto parsed = parse_port(port_text);
        if (!parsed) return std::nullopt;
        port = *parsed;
      }
    }
    return parse_ipv6_host(host, port);
  }
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons >= 2) return parse_ipv6_host(text, default_port);
  std::string_view host = text;
  uint16_t port = default_port;
  if (colons == 1) {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    if (!port_text.empty()) {
      const auto parsed = parse_port(port_text);
      if (!parsed) return std::nullopt;
      port = *parsed;
    }
  }
  const auto address = parse_ipv4(host);
  if (!address) return std::nullopt;
  return SocketAddress::ipv4(*address, port);
}

std::string SocketAddress::ip_string() const {
  if (!ipv6) return format_ipv4(ipv4());
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, bytes.data(), text, sizeof text) == nullptr) return {};
  return text;
}

std::string SocketAddress::to_string() const {
  if (ipv6) return "[" + ip_string() + "]:" + std::to_string(port);
  return ip_string() + ":" + std::to_string(port);
}

std::optional<uint32_t> parse_ipv4(std::string_view text) {
  uint32_t result = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const size_t length = end - at;
    if (length < 1 || length > 3) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = at; i < end; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > 255) return std::nullopt;
    result = result << 8 | value;
    if (part < 3) {
      if (end >= text.size() || text[end] != '.') return std::nullopt;
      at = end + 1;
    } else if (end != text.size()) {
      return std::nullopt;
    }
  }
  return result;
}

std::string format_ipv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool ipv4_private(uint32_t address) {
  return in_range(address, 0x0A000000, 8) || in_range(address, 0xAC100000, 12) || in_range(address, 0xC0A80000, 16);
}

bool ipv4_shared(uint32_t address) { return in_range(address, 0x64400000, 10); }

bool ipv4_public(uint32_t address) {
  struct Range {
    uint32_t base;
    int prefix;
  };
  static constexpr Range kNotPublic[] = {
      {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
      {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0A80000, 16}, {0xC6120000, 15},
      {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 3},
  };
  return std::none_of(std::begin(kNotPublic), std::end(kNotPublic),
                      [&](const Range& r) { return in_range(address, r.base, r.prefix); });
}

bool ipv6_global(const std::array<uint8_t, 16>& bytes) { return (bytes[0] & 0xE0) == 0x20; }

namespace {

// The usable interface addresses into `list`; false when the system can't list them.
bool usable_addresses(std::vector<SocketAddress>& list) {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return false;
  for (const ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    auto address = from_system_address(entry->ifa_addr);
    if (!address) continue;
    address->port = 0;
    address->scope_id = 0;
    if (!address->ipv6) {
      const uint32_t v4 = address->ipv4();
      if (v4 == 0 || in_range(v4, 0x7F000000, 8) || in_range(v4, 0xA9FE0000, 16)) continue;
    } else if (!ipv6_global(address->bytes)) {
      continue;
    }
    if (std::find(list.begin(), list.end(), *address) == list.end()) list.push_back(*address);
  }
  freeifaddrs(all);
  std::stable_partition(list.begin(), list.end(), [](const SocketAddress& a) { return !a.ipv6; });
  return true;
}

}  // namespace

std::vector<SocketAddress> local_addresses() {
  std::vector<SocketAddress> list;
  usable_addresses(list);
  return list;
}

bool on_a_network() {
  std::vector<SocketAddress> list;
  return !usable_addresses(list) || !list.empty();
}

std::vector<SocketAddress> resolve(const std::string& host, uint16_t port, bool allow_ipv6) {
  std::vector<SocketAddress> list;
  addrinfo hints{};
  hints.ai_family = allow_ipv6 ? AF_UNSPEC : AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* answers = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &answers) != 0) return list;
  for (const addrinfo* a = answers; a != nullptr; a = a->ai_next) {
    auto address = from_system_address(a->ai_addr);
    if (!address) continue;
    address->port = port;
    if (std::find(list.begin(), list.end(), *address) == list.end()) list.push_back(*address);
  }
  freeaddrinfo(answers);
  return list;
}

std::string computer_name() {
  char name[256] = {};
  if (gethostname(name, 255) != 0) return {};
  name[255] = '\0';
  return name;
}

}  // namespace zolta::net
