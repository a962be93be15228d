// Unmasked WebSocket frames as a server sends them, for the tests of the
// frame decoder and of the connection.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zolta::net::testing {

// `first` is the FIN and opcode byte; the shortest length form is used.
inline std::vector<uint8_t> server_frame(uint8_t first, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out = {first};
  if (payload.size() <= 125) {
    out.push_back(static_cast<uint8_t>(payload.size()));
  } else if (payload.size() <= 65535) {
    out.push_back(126);
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<uint8_t>(payload.size()));
  } else {
    out.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(payload.size() >> shift));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline std::vector<uint8_t> server_frame(uint8_t first, const std::vector<uint8_t>& payload) {
  return server_frame(first, std::span<const uint8_t>(payload));
}

inline std::vector<uint8_t> server_frame(uint8_t first, std::string_view payload) {
  return server_frame(first, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

}  // namespace zolta::net::testing
