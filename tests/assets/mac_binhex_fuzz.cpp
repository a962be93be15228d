// Fuzz target: BinHex 4.0 text. The input is put behind the marker line and
// the colon as well, so that most runs reach the decoder proper.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/mac_containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  static constexpr char kHead[] = "(This file must be converted with BinHex 4.0)\r\n:";
  std::vector<uint8_t> framed(kHead, kHead + sizeof kHead - 1);
  framed.insert(framed.end(), data, data + size);
  for (const auto& bytes : {std::vector<uint8_t>(data, data + size), framed}) {
    std::string error;
    if (const auto decoded = decode_binhex(*ByteSource::from_memory(bytes), &error)) {
      for (const auto* fork : {&decoded->data, &decoded->rsrc}) {
        fork->source->read_all(fork->offset, fork->length, kForkReadLimit);
      }
    }
  }
  return 0;
}
