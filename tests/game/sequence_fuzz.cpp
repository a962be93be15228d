// Fuzz target: the sequence decoder over arbitrary game memory. The input's first two
// bytes are the start offset; the rest, repeated, fills the 64 KiB code segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/sound_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto start = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t* body = data + 2;
  const size_t n = size - 2;
  const auto read16 = [body, n](uint16_t a) {
    return static_cast<uint16_t>(body[a % n] | body[static_cast<uint16_t>(a + 1) % n] << 8);
  };
  const zolta::game::SoundEvents::Program p = zolta::game::decode_sequence(read16, start);
  if (p.steps.size() > 256) std::abort();
  if (p.loop >= static_cast<int>(p.steps.size())) std::abort();
  for (const auto& step : p.steps) {
    if (step.ticks == 0 || !(step.hz >= 0.0f)) std::abort();
  }
  return 0;
}
