// Fuzz target: AppleSingle and AppleDouble headers and their forks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/mac_containers.h"

// Decodes the input as one AppleSingle or AppleDouble file and reads both forks through the range
// each one names; a fork without an entry has a null source, so it is passed over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  const auto source = ByteSource::from_memory(std::vector<uint8_t>(data, data + size));
  bool is_double = false;
  if (const auto decoded = decode_apple_single(source, &is_double)) {
    for (const auto* fork : {&decoded->data, &decoded->rsrc}) {
      if (fork->source) fork->source->read_all(fork->offset, fork->length, kForkReadLimit);
    }
  }
  return 0;
}
