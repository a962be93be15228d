// Helpers of the map editor's tests: the hand-made worlds their cities are drawn over.
// (Each test builds its own city map for what it checks.)
#pragma once

#include "enhanced/world.h"

namespace zolta::testing {

// A world of 5 x 5 big tiles whose cell types draw nothing: the picture shows ground
// colours and the big-tile grid.
inline enhanced::World plain_world() {
  enhanced::World world;
  world.width = 5;
  world.height = 5;
  world.cells.resize(6400);
  return world;
}

}  // namespace zolta::testing
