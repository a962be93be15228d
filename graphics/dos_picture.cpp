/*
 * Turns DOS picture data into one colour index per pixel. Screen pictures and the dash are
 * run-length packed, the dash at a fixed offset in the program image; sprites are unpacked and
 * carry a mask. Both forms end in decode_planar. `out` is written only after the checks pass, so a
 * failure leaves it as it was.
 */
#include "graphics/dos_picture.h"

#include <algorithm>
#include <utility>

#include "assets/dos_picture.h"

namespace zolta::graphics {

namespace {

constexpr int kMaxSpriteRowBytes = 128;
constexpr int kMaxSpriteRows = 480;

bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool decode_dos_picture(std::span<const uint8_t> bytes, int offset, int width, int height, DosPicture& out,
                        std::string* error) {
  if (width < 1 || height < 1 || offset < 0 || width % 8 != 0) {
    return fail(error, "invalid picture size");
  }
  if (static_cast<size_t>(offset) > bytes.size()) return fail(error, "file too short");
  // Four bits per pixel: 320 x 200 needs 32000 bytes.
  const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) / 2;
  std::vector<uint8_t> planes;
  // A run gives at most 63 bytes for two, so short data cannot make a large reservation.
  planes.reserve(std::min(needed, 32 * (bytes.size() - static_cast<size_t>(offset))));
  size_t at = static_cast<size_t>(offset);
  while (planes.size() < needed) {
    if (at >= bytes.size()) return fail(error, "packed data ends early");
    const uint8_t b = bytes[at++];
    // The low six bits are a repeat count: 0xC5 0x07 gives five bytes of 7. A run that goes past
    // the needed size is cut.
    if (b >= 0xC0) {
      if (at >= bytes.size()) return fail(error, "packed data ends early");
      const uint8_t value = bytes[at++];
      const size_t count = std::min<size_t>(b & 0x3F, needed - planes.size());
      planes.insert(planes.end(), count, value);
    } else {
      planes.push_back(b);
    }
  }
  out.pixels = decode_planar(planes, width, height);
  out.width = width;
  out.height = height;
  return true;
}

bool decode_dos_sprite(std::span<const uint8_t> bytes, DosPicture& out, std::string* error) {
  if (bytes.size() <= 3) return fail(error, "file too short");
  const int w = bytes[0] | bytes[1] << 8;
  const int h = bytes[2] | bytes[3] << 8;
  if (w == 0 || w > kMaxSpriteRowBytes || h == 0 || h > kMaxSpriteRows) return fail(error, "not a sprite");
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  // A 4-byte header, one mask plane and four colour planes; w counts bytes per row. For w = 2 and
  // h = 16 that is 4 + 5 * 32 = 164.
  if (bytes.size() < 4 + 5 * plane) return fail(error, "not a sprite");
  std::vector<uint8_t> pixels = decode_planar(bytes.subspan(4 + plane, 4 * plane), 8 * w, h);
  std::vector<uint8_t> mask(8 * plane);
  // A clear bit marks a picture pixel, the high bit being leftmost: pixel 10 is bit 5 of the
  // second mask byte.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (bytes[4 + i / 8] >> (7 - i % 8) & 1) == 0 ? 1 : 0;
  out.width = 8 * w;
  out.height = h;
  out.pixels = std::move(pixels);
  out.mask = std::move(mask);
  return true;
}

bool decode_dos_dash(std::span<const uint8_t> image, DosPicture& out, std::string* error) {
  if (image.size() <= static_cast<size_t>(kDashOffset)) return fail(error, "program image too short");
  return decode_dos_picture(image.subspan(kDashOffset), 0, kDashWidth, kDashHeight, out, error);
}

}  // namespace zolta::graphics
