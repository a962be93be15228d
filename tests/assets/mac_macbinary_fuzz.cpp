// Fuzz target: MacBinary headers and their forks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/mac_containers.h"

// Decodes the input as a MacBinary wrapper and, when that succeeds, reads both forks back through
// their own source, offset and length, so the ranges the decoder reports are exercised too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  const auto source = ByteSource::from_memory(std::vector<uint8_t>(data, data + size));
  if (const auto decoded = decode_macbinary(source)) {
    for (const auto* fork : {&decoded->data, &decoded->rsrc}) {
      if (fork->source) fork->source->read_all(fork->offset, fork->length, kForkReadLimit);
    }
  }
  return 0;
}
