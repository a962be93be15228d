// Fuzz target: the direct link's frame cutter fed arbitrary bytes in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/direct_framed.h"
#include "net/direct_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zolta::net::Framed;
  std::vector<uint8_t> in;
  std::vector<Framed::Frame> frames;
  std::string error;
  // The first byte sets the piece size, 1 to 7 bytes: 16 gives 1 + 16 % 7 = 3. An empty input has
  // no data[0] to read.
  const size_t step = size == 0 ? 1 : 1 + data[0] % 7;
  for (size_t at = 0; at < size; at += step) {
    in.insert(in.end(), data + at, data + std::min(size, at + step));
    // A failed cut ends the feeding; whatever frames holds by then is still checked below.
    if (!Framed::cut(in, frames, error)) break;
  }
  for (const auto& frame : frames) {
    if (frame.type != 'T' && frame.type != 'B') __builtin_trap();
    if (frame.payload.size() > zolta::net::kMaxFramePayload) __builtin_trap();
  }
  return 0;
}
