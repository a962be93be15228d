// Paints a Scene's triangles flat into an 8-bit picture of 16 palette colours: the
// two-player markers at the original resolution, and the tests' picture maker.
#pragma once

#include <array>
#include <cstdint>

#include "enhanced/scene.h"

namespace zolta::enhanced {

// `pixels` holds width x height palette indices row by row; palette entries are
// 0xRRGGBB. `exclude` (left, top, right, bottom; right and bottom exclusive) is left
// untouched when left < right and top < bottom. Each triangle takes the palette colour
// nearest its first vertex; one whose first vertex is less than half opaque is skipped.
void draw_scene_paletted(const Scene& scene, uint8_t* pixels, int width, int height,
                         const std::array<uint32_t, 16>& palette, std::array<int, 4> exclude);

}  // namespace zolta::enhanced
