// A direct code: the host's IPv4 address, TCP port and a random secret packed
// into 12 or 16 symbols of the code alphabet with a check symbol.
//
// Layout (bits most significant first, cut into 5-bit symbols, then one Luhn
// mod 32 check symbol; shown in groups of four joined by hyphens):
//   short, port 26989 and secret below 2^21:  01 | ipv4:32 | secret:21            = 55 bits, 11+1 symbols
//   long, anything else:                      10 | ipv4:32 | port:16 | secret:25  = 75 bits, 15+1 symbols
// The secret is what the guest proves it knows; it is never logged or shown
// apart from inside the code the player hands to a friend.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace zolta::net {

struct DirectCode {
  static constexpr uint16_t kDefaultPort = 26989;
  static constexpr uint32_t kShortSecretBits = 21;
  static constexpr uint32_t kLongSecretBits = 25;

  uint32_t ipv4 = 0;  // host order, first octet in the top byte
  uint16_t port = 0;
  uint32_t secret = 0;

  // The address and port with a secret from one draw of `engine`: its low 21
  // bits for the default port, else its low 25 bits.
  static DirectCode make(uint32_t ipv4, uint16_t port, std::mt19937_64& engine);
  // The hyphenated code text ("XXXX-XXXX-XXXX" or "XXXX-XXXX-XXXX-XXXX").
  std::string encode() const;
  // Reads a typed code (any letter case, spaces, hyphens or underscores
  // between symbols); empty when it is not a valid code. Codes whose address
  // can't be dialled (0.0.0.0/8, multicast 224.0.0.0/4, 255.255.255.255) and
  // port 0 are refused.
  static std::optional<DirectCode> decode(std::string_view text);
  // "code:" and the secret in decimal: the text both peers' proofs hash.
  std::string key() const;

  friend bool operator==(const DirectCode&, const DirectCode&) = default;
};

}  // namespace zolta::net
