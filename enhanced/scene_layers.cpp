// The painter's layers: which earlier shape of the stretch a new shape lies on, its
// layer number and the plane its depths snap to.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_builder_impl.h"

namespace zolta::enhanced {
namespace {

// Works out how far in front of earlier shapes a new shape must be drawn. assign_layer drives it:
// it stores the shape's bounds and outline, has find_candidates narrow the earlier shapes through
// the scan arrays, then tests the survivors from newest to oldest and goes one layer above the
// highest one the shape rests on. Entry i of the scan describes layers[i], so the two lists must
// grow and shrink together; mark_layers and restore_layers roll them back with the outline pool.
// The outcome is left in the shape's layer and in snap, snap_plane and layer_scale.
constexpr float kParallel = 0.999f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Allowed distance off a line or plane, growing with depth: 4 units at z 0, 5 at z 10000.
float tol(float z) { return 0.0001f * std::fabs(z) + 4; }
// The absolute value lets a normal point up or down. With unit vectors, a plane may tilt by about
// 2.6 degrees and a line by about 1.1 and still count as level.
bool is_level(const Layer& l, const float* up) {
  if (l.kind == 1) return std::fabs(dot(l.dir, up)) > kParallel;
  if (l.kind == 2) return std::fabs(dot(l.dir, up)) < 0.02f;
  return false;
}
// The cross product with a unit direction is as long as the distance to the line, so squares are
// compared and no root is needed. The line counts as endless: a point beyond its ends can pass.
bool near_line(const float* end, const Layer& line) {
  const float v[3] = {end[0] - line.p[0], end[1] - line.p[1], end[2] - line.p[2]};
  const float c[3] = {v[1] * line.dir[2] - v[2] * line.dir[1], v[2] * line.dir[0] - v[0] * line.dir[2],
                      v[0] * line.dir[1] - v[1] * line.dir[0]};
  const float t = tol(end[2]);
  return dot(c, c) <= t * t;
}
bool near_plane(const float* point, const Layer& plane) {
  return std::fabs(dot(plane.dir, point) - plane.d) <= tol(point[2]);
}

}  // namespace

// The arrays grow together, from 256 by doubling, and don't shrink; clear and restore_layers just
// lower count, and later pushes overwrite the old entries.
void LayerScan::push(const Layer& l) {
  if (count == xmin.size()) {
    const size_t size = std::max<size_t>(256, count * 2);
    for (auto* v : {&xmin, &ymin, &xmax, &ymax, &dx, &dy, &dz, &length, &tolerance, &line}) v->resize(size);
  }
  xmin[count] = l.xmin;
  ymin[count] = l.ymin;
  xmax[count] = l.xmax;
  ymax[count] = l.ymax;
  dx[count] = l.dir[0];
  dy[count] = l.dir[1];
  dz[count] = l.dir[2];
  length[count] = l.length;
  tolerance[count] = l.tolerance;
  // A shape of kind 0 is stored like a plane here; lies_on turns it down later.
  line[count] = l.kind == 2 ? 1.0f : 0.0f;
  ++count;
}

// Coarse test: the screen boxes must truly overlap, as touching edges fail, and the directions
// must agree. For a line against a plane, g times the length is how far the line climbs off the
// plane from end to end, held against the line's own tolerance. Distance between the two shapes is
// left to lies_on.
bool LayerScan::passes(const Layer& s, size_t i) const {
  if (!(xmin[i] < s.xmax && s.xmin < xmax[i] && ymin[i] < s.ymax && s.ymin < ymax[i])) return false;
  const float g = std::fabs(s.dir[0] * dx[i] + s.dir[1] * dy[i] + s.dir[2] * dz[i]);
  const bool c_line = line[i] > 0.5f;
  if (s.kind == 2) return c_line ? g > kParallel : g * s.length <= s.tolerance;
  return c_line ? g * length[i] <= tolerance[i] : g > kParallel;
}

void LayerScan::find_scalar(const Layer& s, size_t start, std::vector<uint32_t>& out) const {
  out.clear();
  for (size_t i = start; i < count; ++i)
    if (passes(s, i)) out.push_back(static_cast<uint32_t>(i));
}

// Indices come out ascending, which assign_layer relies on to walk from the newest shape back.
void LayerScan::find(const Layer& s, size_t start, std::vector<uint32_t>& out) const {
  out.clear();
  const float sx0 = s.xmin, sx1 = s.xmax, sy0 = s.ymin, sy1 = s.ymax;
  const float d0 = s.dir[0], d1 = s.dir[1], d2 = s.dir[2];
  const bool s_line = s.kind == 2;
  size_t i = start;
  // Four shapes at a time: the compiler turns the fixed-width loops into vector compares.
  for (; i + 4 <= count; i += 4) {
    int pass[4];
    for (int k = 0; k < 4; ++k) {
      const size_t j = i + static_cast<size_t>(k);
      // Bitwise on purpose: no branches, so the loop stays vectorised.
      const int box = int{xmin[j] < sx1} & int{sx0 < xmax[j]} & int{ymin[j] < sy1} & int{sy0 < ymax[j]};
      const float g = std::fabs(d0 * dx[j] + d1 * dy[j] + d2 * dz[j]);
      const bool c_line = line[j] > 0.5f;
      const bool parallel = g > kParallel;
      // Worked out even for two shapes of the same kind, where the choice below takes parallel
      // instead; computing both avoids a branch.
      const bool lies = s_line ? (g * s.length <= s.tolerance) : (g * length[j] <= tolerance[j]);
      pass[k] = box & (c_line == s_line ? parallel : lies);
    }
    for (int k = 0; k < 4; ++k)
      if (pass[k]) out.push_back(static_cast<uint32_t>(i + static_cast<size_t>(k)));
  }
  // The last one to three shapes that don't fill a group of four.
  for (; i < count; ++i)
    if (passes(s, i)) out.push_back(static_cast<uint32_t>(i));
}

// The level range starts inverted, so no height falls within it until a level shape is recorded.
void SceneBuilder::Impl::reset_layers() {
  layers.clear();
  outlines.clear();
  candidates.clear();
  scan.clear();
  max_layer = 0;
  level_lo = 1e30f;
  level_hi = -1e30f;
  scan_start = 0;
}

// Sizes are enough for a rollback because assign_layer adds to the lists at their ends.
SceneBuilder::Impl::LayerMark SceneBuilder::Impl::mark_layers() const {
  return {layers.size(), outlines.size(), scan.count, max_layer, level_lo, level_hi};
}

// The mark must come from the same stretch and be no longer than the present lists, or resize
// would add blank entries. Shapes from before the mark stay recorded, but moving scan_start hides
// them from later searches, apart from the level case in find_candidates.
void SceneBuilder::Impl::restore_layers(const LayerMark& mark) {
  layers.resize(mark.layers);
  outlines.resize(mark.outlines);
  scan.count = mark.scan;
  max_layer = mark.max_layer;
  level_lo = mark.level_lo;
  level_hi = mark.level_hi;
  scan_start = mark.layers;
}

// Shapes before scan_start are normally skipped. A level shape at a height where level shapes were
// recorded searches from 0 instead: with scan_start 40 and 60 shapes, it looks at 0 to 59 and
// others at 40 to 59.
void SceneBuilder::Impl::find_candidates(const Layer& l) {
  size_t start = std::min(scan.count, scan_start);
  if (is_level(l, up)) {
    const float h = dot(up, l.p), t = 0.0001f * std::fabs(l.p[2]) + 4;
    if (h >= level_lo - t && h <= level_hi + t) start = 0;
  }
  scan.find(l, start, candidates);
}

bool SceneBuilder::Impl::lies_on(const Layer& a, const Layer& b) const {
  if (a.kind == 0 || b.kind == 0) return false;
  if (b.kind == 2 && a.kind == 2) return near_line(a.p, b) && near_line(a.q, b);
  // A plane over a line: the roles swap, and the line's ends are measured against the new plane.
  if (b.kind == 2) return near_plane(b.p, a) && near_plane(b.q, a);
  if (a.kind == 1) return std::fabs(dot(a.dir, b.dir)) > kParallel && std::fabs(dot(b.dir, a.p) - b.d) <= tol(a.p[2]);
  return near_plane(a.p, b) && near_plane(a.q, b);
}

// Runs once per shape, when a test first needs the outline, and replaces a concave outline by its
// hull in place.
void SceneBuilder::Impl::make_convex(Layer& l) {
  if (l.convex) return;
  l.convex = true;
  if (l.count < 3) return;
  P2* pts = &outlines[l.first];
  const uint32_t n = l.count;
  bool left = false, right = false;
  for (uint32_t i = 0; i < n; ++i) {
    const P2& a = pts[i];
    const P2& b = pts[(i + 1) % n];
    const P2& c = pts[(i + 2) % n];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross > 0) left = true;
    if (cross < 0) right = true;
  }
  // Turns in one direction mean the outline can stay. The quad (0,0), (4,0), (1,1), (0,4) turns
  // both ways and becomes a triangle without (1,1).
  if (!(left && right)) return;
  hull_points.assign(pts, pts + n);
  std::sort(hull_points.begin(), hull_points.end(),
            [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  hull.clear();
  auto turn = [](const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  for (const P2& p : hull_points) {
    while (hull.size() >= 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  // Keeps the upper chain from popping points of the finished lower one.
  const size_t lower = hull.size() + 1;
  for (size_t i = hull_points.size() - 1; i-- > 0;) {
    const P2& p = hull_points[i];
    while (hull.size() >= lower && turn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  hull.pop_back();  // the first point again
  // The hull must fit the slots the outline already has in the pool, since the next shape's points
  // follow them.
  const uint32_t m = static_cast<uint32_t>(std::min<size_t>(hull.size(), n));
  std::copy(hull.begin(), hull.begin() + m, pts);
  l.count = m;
}

// Looks for an edge whose normal separates the two outlines. An outline of two points or fewer
// can't be tested and counts as overlapping.
bool SceneBuilder::Impl::overlap(Layer& a, Layer& b) {
  make_convex(a);
  make_convex(b);
  if (a.count <= 2 || b.count <= 2) return true;
  const P2* pa = &outlines[a.first];
  const P2* pb = &outlines[b.first];
  auto separates = [&](const P2* poly, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const P2& p0 = poly[(i + n - 1) % n];
      const P2& p1 = poly[i];
      const float ax = p0.y - p1.y, ay = p1.x - p0.x;
      float a0 = 1e30f, a1 = -1e30f, b0 = 1e30f, b1 = -1e30f;
      for (uint32_t k = 0; k < a.count; ++k) {
        const float v = pa[k].x * ax + pa[k].y * ay;
        a0 = std::min(a0, v);
        a1 = std::max(a1, v);
      }
      for (uint32_t k = 0; k < b.count; ++k) {
        const float v = pb[k].x * ax + pb[k].y * ay;
        b0 = std::min(b0, v);
        b1 = std::max(b1, v);
      }
      // The projections are scaled by the edge's length, so the margin is too: an edge 10 long
      // along an axis gives 0.2, or 0.02 on screen. Neighbours that share an edge thus count as
      // apart.
      const float e = 0.02f * (std::fabs(ax) + std::fabs(ay));
      if (a1 <= b0 + e || b1 <= a0 + e) return true;
    }
    return false;
  };
  return !separates(pa, a.count) && !separates(pb, b.count);
}

// The point must be on the same side of each edge, whichever way the outline winds; on an edge or
// very close to it is outside.
bool SceneBuilder::Impl::inside(Layer& l, float x, float y) {
  make_convex(l);
  if (l.count < 3) return false;
  const P2* pts = &outlines[l.first];
  int sign = 0;
  for (uint32_t i = 0; i < l.count; ++i) {
    const P2& q = pts[(i + l.count - 1) % l.count];
    const P2& p = pts[i];
    const float ex = p.x - q.x, ey = p.y - q.y;
    const float cross = (y - q.y) * ex - ey * (x - q.x);
    if (std::fabs(cross) <= 0.05f * (std::fabs(ex) + std::fabs(ey))) return false;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// The caller fills in kind, direction, points and tolerance first; xs and ys hold the n screen
// corners.
void SceneBuilder::Impl::assign_layer(Layer& l, const float* xs, const float* ys, int n) {
  l.xmin = l.ymin = 1e30f;
  l.xmax = l.ymax = -1e30f;
  for (int i = 0; i < n; ++i) {
    l.xmin = std::min(l.xmin, xs[i]);
    l.ymin = std::min(l.ymin, ys[i]);
    l.xmax = std::max(l.xmax, xs[i]);
    l.ymax = std::max(l.ymax, ys[i]);
  }
  if (l.kind == 2 && n == 4) {
    l.cx = (xs[0] + xs[1] + xs[2] + xs[3]) * 0.25f;
    l.cy = (ys[0] + ys[1] + ys[2] + ys[3]) * 0.25f;
  }
  l.first = static_cast<uint32_t>(outlines.size());
  l.count = 0;
  l.convex = false;
  if (l.kind == 1) {
    for (int i = 0; i < n; ++i) outlines.push_back({xs[i], ys[i]});
    l.count = static_cast<uint32_t>(n);
  }
  int h = 0;
  const Layer* base = nullptr;
  snap = false;
  if (l.kind == 1 || l.kind == 2) {
    find_candidates(l);
    for (size_t k = candidates.size(); k-- > 0;) {
      // No recorded shape has a layer this high, so the rest can't raise h.
      if (h > max_layer) break;
      Layer& b = layers[candidates[k]];
      // Candidates on layers 0, 2, 1, oldest first: the 1 gives h = 2, the 2 gives h = 3, and the
      // 0 is skipped.
      if (b.layer < h || !lies_on(l, b)) continue;
      if (l.kind == 2) {
        base = &b;
        h = b.layer + 1;
      } else if (b.kind == 2) {
        make_convex(l);
        // A plane covers a line when the line's screen centre is inside the plane's outline.
        if (l.count > 2 && inside(l, b.cx, b.cy)) {
          base = &b;
          h = b.layer + 1;
        }
      } else {
        make_convex(l);
        make_convex(b);
        if (l.count < 3 || b.count < 3 || overlap(l, b)) {
          base = &b;
          h = b.layer + 1;
        }
      }
    }
    // Snapping is stricter than resting: at depth 10000 a shape 3 units off its base gets a higher
    // layer but keeps its own depths.
    if (base && base->kind == 1) {
      if (l.kind == 1) {
        snap = std::fabs(dot(l.dir, base->dir)) > kParallel && std::fabs(dot(base->dir, l.p) - base->d) <= 1.5f;
      } else {
        snap = std::fabs(dot(base->dir, l.p) - base->d) <= 1.5f && std::fabs(dot(base->dir, l.q) - base->d) <= 1.5f;
      }
      if (snap) {
        std::copy(base->dir, base->dir + 3, snap_plane);
        snap_plane[3] = base->d;
      }
    }
  }
  if (l.kind == 2 || ribbon_mode) h = std::max(h, 1);
  // Shapes stacked deeper than 7 share layer 7, which also bounds the index into layer_shapes.
  l.layer = static_cast<uint16_t>(std::min(h, 7));
  // base points into layers, so it must not be used after this push, which may move the storage.
  layers.push_back(l);
  scan.push(l);
  max_layer = std::max<int32_t>(max_layer, l.layer);
  if (is_level(l, up)) {
    const float height = dot(up, l.p);
    level_lo = std::min(level_lo, height);
    level_hi = std::max(level_hi, height);
  }
  layer_scale = 1 + static_cast<float>(l.layer) * 0.00065104170f;
  if (scene) {
    scene->stats.max_layer = std::max<int32_t>(scene->stats.max_layer, l.layer);
    ++scene->stats.layer_shapes[l.layer];
  }
}

}  // namespace zolta::enhanced
