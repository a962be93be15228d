/*
 * Asks the local network for internet gateways by multicast and gathers the devices that answer.
 * ssdp_search sends one question per entry of kTypes, then takes datagrams in short looks and
 * hands them to read_ssdp_answer, which accepts a description address only when it lies on the
 * sender itself. Once a sender has been kept or refused, its later answers are passed over.
 * Keeping the gateway ends the search early; otherwise it runs until the time limit or `stop`.
 */
#include "net/ssdp.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>

#include "assets/printable.h"
#include "net/socket.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

constexpr const char* kTypes[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                  "urn:schemas-upnp-org:service:WANIPConnection:1",
                                  "urn:schemas-upnp-org:service:WANPPPConnection:1"};
constexpr uint32_t kGroup = 0xEFFFFFFA;  // 239.255.255.250
constexpr uint16_t kSsdpPort = 1900;
constexpr size_t kDatagramBytes = 1536;
constexpr int kDatagramsPerLook = 64;
constexpr int64_t kLookMs = 50;
constexpr size_t kShownLocationBytes = 80;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Header names may arrive as LOCATION, Location or location, so ASCII letters are compared without
// case. The length test comes first because the loop indexes `text` by the length of `start`.
bool starts_without_case(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    if (lower(text[i]) != lower(start[i])) return false;
  }
  return true;
}

void set_multicast(const Socket& socket, uint32_t interface_ipv4) {
  const int fd = static_cast<int>(socket.fd);
  in_addr at{};
  at.s_addr = htonl(interface_ipv4);
  if (interface_ipv4 != 0) setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &at, sizeof at);
  // With a TTL of 2 the question can cross one router at most.
  const unsigned char ttl = 2;
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}

}  // namespace

std::string ssdp_request(std::string_view search_type) {
  // HOST repeats kGroup and kSsdpPort as text, so the three have to change together. MX: 1 allows
  // a device to delay its answer by up to a second, which the caller's time limit has to leave
  // room for.
  std::string request = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: ";
  request.append(search_type).append("\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n");
  return request;
}

std::optional<SsdpAnswer> read_ssdp_answer(std::string_view datagram, uint32_t sender) {
  if (!starts_without_case(datagram, "HTTP/1.1 200")) return std::nullopt;
  // Starts behind the status line. `at` is the line break that ends the current line, so a last
  // line without one is still examined before the loop stops.
  for (size_t at = datagram.find("\r\n"); at != std::string_view::npos;) {
    const size_t start = at + 2;
    at = datagram.find("\r\n", start);
    std::string_view line = datagram.substr(start, at == std::string_view::npos ? datagram.npos : at - start);
    if (!starts_without_case(line, "location:")) continue;
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    SsdpAnswer answer;
    // The first LOCATION line decides the result, usable or refused; later ones aren't looked at.
    if (auto url = parse_http_url(line); url && url->ipv4 == sender) {
      answer.location = std::move(url);
    } else {
      answer.refused = printable_text(line, kShownLocationBytes);
    }
    return answer;
  }
  return std::nullopt;
}

SsdpSearch ssdp_search(uint32_t interface_ipv4, uint32_t gateway, int64_t limit_ms, const std::atomic<bool>& stop) {
  SsdpSearch search;
  std::string error;
  Socket socket = interface_ipv4 != 0 ? Socket::udp_lan(interface_ipv4, 0, error) : Socket::udp(false, error);
  if (socket.fd < 0) return search;
  set_multicast(socket, interface_ipv4);
  const SocketAddress group = SocketAddress::ipv4(kGroup, kSsdpPort);
  for (const char* type : kTypes) {
    const std::string request = ssdp_request(type);
    socket.send_to(group, std::span(reinterpret_cast<const uint8_t*>(request.data()), request.size()));
  }
  std::vector<uint32_t> heard;  // devices kept or refused, each once
  size_t others = 0;
  size_t refusals = 0;
  bool gateway_kept = false;
  std::array<uint8_t, kDatagramBytes> buffer{};
  const int64_t end_ms = steady_now_ms() + limit_ms;
  while (!stop && !gateway_kept && steady_now_ms() < end_ms) {
    PollItem item{&socket, true};
    // With 400 ms left this waits up to 50, with 30 ms left up to 30, so `stop` is looked at
    // regularly. The lower bound covers a deadline that passed since the loop test.
    wait_sockets(std::span<PollItem>(&item, 1), nullptr,
                 static_cast<int32_t>(std::clamp<int64_t>(end_ms - steady_now_ms(), 0, kLookMs)));
    SocketAddress from;
    // The cap returns control to the outer loop, so a steady stream of datagrams can't hold off
    // the deadline or `stop`.
    for (int i = 0; i < kDatagramsPerLook; ++i) {
      const auto size = socket.receive_datagram(buffer, from);
      if (!size) break;
      const uint64_t got = *size;
      // A datagram that fills the buffer can't be told from a longer one that was cut, so 1535
      // bytes is the longest one read.
      if (got >= buffer.size() || from.ipv6) continue;  // cut short, or not ours
      const uint32_t sender = from.ipv4();
      const bool is_gateway = gateway != 0 && sender == gateway;
      if (std::find(heard.begin(), heard.end(), sender) != heard.end()) continue;
      // With both quotas used up, only the gateway can still change the result, so other answers
      // aren't even parsed.
      if (!is_gateway && others == kSsdpMaxDevices && refusals == kSsdpMaxDevices) continue;
      const auto answer =
          read_ssdp_answer(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), sender);
      if (!answer) continue;
      if (!answer->location) {
        // The quota bounds the log. A sender passed over here isn't put in `heard`, so a later
        // usable answer from it can still be kept.
        if (refusals == kSsdpMaxDevices && !is_gateway) continue;
        if (!is_gateway) ++refusals;
        heard.push_back(sender);
        search.log += "UPnP: the device at " + format_ipv4(sender) +
                      " gave a description address that isn't its own (" + answer->refused + "); not used.\n";
        continue;
      }
      if (!is_gateway && others == kSsdpMaxDevices) continue;
      heard.push_back(sender);
      if (is_gateway) {
        // The gateway goes in front of devices that answered sooner, and doesn't count towards
        // kSsdpMaxDevices.
        search.devices.insert(search.devices.begin(), SsdpDevice{sender, *answer->location});
        gateway_kept = true;
        break;
      }
      ++others;
      search.devices.push_back(SsdpDevice{sender, *answer->location});
    }
  }
  return search;
}

}  // namespace zolta::net
