// Fuzz target: a PICT picture, and PackBits on the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/pict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  Pict pict;
  std::string error;
  decode_pict(std::span<const uint8_t>(data, size), pict, &error);
  std::vector<uint8_t> out(size * 2);
  unpack_bits(std::span<const uint8_t>(data, size), out.data(), out.size(), size % 2 ? 2 : 1);
  return 0;
}
