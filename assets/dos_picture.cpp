/*
 * Unpacks run-length data and turns four bit planes into one byte per pixel. The two steps are
 * independent: decode_planar checks the size and the length, then leaves the work to
 * planes_to_indices, which checks neither and relies on its caller for both buffers.
 */
#include "assets/dos_picture.h"

#include <stdexcept>
#include <string>

namespace zolta {

std::vector<uint8_t> rle_decode(std::span<const uint8_t> packed) {
  std::vector<uint8_t> out;
  out.reserve(packed.size() * 2);
  size_t i = 0;
  while (i < packed.size()) {
    const uint8_t b = packed[i];
    if (b < 0xC0) {
      out.push_back(b);
      ++i;
      continue;
    }
    if (i + 1 >= packed.size()) throw std::runtime_error("RLE data ends inside a run");
    // The low six bits are the count: C3 05 gives three bytes of 05. A literal of C0 or more has
    // to be packed as a run, such as C1 FF for one FF, and a count of 0 uses up two bytes and adds
    // nothing.
    out.insert(out.end(), b & 0x3F, packed[i + 1]);
    i += 2;
  }
  return out;
}

void planes_to_indices(const uint8_t* planes, size_t plane_bytes, uint8_t* out) {
  const uint8_t* p0 = planes;
  const uint8_t* p1 = p0 + plane_bytes;
  const uint8_t* p2 = p1 + plane_bytes;
  const uint8_t* p3 = p2 + plane_bytes;
  for (size_t k = 0; k < plane_bytes; ++k) {
    const unsigned d0 = p0[k], d1 = p1[k], d2 = p2[k], d3 = p3[k];
    uint8_t* px = out + 8 * k;
    for (int b = 7; b >= 0; --b) {
      // Bit 7 is the leftmost pixel, and plane 0 gives the lowest bit of the index. Bits 1, 0, 1,
      // 0 from planes 0 to 3 make 1 + 4 = 5.
      px[7 - b] = static_cast<uint8_t>(((d0 >> b) & 1) | (((d1 >> b) & 1) << 1) |
                                       (((d2 >> b) & 1) << 2) | (((d3 >> b) & 1) << 3));
    }
  }
}

std::vector<uint8_t> decode_planar(std::span<const uint8_t> planes, int width, int height) {
  if (width < 1 || height < 1 || width % 8 != 0) {
    throw std::invalid_argument("planar image size must be positive with width a multiple of 8");
  }
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Four bits a pixel: 16 x 2 pixels need 16 bytes, 4 in each plane.
  const uint64_t needed = pixels / 2;
  if (planes.size() < needed) {
    throw std::runtime_error("planar image " + std::to_string(width) + "x" + std::to_string(height) +
                             " needs " + std::to_string(needed) + " bytes, got " +
                             std::to_string(planes.size()));
  }
  std::vector<uint8_t> out(static_cast<size_t>(pixels), 0);
  planes_to_indices(planes.data(), static_cast<size_t>(pixels / 8), out.data());
  return out;
}

}  // namespace zolta
