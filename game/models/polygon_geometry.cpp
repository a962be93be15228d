/*
 * Works out which way a polygon faces and whether its corners all turn the same way. points_of
 * fetches the points as doubles, polygon_normal sums over the edges, front_of takes the opposite
 * direction, and convex measures each corner against that normal.
 */
#include <cmath>

#include "game/models/model_edit.h"

namespace zolta::game {
namespace {

constexpr double kTinyNormal = 1e-12;
constexpr double kStraightCorner = 1e-6;
constexpr size_t kFewestToTurn = 4;  // a triangle always turns one way

// The polygon's points as doubles; a point that names no vertex is left out.
std::vector<Direction> points_of(const ModelData& model, const Polygon& polygon) {
  std::vector<Direction> points;
  points.reserve(polygon.size());
  for (uint16_t v : polygon) {
    if (v >= model.vertices.size()) continue;
    const ModelData::Vertex& p = model.vertices[v];
    points.push_back({double(p[0]), double(p[1]), double(p[2])});
  }
  return points;
}

Direction minus(const Direction& a, const Direction& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Direction cross(const Direction& a, const Direction& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Direction& a, const Direction& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

Direction polygon_normal(const ModelData& model, const Polygon& polygon) {
  const std::vector<Direction> points = points_of(model, polygon);
  // Newell's method: every edge adds its share, the closing one through the modulo, so no single
  // corner decides the result. The sum is twice the area long: (0,0,0), (1,0,0), (1,1,0), (0,1,0)
  // gives {0, 0, 2} and the normal {0, 0, 1}.
  Direction sum = {0, 0, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    const Direction& a = points[i];
    const Direction& b = points[(i + 1) % points.size()];
    sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
    sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
    sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double length = std::sqrt(dot(sum, sum));
  // Fewer than three points, or points all in one line, end here instead of dividing by zero; the
  // negated test catches a NaN length too.
  if (!(length > kTinyNormal)) return {0, 0, 0};
  return {sum[0] / length, sum[1] / length, sum[2] / length};
}

Direction front_of(const ModelData& model, const Polygon& polygon) {
  const Direction n = polygon_normal(model, polygon);
  return {-n[0], -n[1], -n[2]};
}

bool convex(const ModelData& model, const Polygon& polygon) {
  const std::vector<Direction> points = points_of(model, polygon);
  const size_t n = points.size();
  if (n < kFewestToTurn) return true;
  const Direction normal = polygon_normal(model, polygon);
  // Holds the sign of the first real corner, which the others must match. Straight corners and
  // repeated points give s near 0 and have no say; with a zero normal that is every corner, and
  // the answer is true.
  int turn = 0;
  for (size_t i = 1; i <= n; ++i) {
    const Direction& a = points[i - 1];
    const Direction& b = points[i % n];
    const Direction& c = points[(i + 1) % n];
    const double s = dot(cross(minus(b, a), minus(c, b)), normal);
    if (std::abs(s) < kStraightCorner) continue;
    const int sign = s > 0 ? 1 : -1;
    if (turn == 0) {
      turn = sign;
    } else if (sign != turn) {
      return false;
    }
  }
  return true;
}

}  // namespace zolta::game
