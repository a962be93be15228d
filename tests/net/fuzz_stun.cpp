// Fuzz target: STUN answers from anyone on the network. The transaction is the
// answer's own (when it has one), so that the attribute walk is reached; the
// answer is copied into a buffer of exactly its size, so that a read past it shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/stun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::net::StunTransaction transaction{};
  if (size >= 20) std::copy(data + 8, data + 20, transaction.begin());
  const std::vector<uint8_t> answer(data, data + size);
  if (const auto mapped = zolta::net::stun_mapped_address(answer, transaction)) {
    if (mapped->ipv6) __builtin_trap();
  }
  return 0;
}
