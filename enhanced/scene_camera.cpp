// The scene's camera from the frame's memory image: position, angles, the 3D window or
// the mirror's, clip rectangle, side planes, and the box test for culling.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder_impl.h"

namespace zolta::enhanced {

using namespace scene_addr;

// Turns the raw camera words into the values the other steps work from: a position in doubles, a
// rotation matrix, the window limits about the projection centre, and side planes through the eye.
// to_camera applies the position and matrix to a world point, and box_visible puts the eight
// corners of a box through to_camera and tests them against the window limits. setup therefore has
// to run before either of them, and again when the memory image or the mirror option changes.
void SceneBuilder::Impl::setup(const SceneOptions& opts) {
  options = &opts;
  cam_raw_x = static_cast<uint16_t>(ds16(kCamXLow));
  cam_raw_y = static_cast<uint16_t>(ds16(kCamYLow));
  cam_raw_z = ds16(kCamZ);
  yaw = ds16(kYaw);
  pitch = ds16(kPitch);
  roll = ds16(kRoll);
  mirror = opts.mirror;
  mirror_sign = mirror ? -1.0f : 1.0f;
  uint16_t record = kMirrorBack;
  if (mirror) {
    const int16_t m = ds16(kMirrorDir);
    if (m == 85) {
      // Adds 95 degrees and wraps at 360, so a yaw of 300 becomes 35; the other mirror directions
      // do the same with 265 and 180.
      yaw = yaw < 265 ? yaw + 95 : yaw - 265;
      record = kMirrorRight85;
    } else if (m == -85) {
      yaw = yaw < 95 ? yaw + 265 : yaw - 95;
      record = kMirrorLeft85;
    } else {
      yaw = yaw < 180 ? yaw + 180 : yaw - 180;
    }
    pitch = -pitch;
  }
  cam_x = static_cast<double>(ds16(kCamXHigh)) * 32768.0 + cam_raw_x;
  cam_y = static_cast<double>(ds16(kCamYHigh)) * 32768.0 + cam_raw_y;
  cam_z = cam_raw_z;

  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double a = -yaw * kRad, b = -pitch * kRad, c = -roll * kRad;
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
               cc = std::cos(c);
  // With all angles zero this gives camera x = world y, camera y = -world z and depth = world x,
  // so screen y grows downwards.
  const double m[9] = {ca * sb * sc + sa * cc, sa * sb * sc + ca * cc, cb * sc,
                       sa * sc - ca * sb * cc, sa * sb * cc + ca * sc, -cb * cc,
                       ca * cb,                -sa * cb,               -sb};
  for (int i = 0; i < 9; ++i) rot.m[i] = static_cast<float>(m[i]);
  up[0] = rot.m[2];
  up[1] = rot.m[5];
  up[2] = rot.m[8];

  float left, top, right, bottom;
  if (mirror) {
    left = ds16(record);
    top = ds16(static_cast<uint16_t>(record + 2));
    right = ds16(static_cast<uint16_t>(record + 4));
    bottom = ds16(static_cast<uint16_t>(record + 6));
    centre_y = ds16(static_cast<uint16_t>(record + 8));
    centre_x = ds16(static_cast<uint16_t>(record + 10));
  } else {
    left = ds16(kWinLeft);
    top = ds16(kWinTop);
    right = ds16(kWinRight);
    bottom = ds16(kWinBottom);
    centre_x = ds16(kCentreX);
    centre_y = ds16(kCentreY);
  }
  win_left = left;
  win_top = top;
  win_right = right;
  win_bottom = bottom;
  if (mirror) {
    // A mirrored view negates x about the centre, so the limits swap sides: left 50, right 199 and
    // centre 100 give -100 to 50 here, but -50 to 100 without the mirror.
    x_lo = centre_x - right - 1;
    x_hi = centre_x - left;
  } else {
    x_lo = left - centre_x;
    x_hi = right + 1 - centre_x;
  }
  const float mx = opts.line_width / std::max(opts.scale_x, 0.001f) + 1;
  const float my = opts.line_width / std::max(opts.scale_y, 0.001f) + 1;
  clip_left = left - mx;
  clip_right = right + 1 + mx;
  clip_top = top - my;
  clip_bottom = bottom + 1 + my;

  const float q = x_lo - 2, s = x_hi + 2, v = top - centre_y - 2, w = bottom + 1 - centre_y + 2;
  const float nq = std::sqrt(q * q + 65536), ns = std::sqrt(s * s + 65536);
  const float nv = std::sqrt(v * v + 65536), nw = std::sqrt(w * w + 65536);
  // Unit normals pointing into the view: a point is inside the left plane when 256 * x >= q * z.
  // The planes pass through the eye, so they need no distance term.
  const float p[4][3] = {{256 / nq, 0, -q / nq}, {-256 / ns, 0, s / ns}, {0, 256 / nv, -v / nv}, {0, -256 / nw, w / nw}};
  std::copy(&p[0][0], &p[0][0] + 12, &planes[0][0]);

  if (scene) {
    scene->clip = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right + 1),
                   static_cast<int32_t>(bottom + 1)};
  }
  const int course = mem16(ds(kCourse));
  draw_state.detail = std::clamp(course == 0 ? 1 : course, 1, 4);
  draw_state.flag_a_clear = mem8(ds(kFlagA)) == 0;
  draw_state.flag_b = false;
  game_flag = mem8(ds(kGameFlag)) != 0;
  view_along_y = (yaw >= 45 && yaw <= 134) || (yaw >= 225 && yaw <= 314);
}

V3 SceneBuilder::Impl::to_camera(double x, double y, double z) const {
  // Subtracts in double before narrowing, because a float holds whole numbers exactly only up to
  // 16777216 and world positions can be larger.
  const V3 d{static_cast<float>(x - cam_x), static_cast<float>(y - cam_y), static_cast<float>(z - cam_z)};
  return rot * d;
}

bool SceneBuilder::Impl::box_visible(const float* box) const {
  const float xl = x_lo - 8, xh = x_hi - 1 + 8, yl = win_top - centre_y - 8, yh = win_bottom - centre_y + 8;
  unsigned common = 31;
  for (int i = 0; i < 8; ++i) {
    const V3 c = to_camera((i & 1) ? box[3] : box[0], (i & 2) ? box[4] : box[1], i < 4 ? box[2] : box[5]);
    unsigned code = 0;
    if (c.z < 1) code |= 1;
    // Multiplying by depth instead of dividing keeps this a plain plane test, valid for corners
    // behind the eye too.
    if (256 * c.x < xl * c.z) code |= 2;
    if (256 * c.x > xh * c.z) code |= 4;
    if (256 * c.y < yl * c.z) code |= 8;
    if (256 * c.y > yh * c.z) code |= 16;
    common &= code;
    // The box is rejected only when all eight corners lie outside the same limit; a box that
    // merely might show counts as visible.
    if (common == 0) return true;
  }
  return false;
}

}  // namespace zolta::enhanced
