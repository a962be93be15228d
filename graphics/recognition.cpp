// Which table rows the frame shows and where: the sampled agreement of a DOS picture
// with the frame, the fixed-place and searched recognition, and the pictures that
// live in the game's program image.
#include <algorithm>
#include <cstring>
#include <span>

#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

// ZOLTA.EXE's program image starts at linear 10000h; the change detector is the
// picture's first 256 bytes.
constexpr uint32_t kProgramBase = 0x10000;
constexpr uint32_t kGuestBytes = 0x100000;
constexpr size_t kProbeBytes = 256;

}  // namespace

// Samples the picture's window on a step grid and returns the share of comparable samples that
// agree, 0 to 1. Transparent frame pixels and masked-out picture pixels are left out of the share.
float Substitution::Impl::match_at(const FrameView& frame, const Entry& entry, int x, int y, int step) const {
  const DosPicture& dos = entry.dos;
  const IRect window = entry.spec.match_rect.w > 0 ? entry.spec.match_rect : IRect{0, 0, dos.width, dos.height};
  const bool masked = !dos.mask.empty();
  const int xor_value = entry.spec.match_xor;
  int samples = 0, valid = 0, agree = 0;
  for (int r = window.y; r < window.y + window.h; r += step) {
    // Shifts the columns from one sampled row to the next, so thin vertical shapes aren't missed:
    // at step 3, rows 0, 3 and 6 start at columns 0, 1 and 2.
    const int phase = (r / step) % step;
    if (phase >= window.w) continue;
    const int fy = y + r;
    for (int c = window.x + phase; c < window.x + window.w; c += step) {
      ++samples;
      const int fx = x + c;
      // The caller keeps the picture inside the frame; a window reaching out is not compared there.
      if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height || c < 0 || r < 0 || c >= dos.width ||
          r >= dos.height) {
        continue;
      }
      const uint8_t f = frame.pixels[static_cast<size_t>(fy) * static_cast<size_t>(frame.width) + static_cast<size_t>(fx)];
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(dos.width) + static_cast<size_t>(c);
      if (f == kTransparent || (masked && dos.mask[at] == 0)) continue;
      ++valid;
      const uint8_t d = dos.pixels[at];
      if (f == d || (xor_value != 0 && (f ^ xor_value) == d)) ++agree;
    }
  }
  // Too little evidence counts as no match: with 1000 samples, 99 comparable ones give 0 even if
  // they all agree.
  if (valid == 0 || valid * 10 < samples) return 0.0f;
  return static_cast<float>(agree) / static_cast<float>(valid);
}

bool Substitution::Impl::locate(const FrameView& frame, Entry& entry, float& score) const {
  const ScreenSpec& spec = entry.spec;
  // A picture already shown needs a quarter less agreement, 0.45 instead of 0.6, so it doesn't
  // flicker near the threshold.
  const float threshold = entry.shown ? 0.75f * spec.threshold : spec.threshold;
  score = 0;
  // A fixed place is checked where it is and nowhere else; found is set to it even when the score
  // is too low.
  if (spec.dos_x >= 0) {
    score = match_at(frame, entry, spec.dos_x, spec.dos_y, 2);
    entry.found = {spec.dos_x, spec.dos_y, spec.dos_width, spec.dos_height};
    return score >= threshold;
  }
  // The last place is tried first; a hit there spares the scan of the whole frame.
  const int fx = entry.found.x, fy = entry.found.y;
  if (fx >= 0 && fy >= 0 && fx + spec.dos_width <= frame.width && fy + spec.dos_height <= frame.height) {
    score = match_at(frame, entry, fx, fy, 2);
    if (score >= threshold) return true;
  }
  const int n = static_cast<int>(entry.samples.size());
  const int need = 3 * n / 4;
  const DosPicture& dos = entry.dos;
  float best = 0;
  int best_x = 0, best_y = 0;
  for (int y = 0; y + spec.dos_height <= frame.height; ++y) {
    for (int x = 0; x + spec.dos_width <= frame.width; x += 8) {
      if (n > 0) {
        int count = 0;
        // Stops once the samples left can't reach need: with n 16, need is 12 and a fifth miss
        // ends the loop.
        for (int i = 0; i < n && count + (n - i) >= need; ++i) {
          const auto [sx, sy] = entry.samples[static_cast<size_t>(i)];
          if (sx < 0 || sy < 0 || sx >= dos.width || sy >= dos.height || x + sx >= frame.width ||
              y + sy >= frame.height) {
            continue;
          }
          const uint8_t f = frame.pixels[static_cast<size_t>(y + sy) * static_cast<size_t>(frame.width) +
                                         static_cast<size_t>(x + sx)];
          if (f != kTransparent && f == dos.pixels[static_cast<size_t>(sy * dos.width + sx)]) ++count;
        }
        if (count < need) continue;
      }
      const float s = match_at(frame, entry, x, y, 3);
      if (s > best) {
        best = s;
        best_x = x;
        best_y = y;
      }
    }
  }
  // The coarse step 3 score decides; the step 2 score returned after it may differ. On failure
  // found keeps its former value.
  if (best < threshold) return false;
  entry.found = {best_x, best_y, spec.dos_width, spec.dos_height};
  score = match_at(frame, entry, best_x, best_y, 2);
  return true;
}

void Substitution::Impl::refresh_program_picture(Entry& entry) const {
  if (memory == nullptr || entry.spec.dos_offset < 0) return;
  const uint32_t linear = kProgramBase + static_cast<uint32_t>(entry.spec.dos_offset);
  // Makes sure that all 256 probe bytes lie in the first megabyte before they are read.
  if (linear > kGuestBytes - kProbeBytes) return;
  const uint8_t* probe = memory + linear;
  if (entry.program_bytes.size() == kProbeBytes && std::memcmp(entry.program_bytes.data(), probe, kProbeBytes) == 0) {
    return;
  }
  // Remembered before the decoding result is known, so bytes that don't decode aren't tried again
  // until they change.
  entry.program_bytes.assign(probe, probe + kProbeBytes);
  entry.dos_ok = decode_dos_picture(std::span<const uint8_t>(probe, kGuestBytes - linear), 0, entry.spec.dos_width,
                                    entry.spec.dos_height, entry.dos, nullptr);
}

}  // namespace zolta::graphics
