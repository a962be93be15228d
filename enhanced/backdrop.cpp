// The backdrop's loading from EGA memory and its per-frame repaint of the horizon band.
#include <cstring>

#include "enhanced/backdrop.h"

namespace zolta::enhanced {
namespace {

// Swaps the painted horizon in a frame for its retouched copy, pixel by pixel. apply checks that
// the band lies inside one panorama, compares the frame with `painted`, and calls load when they
// don't match. load fills `painted` and `hills` at equal offsets, so one index serves both.
// Offsets arrive as EGA bytes of eight pixels, hence the factor 8.
constexpr uint32_t kAreaBytes = 28'800;   // three panoramas of 24 rows of 400 bytes
constexpr uint32_t kPanoramaStride = 9'600;
constexpr uint32_t kRowBytes = 400;
constexpr uint32_t kWindowBytes = 40;     // 320 pixels
constexpr int kRetryCalls = 60;
constexpr uint16_t kPages[] = {0x4000, 0x5F40, 0x7E80, 0x9DC0};
constexpr size_t kPagePixels[] = {64'000, 64'000, 64'000, 38'400};

}  // namespace

void Backdrop::load(const host::Ega& ega) {
  painted.assign(kPanoramaBytes * kPanoramaCount, 0);
  host::Ega::Frame page;
  size_t at = 0;
  // Ten page rows of 320 pixels make one panorama row, and the reads follow on: 3 x 64,000 +
  // 38,400 = 230,400 pixels, three panoramas of 76,800.
  for (size_t i = 0; i < 4; ++i) {
    ega.render_page(kPages[i], page);
    if (page.width != 320 || page.height != 200) {
      painted.clear();
      hills.clear();
      return;
    }
    std::memcpy(painted.data() + at, page.pixels.data(), kPagePixels[i]);
    at += kPagePixels[i];
  }
  hills.resize(painted.size());
  for (size_t k = 0; k < kPanoramaCount; ++k) {
    landscape_panorama(painted.data() + kPanoramaBytes * k, hills.data() + kPanoramaBytes * k);
  }
}

int Backdrop::matching(int rows, uint32_t src, uint32_t dst, const uint8_t* pixels) const {
  int equal = 0;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* shown = pixels + static_cast<size_t>(dst + kWindowBytes * static_cast<uint32_t>(r)) * 8;
    const uint8_t* panorama = painted.data() + static_cast<size_t>(src + kRowBytes * static_cast<uint32_t>(r)) * 8;
    for (int x = 0; x < 320; ++x) equal += shown[x] == panorama[x] ? 1 : 0;
  }
  return equal;
}

bool Backdrop::apply(const host::Ega& ega, int rows, uint32_t src, uint32_t dst, uint8_t* pixels, int width,
                     int height) {
  if (rows < 1 || width != 320 || height < 1) return false;
  const uint64_t band_end = src + uint64_t{kRowBytes} * static_cast<uint64_t>(rows);
  // The last row needs only its 40-byte window, so the band really ends 360 bytes before band_end;
  // rows >= 1 keeps the subtraction from wrapping.
  if (band_end - 360 > kAreaBytes || src % kRowBytes > 360) return false;
  if (src / kPanoramaStride != (band_end - 361) / kPanoramaStride) return false;
  if (dst + uint64_t{kWindowBytes} * static_cast<uint64_t>(rows) > uint64_t{kWindowBytes} * static_cast<uint64_t>(height)) {
    return false;
  }

  if (retry_in > 0) --retry_in;
  const int threshold = 240 * rows;
  bool shows_panorama = !painted.empty() && matching(rows, src, dst, pixels) >= threshold;
  if (!shows_panorama) {
    // After a failed reload, the 60th further call that passes the checks above is the first to
    // load again.
    if (retry_in > 0) return false;
    load(ega);
    shows_panorama = !painted.empty() && matching(rows, src, dst, pixels) >= threshold;
    if (!shows_panorama) {
      retry_in = kRetryCalls;
      return false;
    }
  }
  for (int r = 0; r < rows; ++r) {
    uint8_t* shown = pixels + static_cast<size_t>(dst + kWindowBytes * static_cast<uint32_t>(r)) * 8;
    const size_t from = static_cast<size_t>(src + kRowBytes * static_cast<uint32_t>(r)) * 8;
    const uint8_t* old_band = painted.data() + from;
    const uint8_t* new_band = hills.data() + from;
    for (int x = 0; x < 320; ++x) {
      // A pixel that differs from the painted panorama stays as it is, so things drawn over the
      // horizon survive.
      if (shown[x] == old_band[x]) shown[x] = new_band[x];
    }
  }
  return true;
}

}  // namespace zolta::enhanced
