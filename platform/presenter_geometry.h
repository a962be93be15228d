// The presenter's pure geometry: the 4:3 picture box, the integer enlargement factor
// and the mapping from render-output pixels to the pixels of a presented picture.
#pragma once

#include <array>
#include <cstdint>

#include <SDL.h>

namespace zolta {

// The largest 4:3 box centred in an output of w x h pixels.
SDL_FRect picture_box(int w, int h);

// How many times a picture of `size` pixels fits into `box_size` pixels, at least 1.
int enlargement(float box_size, int size);

// The pixel of a picture of `size` drawn into `rect` under the output point (x, y);
// false outside the rectangle (its right and bottom edges included) or before anything
// was drawn.
bool picture_point(float x, float y, const SDL_FRect& rect, const std::array<int32_t, 2>& size, int& px, int& py);

}  // namespace zolta
