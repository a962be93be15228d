// Arming and stepping a vertex drag: move in grid steps with snapping, turn and size
// about the pick's centre, each with an optional axis lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

#include "game/models/mirror.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Point3 cross(const Point3& a, const Point3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Point3 to_point(const game::ModelData::Vertex& v) { return {double(v[0]), double(v[1]), double(v[2])}; }

// An index beyond the model is ignored, so the indices saved when the drag was armed can't write
// outside the vertex array.
void set_vertex(game::ModelData& m, uint16_t i, const Point3& p) {
  if (i >= m.vertices.size()) return;
  m.vertices[i] = {model_coordinate(p[0]), model_coordinate(p[1]), model_coordinate(p[2])};
}

// Turns 'x', 'y', 'z' into 0, 1, 2 and anything else, such as the 0 of an unlocked axis, into -1.
int lock_index(char axis) { return axis >= 'x' && axis <= 'z' ? axis - 'x' : -1; }

}  // namespace

// Saves where the picked vertices stand before they move. Each drag_step works from these saved
// places and not from the last step, so rounding doesn't build up. With nothing picked it returns
// before the edit begins.
void Editor::arm_drag(int view, int grab) {
  const std::set<uint16_t> picked = selected_vertices();
  if (picked.empty()) return;
  game::ModelData& m = begin_edit();
  drag.moved = false;
  drag.view = view;
  drag.grab = grab;
  drag.pivot = {0, 0, 0};
  drag.depth = 1.0;
  drag.clear_on_click = false;
  drag.pick_on_click = -1;
  drag.start.clear();
  drag.twins.clear();
  drag.armed = true;
  for (uint16_t i : picked)
    if (i < m.vertices.size()) drag.start.emplace_back(i, m.vertices[i]);
  // Mirror partners are paired once, before anything moves; drag_step then uses the same pairs at
  // each step.
  if (symmetry) drag.twins = game::mirror_partners(m, picked);
  drag.pivot = selection_centre();
  float x = 0, y = 0;
  double depth = 0;
  // This depth turns pixels into model units in move_step. When the centre can't be projected, the
  // viewport's distance stands in.
  drag.depth = views[view].project(drag.pivot, x, y, depth) ? depth : viewports[view].distance;
}

// px and py are the pointer's present place, not a change since the last call: the whole drag is
// worked out afresh from the press point and drag.start.
void Editor::drag_step(float px, float py, bool ctrl, bool alt) {
  if (!drag.armed) return;
  if (!drag.moved) {
    // The pointer must travel more than 4 pixels, across and down added: 2 and 2 is still a click,
    // 3 and 2 starts the drag. Once moved is set, coming back near the press point doesn't stop
    // it.
    if (std::fabs(px - press_x) + std::fabs(py - press_y) <= 4) return;
    drag.moved = true;
  }
  game::ModelData& m = edit_slot(pack, current);
  drag.guides.clear();
  drag.note.clear();
  const View& v = views[drag.view];
  const int lock = lock_index(axis);
  const Point3 pivot = drag.pivot;

  // Turn and Size measure round the centre's place on screen, or round the press point if the
  // centre can't be projected.
  float cx = press_x, cy = press_y;
  double depth = 0;
  if (tool != Tool::Move) {
    float x = 0, y = 0;
    if (v.project(pivot, x, y, depth)) {
      cx = x;
      cy = y;
    }
  }

  if (tool == Tool::Size) {
    // The floor of 4 pixels avoids dividing by nearly zero when the press is on the centre.
    // Pressed 40 pixels out and dragged to 52, the factor is 1.3, or 1.25 with Ctrl. It never
    // falls below one step, so the pick can't collapse to a point.
    const double d0 = std::max(std::hypot(double(press_x) - cx, double(press_y) - cy), 4.0);
    const double d1 = std::hypot(double(px) - cx, double(py) - cy);
    const double step = ctrl ? 0.25 : 0.05;
    const double f = std::max(std::round(d1 / d0 / step) * step, step);
    for (const auto& [i, s] : drag.start) {
      Point3 w = to_point(s);
      for (int a = 0; a < 3; ++a) {
        w[a] -= pivot[a];
        if (lock < 0 || lock == a) w[a] *= f;
        w[a] += pivot[a];
      }
      set_vertex(m, i, w);
    }
    char text[48];
    std::snprintf(text, sizeof text, "Sized x%.2f", f);
    drag.note = text;
  } else if (tool == Tool::Turn) {
    // The difference is wrapped to half a turn either way, as atan2 jumps at the left: going from
    // 170 to -170 degrees gives -340, which becomes 20.
    double a = std::atan2(double(py) - cy, double(px) - cx) - std::atan2(double(press_y) - cy, double(press_x) - cx);
    while (a <= -std::numbers::pi) a += 2 * std::numbers::pi;
    while (a > std::numbers::pi) a -= 2 * std::numbers::pi;
    const double step = ctrl ? 15.0 : 1.0;
    const double angle = std::round(a * 180.0 / std::numbers::pi / step) * step;
    // The sign, 1 or -1 for perpendicular unit vectors, makes a turn about the forward axis follow
    // the pointer on screen, where y grows downwards.
    const double sigma = -dot(cross(v.forward, v.right), v.up);
    Point3 k = v.forward;
    double theta = sigma * angle;
    if (lock >= 0) {
      k = {0, 0, 0};
      k[lock] = 1;
      const double c = dot(v.forward, k);
      // A locked axis lying nearly flat across the view gives no useful angle round the centre, so
      // sideways travel is used at half a degree a pixel: 60 pixels make 30 degrees. Otherwise the
      // sign depends on whether the axis points away from the viewer or towards them.
      if (std::fabs(c) < 0.2)
        theta = std::round((double(px) - press_x) * 0.5 / step) * step;
      else
        theta = (c > 0 ? sigma : -sigma) * angle;
    }
    const double t = theta * std::numbers::pi / 180.0;
    const double cs = std::cos(t), sn = std::sin(t);
    // Rodrigues' rotation formula, which needs k to be a unit vector. A quarter turn about z takes
    // an offset of (10, 0, 0) to (0, 10, 0).
    for (const auto& [i, s] : drag.start) {
      const Point3 p = to_point(s);
      const Point3 w{p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
      const Point3 kw = cross(k, w);
      const double kd = dot(k, w);
      Point3 q;
      for (int c = 0; c < 3; ++c) q[c] = pivot[c] + w[c] * cs + kw[c] * sn + k[c] * kd * (1 - cs);
      set_vertex(m, i, q);
    }
    drag.note = "Turned " + std::to_string(std::lround(std::fabs(theta))) + " degrees";
  } else {
    move_step(m, px, py, alt);
  }
  // Runs after the tool has written its vertices, so that the partners are set from their new
  // places.
  game::keep_mirrored(m, drag.twins);
}

void Editor::move_step(game::ModelData& m, float px, float py, bool alt) {
  const View& v = views[drag.view];
  const int lock = lock_index(axis);
  const double dx = double(px) - press_x, dy = double(py) - press_y;
  // Model units per pixel at the centre's depth: a depth of 2000 with a focal of 500 gives 4 units
  // for each pixel.
  const double k = v.flat ? 1.0 / v.scale : drag.depth / v.focal;
  Point3 d{0, 0, 0};
  if (lock < 0) {
    for (int a = 0; a < 3; ++a) d[a] = v.right[a] * (dx * k) + v.up[a] * (-dy * k);
  } else {
    // With a lock, a step of 100 units along the axis is projected and the pointer's travel is
    // measured along that screen line. If the step shows as 50 pixels to the right, 20 pixels of
    // travel move 40 units. An axis seen end-on covers a pixel or less and gives no movement.
    Point3 moved = drag.pivot;
    moved[lock] += 100;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double d0 = 0, d1 = 0;
    if (v.project(drag.pivot, x0, y0, d0) && v.project(moved, x1, y1, d1)) {
      const double sx = double(x1) - x0, sy = double(y1) - y0;
      const double len2 = sx * sx + sy * sy;
      if (len2 > 1) d[lock] = 100 * (dx * sx + dy * sy) / len2;
    }
  }

  Point3 anchor = drag.pivot;
  for (const auto& [i, s] : drag.start)
    if (drag.grab >= 0 && i == drag.grab) anchor = to_point(s);
  const double g = std::max(grid, 1);
  Point3 target = anchor;
  for (int a = 0; a < 3; ++a) {
    if (lock >= 0 && lock != a) continue;
    // A grabbed vertex lands on multiples of the grid, while a drag without one moves by multiples
    // of it. With an anchor at 13, a travel of 9 and a grid of 5, the first ends at 20 and the
    // second at 23.
    target[a] = drag.grab < 0 ? anchor[a] + std::round(d[a] / g) * g : std::round((anchor[a] + d[a]) / g) * g;
  }

  if (snap && !alt && drag.grab >= 0) snap_target(m, target);

  // One shift for every picked vertex keeps the shape of the pick.
  const Point3 shift{target[0] - anchor[0], target[1] - anchor[1], target[2] - anchor[2]};
  for (const auto& [i, s] : drag.start) {
    const Point3 p = to_point(s);
    set_vertex(m, i, {p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]});
  }
}

// Tries first to land on the nearest vertex within 9 interface units on screen, then to line up
// with others axis by axis within 6. If neither is found, target keeps its grid place.
void Editor::snap_target(const game::ModelData& m, Point3& target) {
  const View& v = views[drag.view];
  const int lock = lock_index(axis);
  std::set<int> moving;
  // The dragged vertices and their partners are left out, or the point would snap to the very
  // vertices it carries along.
  for (const auto& [i, s] : drag.start) moving.insert(i);
  for (const auto& [i, twin] : drag.twins) moving.insert(twin);
  float qx = 0, qy = 0;
  double depth = 0;
  if (!v.project(target, qx, qy, depth)) return;
  const int n = static_cast<int>(m.vertices.size());
  if (n >= 5) {
    int best = -1;
    double best_d = 9.0 * ui_scale;
    for (int i = 4; i < n; ++i) {
      if (moving.count(i)) continue;
      float x = 0, y = 0;
      double dd = 0;
      if (!v.project(to_point(m.vertices[i]), x, y, dd)) continue;
      const double dist = std::hypot(double(x) - qx, double(y) - qy);
      if (dist < best_d) {
        best_d = dist;
        best = i;
      }
    }
    if (best >= 0) {
      target = to_point(m.vertices[best]);
      drag.guides.push_back({best, -1});
      drag.note = "On vertex " + std::to_string(best);
      return;
    }
  }
  if (n < 5) return;
  std::array<int, 3> line_up{-1, -1, -1};
  for (int a = 0; a < 3; ++a) {
    // Without a lock, axes pointing mostly into the view are skipped: moves along them hardly show
    // on screen, so far-off vertices would pass the distance test.
    if (lock >= 0 ? a != lock : std::fabs(v.forward[a]) > 0.7) continue;
    double best_d = 6.0 * ui_scale;
    for (int i = 4; i < n; ++i) {
      if (moving.count(i)) continue;
      Point3 p = target;
      p[a] = m.vertices[i][a];
      float x = 0, y = 0;
      double dd = 0;
      if (!v.project(p, x, y, dd)) continue;
      const double dist = std::hypot(double(x) - qx, double(y) - qy);
      if (dist < best_d) {
        best_d = dist;
        line_up[a] = i;
      }
    }
  }
  std::string list;
  for (int a = 0; a < 3; ++a) {
    if (line_up[a] < 0) continue;
    // Applied only after the search, so each axis was tested against the same unchanged target. A
    // guide holds the vertex and the axis, with -1 for a landing on the vertex itself.
    target[a] = m.vertices[line_up[a]][a];
    drag.guides.push_back({line_up[a], a});
    if (!list.empty()) list += ", ";
    list += static_cast<char>('x' + a);
  }
  if (!list.empty()) drag.note = "In line with vertices on " + list;
}

}  // namespace zolta::ui
