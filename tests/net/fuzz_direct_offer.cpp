// Fuzz target: a direct offer from the rooms server's side channel; a decoded
// offer encodes and decodes back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/direct_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto offer = zolta::net::DirectOffer::decode(text)) {
    if (offer->key.empty() || offer->endpoints.size() > 16) __builtin_trap();
    for (const auto& endpoint : offer->endpoints) {
      if (endpoint.port == 0) __builtin_trap();
    }
    if (offer->key.find('\n') == std::string_view::npos) {
      const auto again = zolta::net::DirectOffer::decode(offer->encode());
      if (!again || again->endpoints.size() != offer->endpoints.size()) __builtin_trap();
    }
  }
  return 0;
}
