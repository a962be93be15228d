// The signature of a trace.
#include "enhanced/trace.h"

namespace zolta::enhanced {

namespace {

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

void mix8(uint64_t& hash, uint8_t byte) { hash = (hash ^ byte) * kFnvPrime; }
// Feeds the low byte first, so the signature does not depend on the host's byte order.
void mix16(uint64_t& hash, uint16_t word) {
  mix8(hash, static_cast<uint8_t>(word & 0xFF));
  mix8(hash, static_cast<uint8_t>(word >> 8));
}

}  // namespace

uint64_t Trace::signature() const {
  uint64_t hash = kFnvBasis;
  for (const TraceEvent& e : events) {
    mix8(hash, static_cast<uint8_t>(e.op));
    mix8(hash, e.aux);
    for (uint16_t w : {e.addr, e.count, e.extra, static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y),
                       static_cast<uint16_t>(e.z), e.angle_ref})
      mix16(hash, w);
    // Only kind 0 models add an angle, and only the first. Placements of kind 1 that differ just
    // in their angles therefore share a signature.
    if (e.op == TraceEvent::Op::Model && e.extra == 0) mix16(hash, static_cast<uint16_t>(e.angles[0]));
    // The second test keeps a range that runs past the payload's end from reading beyond it; just
    // the words present are hashed.
    for (uint32_t i = 0; i < e.payload_count && e.payload_index + i < payload.size(); ++i)
      mix16(hash, static_cast<uint16_t>(payload[e.payload_index + i]));
  }
  return hash;
}

}  // namespace zolta::enhanced
