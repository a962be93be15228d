// Lane centering's steering: from the lane found for the car, one degree of turn at a
// time toward the lane's direction and a sideways push toward its centre.
#pragma once

#include <optional>

#include "game/driving_tuning.h"
#include "game/lane_map.h"

namespace zolta::game {

struct LaneKeeper {
  struct Result {
    int turn = 0;       // -1, 0 or +1 degree
    int error = 0;      // degrees from the heading to the held lane angle, -180..180
    double push = 0;    // sideways, world units per second, positive to the left
  };

  // The heading in degrees, the speed in the game's units, dt in seconds.
  Result update(const std::optional<LaneMap::Fix>& fix, int heading, double speed, double dt);

  const DrivingTuning* tuning = nullptr;
  double turn_timer_s = 1e9;
  int held_angle = -1;  // -1: none
};

}  // namespace zolta::game
