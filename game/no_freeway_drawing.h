// Where the traffic cars go in the city without freeways: the rule for hiding a car or
// letting it show in a cell, the lane it takes on the new bay road, and the game's drawing.
//
// Road groups as in no_freeway_data.h; group C is the sixteen 32-byte records E8E8h +
// 32k (k 0-15). Cells are map coordinates x (0-79, northward) and y (0-79, eastward);
// positions within a cell run 0-2047 along x.
#pragma once

#include <cstdint>

#include "host/cpu.h"

namespace zolta::game {

// The answer for one car on one road in one cell.
enum class Placement : uint8_t {
  normal = 0,  // the game's own traffic decides
  always = 1,  // shown even where the game would not show it (the game's drawing: as normal)
  never = 2,   // no car of this road is shown in this cell
};

Placement no_freeway_placement(uint16_t road, int x, int y, uint8_t type);
// The position within the cell that a car on road takes there.
int no_freeway_lane_x(uint16_t road, int x, int y, int position);

// Hides cars in their `never` cells and moves them to the bay road's lane in the game's
// drawing of traffic cars: four skip and two lane watches on cpu (ids not kept).
void install_no_freeway_drawing(host::Cpu& cpu);

}  // namespace zolta::game
