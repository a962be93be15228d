// The game's orientation of object geometry: heading, pitch and roll in degrees applied
// to world vectors and to model vertices (whose axes are ordered differently).
#pragma once

#include <cstdint>

namespace zolta::enhanced {

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

struct Vec3i {
  int32_t x = 0, y = 0, z = 0;
};

// Turns v by yaw, pitch and roll (degrees) with the z axis mirrored on both sides.
Vec3d rotate_local(Vec3d v, double yaw, double pitch, double roll);
// A model vertex into world axes: model z to world x, x to y, y (down) to -z, then turned.
Vec3d model_to_world(const Vec3i& p, double yaw, double pitch, double roll);
// The octant of a direction in the numbering of a model's face lists (0-7).
int model_octant(const Vec3d& d);

}  // namespace zolta::enhanced
