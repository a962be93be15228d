// Fuzz target of the link frame parser: every input byte comes out once, either in a
// frame or among the other bytes, in order; every frame's description is bounded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/link_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::game::LinkFrameParser parser;
  std::vector<uint8_t> seen;
  const size_t half = size / 2;
  const auto on_frame = [&](const zolta::game::LinkFrame& frame) {
    const std::vector<uint8_t> wire = frame.wire();
    seen.insert(seen.end(), wire.begin(), wire.end());
    if (frame.describe().size() > zolta::game::LinkFrame::kMaxDescription || frame.bytes.size() != frame.length) {
      std::fprintf(stderr, "bad frame\n");
      std::abort();
    }
    (void)frame.kind();
  };
  const auto on_other = [&](std::span<const uint8_t> bytes) { seen.insert(seen.end(), bytes.begin(), bytes.end()); };
  parser.feed(std::span(data, half), on_frame, on_other);
  parser.feed(std::span(data + half, size - half), on_frame, on_other);
  seen.insert(seen.end(), parser.buffer.begin(), parser.buffer.end());
  if (seen != std::vector<uint8_t>(data, data + size)) {
    std::fprintf(stderr, "bytes lost or reordered\n");
    std::abort();
  }
  return 0;
}
