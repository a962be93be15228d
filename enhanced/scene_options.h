// The per-frame settings of one scene build: draw radius, frame scale, line and ribbon
// sizes, the depth buffer, dither, mirror, traffic switches and the emulated time.
#pragma once

#include <cstdint>
#include <functional>

#include "game/no_freeway_drawing.h"

namespace zolta::enhanced {

struct SceneOptions {
  int32_t radius = 8;          // draw radius in map cells; negative counts as 0
  float scale_x = 1, scale_y = 1;  // output pixels per game pixel
  float line_width = 1.5f;      // lower bound of a line's width in output pixels
  float line_world_width = 2.5f;  // width of a near line in world units
  float line_max_width = 0.35f;  // upper bound of a line's width per output scale
  float ribbon_width = 1.25f;    // width in world units of a ground line drawn as a ribbon
  float min_line_length = 0.5f;  // shorter lines (output pixels) are dropped
  bool replica_traffic = false;
  std::function<game::Placement(uint16_t road, int x, int y, uint8_t type)> placement;
  std::function<int(uint16_t road, int x, int y, int lane_x)> lane_x;
  bool city_traffic = false;
  bool depth_buffer = false;
  bool dither = false;
  bool mirror = false;
  bool smooth_freeway_traffic = false;
  double time = 0;  // emulated seconds
  bool smooth_city_traffic = false;
};

}  // namespace zolta::enhanced
