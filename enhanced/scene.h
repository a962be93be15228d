// One frame's screen-space triangles of the Enhanced 3D view, with colours, a second
// colour for two-colour shades and depths for the presenter's depth test.
#pragma once

#include <cstdint>

#include "platform/scene.h"

namespace zolta::enhanced {

// The scene types are the presenter's; the view builds them under these names.
using zolta::Scene;
using zolta::SceneStats;
using zolta::SceneVertex;

// The colour of emitted geometry: a first and a second colour and a dither weight.
struct SceneColour {
  float color[3] = {0, 0, 0};
  float color2[3] = {0, 0, 0};
  float dither = 0;  // 0 solid, 1 checkerboard of color and color2
};

// From one of the game's colour bytes: low nibble the first EGA colour, high nibble the
// second; a pair when `dither` is on, else the two colours' average.
SceneColour scene_colour(uint8_t colour, bool dither);

// The solid colour of EGA index (index AND 15).
SceneColour ega_colour(int index);

}  // namespace zolta::enhanced
