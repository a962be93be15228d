// Fuzz target: the DOS picture decoders. Byte 0 picks the decoder; for a packed
// picture bytes 1-3 give the offset, the width in bytes and the rows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "graphics/dos_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::graphics;
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  DosPicture picture;
  std::string error;
  bool ok = false;
  switch (data[0] % 3) {
    case 0:
      if (rest.size() < 3) return 0;
      ok = decode_dos_picture(rest.subspan(3), rest[0], 8 * (rest[1] % 81), rest[2], picture, &error);
      break;
    case 1:
      ok = decode_dos_sprite(rest, picture, &error);
      if (ok && picture.mask.size() != picture.pixels.size()) __builtin_trap();
      break;
    default:
      ok = decode_dos_dash(rest, picture, &error);
      break;
  }
  if (ok && picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    __builtin_trap();
  }
  if (!ok && error.empty()) __builtin_trap();  // a failure always has a reason
  return 0;
}
