/*
 * Builds a model's face order for each viewing octant. Visible faces are sorted by the distance of
 * their centre from a far eye point, farthest first, and then faces lying flat on another face are
 * moved behind it in the list, since centre distance alone cannot order two faces in one plane.
 * Centres and slabs do not depend on the eye, so they are computed once and indexed by face
 * number.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/models/model_data.h"

namespace zolta::game {
namespace {

struct Point {
  double x = 0, y = 0, z = 0;
};

constexpr double kEyeDistance = 10000;
constexpr double kFlatTolerance = 2;  // how close a face must lie to count as on another
constexpr double kTinyNormal = 1e-9;
constexpr int kMaxPasses = 4;

Point point_of(const ModelData::Vertex& v) { return {double(v[0]), double(v[1]), double(v[2])}; }

// Bit 0 picks negative x, bit 1 positive z and bit 2 positive y, so octant 5 looks from (-10000,
// 10000, -10000).
Point eye_of(int octant) {
  return {(octant & 1) ? -kEyeDistance : kEyeDistance, (octant & 4) ? kEyeDistance : -kEyeDistance,
          (octant & 2) ? kEyeDistance : -kEyeDistance};
}

// The mean runs over references, so a vertex used by two polygons counts twice. Without a valid
// reference the centre is the origin.
Point centre_of(const ModelData& model, const ModelData::Face& face) {
  Point sum;
  int n = 0;
  for (const auto& polygon : face.polygons) {
    for (uint16_t v : polygon) {
      if (v >= model.vertices.size()) continue;
      const Point p = point_of(model.vertices[v]);
      sum.x += p.x;
      sum.y += p.y;
      sum.z += p.z;
      ++n;
    }
  }
  if (n == 0) return {};
  return {sum.x / n, sum.y / n, sum.z / n};
}

// The plane and grown box of a filled face's first polygon, when it has a usable normal.
struct Slab {
  Point origin, normal, low, high;
  double length = 0;

  // The box rejects points that are in the plane but away from the face. The normal is not of unit
  // length, hence the division, which relies on slab_of refusing tiny normals.
  bool holds(const Point& p) const {
    if (p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y || p.z < low.z || p.z > high.z) return false;
    const double d = (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y + (p.z - origin.z) * normal.z;
    return std::abs(d) / length <= kFlatTolerance;
  }
};

std::optional<Slab> slab_of(const ModelData& model, const ModelData::Face& face) {
  if (face.line() || face.polygons.empty()) return std::nullopt;
  std::vector<Point> points;
  for (uint16_t v : face.polygons.front()) {
    if (v < model.vertices.size()) points.push_back(point_of(model.vertices[v]));
  }
  if (points.size() < 3) return std::nullopt;
  Slab s;
  // Summing over all edges, the closing one included, gives a normal even when the first three
  // points are in line. Its length is twice the area: a 10 by 10 square in the plane z = 0 yields
  // (0, 0, 200).
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    s.normal.x += (a.y - b.y) * (a.z + b.z);
    s.normal.y += (a.z - b.z) * (a.x + b.x);
    s.normal.z += (a.x - b.x) * (a.y + b.y);
  }
  s.length = std::sqrt(s.normal.x * s.normal.x + s.normal.y * s.normal.y + s.normal.z * s.normal.z);
  if (s.length < kTinyNormal) return std::nullopt;
  s.origin = points.front();
  s.low = s.high = points.front();
  for (const Point& p : points) {
    s.low = {std::min(s.low.x, p.x), std::min(s.low.y, p.y), std::min(s.low.z, p.z)};
    s.high = {std::max(s.high.x, p.x), std::max(s.high.y, p.y), std::max(s.high.z, p.z)};
  }
  // A face parallel to an axis plane has a box without thickness; growing it lets points up to 2
  // units off still count.
  s.low = {s.low.x - kFlatTolerance, s.low.y - kFlatTolerance, s.low.z - kFlatTolerance};
  s.high = {s.high.x + kFlatTolerance, s.high.y + kFlatTolerance, s.high.z + kFlatTolerance};
  return s;
}

// One vertex off the slab or out of range is enough to refuse, and a face without points lies on
// nothing.
bool lies_on(const ModelData& model, const ModelData::Face& face, const Slab& slab) {
  bool any = false;
  for (const auto& polygon : face.polygons) {
    for (uint16_t v : polygon) {
      if (v >= model.vertices.size() || !slab.holds(point_of(model.vertices[v]))) return false;
      any = true;
    }
  }
  return any;
}

// One pass that moves a face lying on a later face to directly after it.
bool move_flat_faces(const ModelData& model, const std::vector<std::optional<Slab>>& slabs,
                     std::vector<uint16_t>& order) {
  bool changed = false;
  for (size_t i = 1; i < order.size(); ++i) {
    const uint16_t a = order[i];
    if (!slabs[a]) continue;
    for (size_t j = 0; j < i; ++j) {
      const uint16_t b = order[j];
      if (b == a || !lies_on(model, model.faces[b], *slabs[a])) continue;
      // Erasing at j shifts the base face down to i - 1, so inserting at i lands right after it:
      // [b, c, a] becomes [c, a, b].
      order.erase(order.begin() + static_cast<long>(j));
      order.insert(order.begin() + static_cast<long>(i), b);
      changed = true;
      // At most one face moves per position; further ones on the same base wait for the next pass.
      break;
    }
  }
  return changed;
}

}  // namespace

void make_orders(ModelData& model) {
  std::vector<Point> centres;
  std::vector<std::optional<Slab>> slabs;
  for (const ModelData::Face& face : model.faces) {
    centres.push_back(centre_of(model, face));
    slabs.push_back(slab_of(model, face));
  }
  for (int octant = 0; octant < ModelData::kOctants; ++octant) {
    const Point eye = eye_of(octant);
    std::vector<std::pair<double, uint16_t>> keyed;
    for (size_t f = 0; f < model.faces.size(); ++f) {
      // Hidden faces appear in no order, but the others keep their face numbers.
      if (model.faces[f].flags & ModelData::kHiddenFlag) continue;
      const Point& c = centres[f];
      const double dx = c.x - eye.x, dy = c.y - eye.y, dz = c.z - eye.z;
      keyed.emplace_back(-std::sqrt(dx * dx + dy * dy + dz * dz), static_cast<uint16_t>(f));
    }
    // The key is the negated distance, so ascending order puts the farthest first; equal distances
    // keep face order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<uint16_t>& order = model.orders[static_cast<size_t>(octant)];
    order.clear();
    for (const auto& entry : keyed) order.push_back(entry.second);
    // Two faces that lie on each other would swap in every pass, so the pass limit is what ends
    // the loop for them.
    for (int pass = 0; pass < kMaxPasses && move_flat_faces(model, slabs, order); ++pass) {
    }
  }
}

}  // namespace zolta::game
