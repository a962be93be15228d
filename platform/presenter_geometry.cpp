/*
 * Integer and float arithmetic that places a 4:3 picture in an output and maps output points back
 * to its pixels.
 */
#include "platform/presenter_geometry.h"

#include <algorithm>

namespace zolta {

// 1920 x 1080 gives 1440 x 1080 at (240, 0): the height limits the width, and the leftover is
// split between both sides.
SDL_FRect picture_box(int w, int h) {
  const int box_h = std::min(w * 3 / 4, h);
  const int box_w = std::min(h * 4 / 3, w);
  return SDL_FRect{static_cast<float>(w - box_w) / 2, static_cast<float>(h - box_h) / 2, static_cast<float>(box_w),
                   static_cast<float>(box_h)};
}

int enlargement(float box_size, int size) { return size > 0 ? std::max(1, static_cast<int>(box_size) / size) : 1; }

bool picture_point(float x, float y, const SDL_FRect& rect, const std::array<int32_t, 2>& size, int& px, int& py) {
  if (size[0] == 0 || rect.w <= 0 || rect.h <= 0) return false;
  const float u = (x - rect.x) / rect.w;
  const float v = (y - rect.y) / rect.h;
  if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return false;
  px = static_cast<int>(static_cast<float>(size[0]) * u);
  py = static_cast<int>(v * static_cast<float>(size[1]));
  return true;
}

}  // namespace zolta
