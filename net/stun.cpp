/*
 * Finds this computer's public IPv4 address by asking STUN servers one after another.
 * stun_public_ipv4 sends the request through udp_exchange, whose judge lets attribute_end match
 * the answer to the transaction and stun_mapped_address read the address out of it. A server that
 * can't be resolved or stays silent gives way to the next one.
 */
#include "net/stun.h"

#include <algorithm>
#include <cstring>

#include "net/socket.h"
#include "net/udp_exchange.h"
#include "net/system_random.h"
#include "net/wire_bytes.h"

namespace zolta::net {

namespace {

constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr size_t kHeaderBytes = 20;

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// End of the attribute area of an answer to `transaction`, or 0 when the
// message is not such an answer.
size_t attribute_end(std::span<const uint8_t> message, const StunTransaction& transaction) {
  if (message.size() < kHeaderBytes) return 0;
  // The header is 20 bytes: type at 0, attribute length at 2, cookie at 4 and the 12-byte
  // transaction at 8.
  if (get16(message.data()) != kBindingSuccess || get32(message.data() + 4) != kMagicCookie) return 0;
  if (std::memcmp(message.data() + 8, transaction.data(), transaction.size()) != 0) return 0;
  // The stated length is capped by what arrived: 100 stated in a 60-byte message gives min(120,
  // 60) = 60. A matching answer without attributes gives 20, which stays distinct from 0.
  return std::min<size_t>(kHeaderBytes + get16(message.data() + 2), message.size());
}

}  // namespace

std::vector<uint8_t> stun_binding_request(const StunTransaction& transaction) {
  std::vector<uint8_t> request;
  put16(request, 0x0001);
  // The length field counts what follows the header, and this request carries no attributes.
  put16(request, 0);
  put32(request, kMagicCookie);
  request.insert(request.end(), transaction.begin(), transaction.end());
  return request;
}

std::optional<SocketAddress> stun_mapped_address(std::span<const uint8_t> message,
                                                 const StunTransaction& transaction) {
  const size_t end = attribute_end(message, transaction);
  if (end == 0) return std::nullopt;
  std::optional<SocketAddress> mapped;
  size_t at = kHeaderBytes;
  // Padding of the last attribute can carry `at` past `end`; that is tested first because the
  // unsigned `end - at` would wrap to a huge number.
  while (at <= end && end - at >= 4) {
    const uint16_t type = get16(message.data() + at);
    const uint16_t length = get16(message.data() + at + 2);
    if (length > end - at - 4) break;
    const uint8_t* value = message.data() + at + 4;
    // An IPv4 value takes 8 bytes: one unused, the family (1), two for the port and four for the
    // address.
    if ((type == kXorMappedAddress || type == kMappedAddress) && length >= 8 && value[1] == 0x01) {
      uint16_t port = get16(value + 2);
      uint32_t address = get32(value + 4);
      if (type == kXorMappedAddress) {
        // The port is mixed with the cookie's upper half: 0x3326 received, xor 0x2112, gives port
        // 0x1234. This form wins at once, while a plain mapped address is only remembered in case
        // no mixed one follows.
        port ^= static_cast<uint16_t>(kMagicCookie >> 16);
        address ^= kMagicCookie;
        return SocketAddress::ipv4(address, port);
      }
      mapped = SocketAddress::ipv4(address, port);
    }
    // Values are padded to four bytes: a length of 5 moves on by 4 + 8 = 12.
    at += 4 + ((size_t{length} + 3) & ~size_t{3});
  }
  return mapped;
}

std::optional<uint32_t> stun_public_ipv4(const std::vector<std::string>& servers, int32_t timeout_ms,
                                         const std::atomic<bool>* cancel) {
  for (const std::string& server : servers) {
    // A cancelled query asks nobody, not even the resolver.
    if (cancelled(cancel)) return std::nullopt;
    std::string host = server;
    uint16_t port = 3478;
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
      host = server.substr(0, colon);
      // The address parser checks the port behind a dummy host; an entry with an unreadable port
      // is skipped.
      const auto parsed = SocketAddress::parse("0.0.0.0:" + server.substr(colon + 1), 0);
      if (!parsed) continue;
      port = parsed->port;
    }
    const auto addresses = resolve(host, port, false);
    if (addresses.empty()) continue;
    std::string error;
    Socket socket = Socket::udp(false, error);
    if (socket.fd < 0) return std::nullopt;
    StunTransaction transaction;
    // Each server gets a new transaction, so a late answer to an earlier question doesn't match.
    system_random_bytes(transaction);
    std::optional<uint32_t> found;
    udp_exchange(socket, addresses.front(), stun_binding_request(transaction), timeout_ms, cancel, 512,
                 [&](std::span<const uint8_t> answer) {
                   // Rejects foreign datagrams (0) and answers without room for an attribute
                   // (below 24); the exchange then goes on listening.
                   if (attribute_end(answer, transaction) < kHeaderBytes + 4) return false;
                   if (const auto mapped = stun_mapped_address(answer, transaction)) found = mapped->ipv4();
                   return found.has_value();
                 });
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace zolta::net
