// Fuzz target: the sandbox tracer running random code (the input, placed in the game's
// code segment) always ends, and its journal gives back the image it started from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "enhanced/tracer.h"
#include "tests/enhanced/city_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  static const std::vector<uint8_t> image = zolta::enhanced::testing::city_image();
  static Tracer tracer(image.data());
  constexpr uint16_t kAt = 0x6000;
  tracer.begin();
  for (size_t i = 0; i < size && i < 4096; ++i) tracer.wr8(kCodeSegment, static_cast<uint16_t>(kAt + i), data[i]);
  if (size > 0) tracer.hide_call = data[0] & 3;
  tracer.hide_item = 0;
  Trace trace;
  const bool ok = tracer.run(kAt, {0x4000, 0x4000, 0x0400}, trace);
  tracer.end();
  tracer.hide_call = tracer.hide_item = -1;
  if (ok != trace.error.empty() && tracer.done) std::abort();
  // Only a returned run may be error-free; the journal restores every byte.
  if (!tracer.done && trace.error.rfind("did not return", 0) != 0) std::abort();
  if (std::memcmp(tracer.memory().data.data(), image.data(), image.size()) != 0) std::abort();
  (void)trace.signature();
  return 0;
}
