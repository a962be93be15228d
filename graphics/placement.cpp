/*
 * Turns art sizes into frame rectangles in two steps that share no state: place settles where the
 * whole picture goes, and art_to_frame then scales any part of the art into that result. Fits are
 * compared in display units, because a frame pixel shown at 4:3 need not be square. When only a
 * content part must fit, place calls itself once for that part and extends the answer to the whole
 * art.
 */
#include "graphics/placement.h"

#include <algorithm>

#include "graphics/screen_handler.h"

namespace zolta::graphics {

FRect place(IRect found, int art_w, int art_h, Fit fit, int frame_w, int frame_h, IRect content) {
  if (art_w > 0 && art_h > 0 && content.w > 0 && content.h > 0) {
    const FRect inner = place(found, content.w, content.h, fit, frame_w, frame_h, IRect{});
    const double kx = static_cast<double>(inner.w) / content.w;
    const double ky = static_cast<double>(inner.h) / content.h;
    // Steps back from the content's corner by its scaled offset, so the content, not the art's own
    // corner, lands on found.
    return {static_cast<float>(inner.x - content.x * kx), static_cast<float>(inner.y - content.y * ky),
            static_cast<float>(art_w * kx), static_cast<float>(art_h * ky)};
  }
  const FRect as_is{static_cast<float>(found.x), static_cast<float>(found.y), static_cast<float>(found.w),
                    static_cast<float>(found.h)};
  if (art_w <= 0 || art_h <= 0 || fit == Fit::stretch || frame_w <= 0 || frame_h <= 0) return as_is;
  // One frame pixel of a frame shown 4:3, in display units.
  const double ux = 4.0 / frame_w;
  const double uy = 3.0 / frame_h;
  const double sx = ux * found.w / art_w;
  const double sy = uy * found.h / art_h;
  if (fit == Fit::width) {
    // The foot of the found rectangle is kept, so art taller than it grows upward.
    const double h = art_h * sx / uy;
    return {static_cast<float>(found.x), static_cast<float>(found.y + found.h - h), static_cast<float>(found.w),
            static_cast<float>(h)};
  }
  const double s = fit == Fit::contain ? std::min(sx, sy) : std::max(sx, sy);
  const double w = art_w * s / ux;
  const double h = art_h * s / uy;
  return {static_cast<float>(found.x + (found.w - w) / 2), static_cast<float>(found.y + (found.h - h) / 2),
          static_cast<float>(w), static_cast<float>(h)};
}

FRect art_to_frame(FRect placed, int art_w, int art_h, IRect r) {
  const float kx = art_w > 0 ? placed.w / static_cast<float>(art_w) : 0.0f;
  const float ky = art_h > 0 ? placed.h / static_cast<float>(art_h) : 0.0f;
  return {placed.x + static_cast<float>(r.x) * kx, placed.y + static_cast<float>(r.y) * ky,
          static_cast<float>(r.w) * kx, static_cast<float>(r.h) * ky};
}

}  // namespace zolta::graphics
