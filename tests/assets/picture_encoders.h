// Encoders of the test suite: colour indices into four bit planes, and bytes into
// the run-length items of the DOS title picture.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta::test {

// width x height indices 0 to 15 into four planes, most significant bit leftmost.
inline std::vector<uint8_t> encode_planar(const std::vector<uint8_t>& pixels, int width, int height) {
  const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height) / 8;
  std::vector<uint8_t> out(4 * plane, 0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (size_t p = 0; p < 4; ++p) {
      if (pixels[i] & (1u << p)) out[p * plane + i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
  }
  return out;
}

// Runs of up to 63 as two-byte items; single bytes below 0xC0 as themselves.
inline std::vector<uint8_t> encode_rle(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bytes.size();) {
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 63) ++run;
    if (run == 1 && bytes[i] < 0xC0) {
      out.push_back(bytes[i]);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(bytes[i]);
    }
    i += run;
  }
  return out;
}

// A picture with runs, single pixels and every colour.
inline std::vector<uint8_t> sample_picture(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = (x / 24 + y / 10) % 3 == 0 ? (x * 7 + y * 3) % 16 : (x / 40 + y / 25) % 16;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
    }
  }
  return pixels;
}

}  // namespace zolta::test
