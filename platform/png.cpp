/*
 * Builds a PNG file in memory. png_file() lays the pixels out as rows of RGBA bytes, zlib_stored()
 * wraps these without compressing them, and chunk() puts length, type and checksum around each
 * part. Numbers are written high byte first, except the block lengths inside the deflate stream,
 * which go low byte first.
 */
#include "platform/png.h"

#include <algorithm>
#include <string_view>

#include "assets/crc32.h"

namespace zolta {
namespace {

constexpr size_t kStoredBlock = 65535;  // the most a stored deflate block holds

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, so it begins at start.
  put32(out, crc32(std::span<const uint8_t>(out).subspan(start), 0));
}

uint32_t adler32(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // Runs once even for empty input, since a stream needs a last block; 70,000 bytes give one block
  // of 65,535 and a last one of 4,465.
  do {
    const size_t n = std::min(kStoredBlock, raw.size() - at);
    out.push_back(at + n == raw.size() ? 1 : 0);  // the last block, or not; stored
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated with its bits flipped, as the format asks of stored blocks.
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  put32(out, adler32(raw));
  return out;
}

}  // namespace

std::vector<uint8_t> png_file(std::span<const uint32_t> argb, int width, int height) {
  if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 4 * static_cast<size_t>(width)));
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    raw.push_back(0);  // no filter
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      const uint32_t pixel = argb[y * static_cast<size_t>(width) + x];
      // 0xAARRGGBB goes out as red, green, blue, alpha: 0x80FF4020 becomes FF 40 20 80.
      for (const int shift : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>(pixel >> shift));
    }
  }
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", zlib_stored(raw));
  chunk(file, "IEND", {});
  return file;
}

}  // namespace zolta
