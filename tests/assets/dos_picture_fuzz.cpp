// Fuzz target: the run-length and planar decoders of the DOS pictures.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "assets/dos_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  try {
    const auto unpacked = zolta::rle_decode(input);
    if (size >= 2) {
      const int width = 8 * (1 + data[0] % 64) - (data[1] & 1) * 4;  // sometimes not a multiple of 8
      const int height = 1 + data[1] % 50;
      zolta::decode_planar(unpacked, width, height);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
