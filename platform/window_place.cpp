/*
 * Works out a window's place from parts that don't call each other: usable_area() gives the room
 * on a display, frame_edges() what the frame takes of it, and fit_window() does the arithmetic on
 * both.
 */
#include "platform/window_place.h"

#include <algorithm>
#include <cstdint>

namespace zolta {

WindowPlace fit_window(const SDL_Rect& usable, const FrameEdges& frame, int want_w, int want_h, int min_w,
                       int min_h) {
  const int room_w = usable.w - frame.left - frame.right;
  const int room_h = usable.h - frame.top - frame.bottom;
  WindowPlace place;
  place.w = want_w;
  place.h = want_h;
  if (want_w > 0 && want_h > 0 && (room_w < want_w || room_h < want_h)) {
    // The picture's shape kept: the smaller of the two shrinks decides.
    const int64_t by_height = std::max(room_h, 0);
    // In a room of 1000 x 900, a wish for 1600 x 1200 gives by_width 1000 * 1200 / 1600 = 750,
    // less than 900, so the window is 1000 x 750. 64 bits keep the products from overflowing.
    const int64_t by_width = static_cast<int64_t>(std::max(room_w, 0)) * want_h / want_w;
    place.h = static_cast<int>(std::min(by_height, by_width));
    place.w = static_cast<int>(static_cast<int64_t>(place.h) * want_w / want_h);
  }
  // The minimum comes last, so it may break the shape and outgrow the room; the max with 0 below
  // then keeps the window at the corner.
  place.w = std::max(place.w, min_w);
  place.h = std::max(place.h, min_h);
  place.x = usable.x + frame.left + std::max((room_w - place.w) / 2, 0);
  place.y = usable.y + frame.top + std::max((room_h - place.h) / 2, 0);
  return place;
}

SDL_Rect usable_area(int display, int want_w, int want_h) {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0) return area;
  if (SDL_GetDisplayBounds(display, &area) == 0 && area.w > 0 && area.h > 0) return area;
  return SDL_Rect{0, 0, want_w, want_h};
}

FrameEdges frame_edges(SDL_Window* window) {
  FrameEdges edges;
  if (SDL_GetWindowBordersSize(window, &edges.top, &edges.left, &edges.bottom, &edges.right) != 0) return {};
  return edges;
}

}  // namespace zolta
