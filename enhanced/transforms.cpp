// Heading-pitch-roll turns of world vectors and model vertices.
#include "enhanced/transforms.h"

#include <cmath>

namespace zolta::enhanced {

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
}

Vec3d rotate_local(Vec3d v, double yaw, double pitch, double roll) {
  const double a = yaw * kRadiansPerDegree, b = pitch * kRadiansPerDegree, c = roll * kRadiansPerDegree;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
               sc = std::sin(c);
  // With the other angles zero, yaw 90 takes (1, 0, 0) to (0, 1, 0), pitch 90 takes it to (0, 0,
  // 1), and roll 90 takes (0, 1, 0) to (0, 0, -1).
  return {ca * cb * v.x + (ca * sb * sc - sa * cc) * v.y - (ca * sb * cc + sa * sc) * v.z,
          sa * cb * v.x + (sa * sb * sc + ca * cc) * v.y - (sa * sb * cc - ca * sc) * v.z,
          sb * v.x - cb * sc * v.y + cb * cc * v.z};
}

Vec3d model_to_world(const Vec3i& p, double yaw, double pitch, double roll) {
  // Model vertex (1, 2, 3) enters the turn as (3, 1, -2).
  return rotate_local({static_cast<double>(p.z), static_cast<double>(p.x), -static_cast<double>(p.y)}, yaw, pitch,
                      roll);
}

// A zero component leaves its bit clear: (-1, 0, 2) gives 1 + 2 = 3.
int model_octant(const Vec3d& d) { return (d.x < 0 ? 1 : 0) + (d.z > 0 ? 2 : 0) + (d.y > 0 ? 4 : 0); }

}  // namespace zolta::enhanced
