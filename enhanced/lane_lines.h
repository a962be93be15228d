// The city's painted lane markings, read from the traced drawing of its roads, as flat
// segments in world units for lane centering.
#pragma once

#include <memory>
#include <vector>

#include "enhanced/world.h"
#include "game/lane_map.h"

namespace zolta::enhanced {

// Every yellow or white line of the cells' own drawing (not the multi-cell structures),
// cell by cell, column after column; steep lines are left out.
std::vector<game::LaneLine> lane_lines(const World& world);

// A lane map of lane_lines(world).
std::shared_ptr<game::LaneMap> lane_map(const World& world);

}  // namespace zolta::enhanced
