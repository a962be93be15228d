// Fuzz target: the decoder of the server's WebSocket frames, fed in pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/ws_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::net::ws::FrameDecoder decoder;
  decoder.max_message = 4096;
  std::vector<zolta::net::ws::FrameDecoder::Message> out;
  size_t at = 0;
  while (at < size) {
    // Each piece takes its size from its own first byte, 1 to 37: 80 gives 1 + 80 % 37 = 7. It is
    // never 0, so the loop always moves on.
    const size_t piece = 1 + data[at] % 37;
    const size_t n = piece < size - at ? piece : size - at;
    decoder.feed(std::span(data + at, n), out);
    at += n;
  }
  for (const auto& message : out) {
    if (message.data.size() > decoder.max_message) __builtin_trap();
  }
  return 0;
}
