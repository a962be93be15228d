/*
 * Places a camera around a target, projects model points through it and divides the window among
 * the views. make_view fills a View from angles and a pixel rectangle, which lay_out_views and
 * box_rect can supply, and project then uses its axes, centre and scale.
 */
#include "ui/object_editor/view.h"

#include <cmath>
#include <numbers>

namespace zolta::ui {
namespace {

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

bool View::project(const Point3& p, float& x, float& y, double& depth) const {
  const Point3 v{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  depth = dot(forward, v);
  double k = scale;
  if (!flat) {
    // Flat views skip this test and accept points at any depth, even behind the eye; here it also
    // keeps the division from reaching zero.
    if (depth < 1) return false;
    k = focal / depth;
  }
  x = static_cast<float>(centre_x + dot(right, v) * k);
  // Subtracted because window y grows downwards.
  y = static_cast<float>(centre_y - dot(up, v) * k);
  return true;
}

View make_view(double yaw, double pitch, double distance, const Point3& target, bool flat,
               const std::array<float, 4>& rect) {
  View view;
  const double psi = yaw * std::numbers::pi / 180.0;
  const double theta = pitch * std::numbers::pi / 180.0;
  // A flat view's eye stays this far back whatever the zoom, so distance changes only its scale.
  const double d = flat ? 200000.0 : distance;
  const double sp = std::sin(psi), cp = std::cos(psi), st = std::sin(theta), ct = std::cos(theta);
  // At yaw 0 and pitch 0 the eye sits at target z + d looking along -z; positive pitch moves it
  // towards smaller y, which is up here.
  view.eye = {target[0] + d * sp * ct, target[1] - d * st, target[2] + d * cp * ct};
  view.right = {-cp, 0, sp};
  view.up = {-st * sp, -ct, -st * cp};
  view.forward = {-sp * ct, st, -cp * ct};
  view.focal = 1.25 * (rect[3] - rect[1]);
  view.centre_x = (static_cast<double>(rect[0]) + rect[2]) / 2;
  view.centre_y = (static_cast<double>(rect[1]) + rect[3]) / 2;
  // Matches the perspective size at the target: a rectangle 800 high gives focal 1000, so distance
  // 500 means 2 pixels per unit. distance must not be zero.
  view.scale = view.focal / distance;
  view.flat = flat;
  view.rect = rect;
  return view;
}

void lay_out_views(int ui_w, int ui_h, bool four, int active, std::array<ViewBox, 4>& boxes,
                   std::array<bool, 4>& shown) {
  const int right = ui_w - 150, bottom = ui_h - 30;
  if (four) {
    // The middle of the area between the margins: with ui_w 1000, mx is 508 and the columns run
    // 166 to 507 and 509 to 850, both 341 wide.
    const int mx = (ui_w + 16) / 2, my = (ui_h + 23) / 2;
    boxes[0] = {166, 53, mx - 1, my - 1};
    boxes[1] = {mx + 1, 53, right, my - 1};
    boxes[2] = {166, my + 1, mx - 1, bottom};
    boxes[3] = {mx + 1, my + 1, right, bottom};
    shown = {true, true, true, true};
    return;
  }
  for (int i = 0; i < 4; ++i) {
    boxes[i] = {166, 53, right, bottom};
    shown[i] = i == active;
  }
}

std::array<float, 4> box_rect(const ViewBox& box, int ui_scale, float ui_x, float ui_y) {
  const auto s = static_cast<float>(ui_scale);
  return {box[0] * s + ui_x, box[1] * s + ui_y, box[2] * s + ui_x, box[3] * s + ui_y};
}

Point3 main_axis(const Point3& v) {
  int best = 0;
  for (int a = 1; a < 3; ++a)
    if (std::fabs(v[a]) > std::fabs(v[best])) best = a;
  Point3 axis{0, 0, 0};
  axis[best] = v[best] > 0 ? 1.0 : -1.0;
  return axis;
}

}  // namespace zolta::ui
