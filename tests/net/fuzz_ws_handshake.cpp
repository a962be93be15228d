// Fuzz target: the judging of a server's answer to the WebSocket upgrade.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/ws_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = zolta::net::ws::parse_handshake_response(text, "dGhlIHNhbXBsZSBub25jZQ==");
  if (result.state < 0 || result.state > 2 || result.header_length > size) __builtin_trap();
  return 0;
}
