// Where a window opens and how big: the size it asks for, or the largest of that shape
// whose frame fits the display's usable area, never under its minimum, centred there.
#pragma once

#include <SDL.h>

namespace zolta {

// The frame a window manager draws around a window, in pixels per side.
struct FrameEdges {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool known() const { return top != 0 || left != 0 || bottom != 0 || right != 0; }
};

// Where the window's own area (inside its frame) goes, in desktop coordinates.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The place of a window that wants want_w x want_h and can't be smaller than
// min_w x min_h, framed by `frame`, in the usable area `usable`. A window the area
// can't hold whole keeps its frame's top left corner (title bar and buttons) in it.
WindowPlace fit_window(const SDL_Rect& usable, const FrameEdges& frame, int want_w, int want_h, int min_w,
                       int min_h);

// The usable area of the display (without panels and docks); its whole bounds when the
// system doesn't say, and want_w x want_h at the origin when it knows no display.
SDL_Rect usable_area(int display, int want_w, int want_h);

// The frame the window manager drew around `window`, once it says (all 0 before, and
// without one).
FrameEdges frame_edges(SDL_Window* window);

}  // namespace zolta
