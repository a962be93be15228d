// Traced drawing routines as editable models, and the list of the city's code-drawn
// objects that can become one.
#include "enhanced/city_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "enhanced/transforms.h"

namespace zolta::enhanced {
namespace {

using Point = std::array<double, 3>;

// The limit includes the reference vertices that routine_model puts at the front, which is why its
// error message subtracts four and speaks of 124.
constexpr int kMaxVertices = 128;
constexpr int kMaxPoints = 16;
// The bound of int16_t, tested before the casts because converting a larger double to int16_t is
// undefined.
constexpr double kLargest = 32767;
constexpr uint16_t kLineFace = 0x0004;
constexpr uint16_t kConcaveFace = 0x0002;
constexpr uint16_t kHidesBack = 0x0001;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool zero(const Point& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Sums over every edge, so a concave polygon or one with collinear corners still gets a usable
// normal. Its length is twice the area, and it points towards the side from which the points run
// counterclockwise in right-handed axes.
Point newell(const std::vector<Point>& points) {
  Point n{0, 0, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}

// A part's points, as the model draws them, with the vertex each became.
struct PartPoints {
  // Both lists are filled in step, one entry per traced vertex. The points stay unrounded and in
  // the routine's own axes, so facing is worked out before any axis is swapped.
  std::vector<Point> points;
  std::vector<uint16_t> vertices;
};

// Turns the polygon so that its front agrees with the face test, then starts it at its
// first corner that turns the polygon's way.
void face_the_test(const Point& test, std::vector<Point>& points, std::vector<uint16_t>& polygon) {
  Point n = newell(points);
  // Without a direction on both sides there is nothing to compare, so the order stays as traced.
  if (zero(test) || zero(n)) return;
  if (dot(test, n) < 0) {
    // Points and indices are reversed together so that position i still means the same corner in
    // both. Reversing negates the normal, which saves computing it again.
    std::reverse(points.begin(), points.end());
    std::reverse(polygon.begin(), polygon.end());
    n = {-n[0], -n[1], -n[2]};
  }
  const size_t count = points.size();
  for (size_t i = 0; i < count; ++i) {
    const Point& p = points[i];
    // Three successive points, starting at i, are compared with the whole polygon's normal. At a
    // concave corner they turn the other way, and on a straight run they give zero, so neither can
    // be the start.
    const Point turn = cross(minus(points[(i + 1) % count], p), minus(points[(i + 2) % count], p));
    if (dot(turn, n) > 1e-6) {
      // Afterwards the polygon's first three vertices give a normal on the same side as the whole
      // face. Only the indices are rotated, so from here on points no longer matches polygon by
      // position. If no corner qualifies, the order is left alone.
      std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(i), polygon.end());
      return;
    }
  }
}

}  // namespace

std::optional<game::ModelData> routine_model(const World& world, uint16_t routine, std::string& error) {
  const Routine* r = world.routine(routine);
  if (r == nullptr) {
    error = "no such object";
    return std::nullopt;
  }
  if (r->has_sub_calls) {
    error = "it's a structure over several cells";
    return std::nullopt;
  }
  if (r->positional) {
    error = "it turns to the camera";
    return std::nullopt;
  }
  const Variant* variant = r->select(DrawState{});  // course 1, first flag set, second clear
  if (variant == nullptr || variant->parts.empty()) {
    error = "it draws nothing";
    return std::nullopt;
  }

  game::ModelData model;
  // The reference vertices come first and aren't entered in made, so a traced point at the same
  // place still gets a vertex of its own. city_objects relies on this when it measures from index
  // 4.
  model.vertices.assign(game::kReference.begin(), game::kReference.end());
  std::map<game::ModelData::Vertex, uint16_t> made;
  // All parts are converted before any face is built, because a face's cull_part may name a part
  // later in the list.
  std::vector<PartPoints> parts(variant->parts.size());
  for (size_t pi = 0; pi < variant->parts.size(); ++pi) {
    const Part& part = variant->parts[pi];
    if (part.kind >= 2) {
      error = "it's drawn with a model (edit that)";
      return std::nullopt;
    }
    if (part.source == 2 || part.source == 3) {
      error = "it turns or moves";
      return std::nullopt;
    }
    for (const std::array<int32_t, 3>& traced : part.vertices) {
      Point p{static_cast<double>(traced[0]), static_cast<double>(traced[1]), static_cast<double>(traced[2])};
      if (part.kind == 1) {
        // The turn has to come before the offset, or the part would swing around the routine's
        // origin instead of its own.
        if (part.source == 1) {
          const Vec3d turned = rotate_local(Vec3d{p[0], p[1], p[2]}, part.yaw, part.pitch, part.roll);
          p = {turned.x, turned.y, turned.z};
        }
        p = {p[0] + part.x, p[1] + part.y, p[2] + part.z};
      }
      // The model's axes are the traced y, the negated z and x: a point (10, 20, -30) becomes (20,
      // 30, 10).
      const std::array<double, 3> place = {std::round(p[1]), std::round(-p[2]), std::round(p[0])};
      for (double c : place) {
        if (std::abs(c) > kLargest) {
          error = "it's too big for a model";
          return std::nullopt;
        }
      }
      const game::ModelData::Vertex vertex = {static_cast<int16_t>(place[0]), static_cast<int16_t>(place[1]),
                                              static_cast<int16_t>(place[2])};
      // Points that round to the same place share one vertex, across parts as well.
      auto known = made.find(vertex);
      if (known == made.end()) {
        // The clamp keeps the index from wrapping in 16 bits. A model that large is turned down by
        // the count below.
        known = made.emplace(vertex, static_cast<uint16_t>(std::min<size_t>(model.vertices.size(), 0xFFFF))).first;
        model.vertices.push_back(vertex);
      }
      parts[pi].points.push_back(p);
      parts[pi].vertices.push_back(known->second);
    }
  }
  if (model.vertices.size() > static_cast<size_t>(kMaxVertices)) {
    error = "it has more than " + std::to_string(kMaxVertices - 4) + " vertices";
    return std::nullopt;
  }

  for (size_t pi = 0; pi < variant->parts.size(); ++pi) {
    const Part& part = variant->parts[pi];
    const PartPoints& own = parts[pi];
    for (const Prim& prim : part.prims) {
      // A line takes two points whatever prim.count says.
      const size_t count = prim.kind == 2 ? 2 : prim.count;
      std::vector<uint16_t> polygon;
      std::vector<Point> points;
      for (size_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(prim.first) + i;
        // Two bounds matter here: the position within the part's index list, and the index found
        // there within its points.
        if (at >= part.indices.size() || part.indices[at] >= own.points.size()) {
          error = "a face uses a vertex that isn't there";
          return std::nullopt;
        }
        polygon.push_back(own.vertices[part.indices[at]]);
        points.push_back(own.points[part.indices[at]]);
      }
      if (polygon.size() > static_cast<size_t>(kMaxPoints)) {
        error = "a face has more than " + std::to_string(kMaxPoints) + " points";
        return std::nullopt;
      }
      game::ModelData::Face face;
      face.colour = prim.colour;
      face.outline = 0;
      if (prim.kind == 2 || polygon.size() == 2) {
        face.flags = kLineFace;
      } else {
        face.flags = prim.kind == 1 ? kConcaveFace : 0;
        // A face without a usable test keeps its traced order and doesn't get kHidesBack.
        const bool tested = polygon.size() >= 3 && (prim.cull == 1 || prim.cull == 2) && prim.cull_part >= 0 &&
                            static_cast<size_t>(prim.cull_part) < parts.size();
        if (tested) {
          const PartPoints& test_part = parts[static_cast<size_t>(prim.cull_part)];
          const bool inside = std::all_of(prim.cull_v.begin(), prim.cull_v.end(),
                                          [&](uint16_t v) { return v < test_part.points.size(); });
          if (inside) {
            const Point& a = test_part.points[prim.cull_v[0]];
            const Point& b = test_part.points[prim.cull_v[1]];
            const Point& c = test_part.points[prim.cull_v[2]];
            // With cull 2 the three points span a plane and the test is its normal. With cull 1
            // the direction from the first point to the second is used as it is.
            const Point test = prim.cull == 2 ? cross(minus(b, a), minus(c, a)) : minus(b, a);
            face_the_test(test, points, polygon);
            face.flags = static_cast<uint16_t>(face.flags | kHidesBack);
          }
        }
      }
      face.polygons.push_back(std::move(polygon));
      model.faces.push_back(std::move(face));
    }
  }
  if (model.faces.empty()) {
    error = "it draws nothing";
    return std::nullopt;
  }
  // The orders are made once all faces are in, and the check sees the finished model. An empty
  // string means it was accepted.
  game::make_orders(model);
  const std::string fault = game::check_model(model);
  if (!fault.empty()) {
    error = fault;
    return std::nullopt;
  }
  return model;
}

std::vector<CityObject> city_objects(const World& world) {
  // Counts list entries, so a cell that lists a routine twice adds two. The map also means each
  // routine is converted just once.
  std::map<uint16_t, int> uses;
  for (const Cell& cell : world.cells) {
    for (const ListEntry& entry : world.types[cell.type].lists[1]) ++uses[entry.routine];
  }
  std::vector<CityObject> objects;
  for (const auto& [routine, count] : uses) {
    std::string error;
    const std::optional<game::ModelData> model = routine_model(world, routine, error);
    // A routine that can't become a model is left out, and its reason is dropped.
    if (!model) continue;
    // Stays at -1 when there are no vertices beyond the reference ones, which falls below every
    // threshold further down.
    std::array<double, 3> extent{-1, -1, -1};
    if (model->vertices.size() > 4) {
      for (int a = 0; a < 3; ++a) {
        int low = model->vertices[4][static_cast<size_t>(a)];
        int high = low;
        for (size_t v = 5; v < model->vertices.size(); ++v) {
          low = std::min<int>(low, model->vertices[v][static_cast<size_t>(a)]);
          high = std::max<int>(high, model->vertices[v][static_cast<size_t>(a)]);
        }
        extent[static_cast<size_t>(a)] = high - low;
      }
    }
    std::string kind = "Street object";
    // Later tests override earlier ones. A model 600 wide and 150 high is a building by its width
    // alone, while one 800 high passes both height tests and ends as a tall building.
    if (std::max(extent[0], extent[2]) >= 500) kind = "Building";
    if (extent[1] >= 200) kind = "Building";
    if (extent[1] >= 700) kind = "Tall building";
    objects.push_back(CityObject{routine, count, kind});
  }
  // Routines with equal use keep the map's ascending order, so the list comes out the same each
  // time.
  std::stable_sort(objects.begin(), objects.end(),
                   [](const CityObject& a, const CityObject& b) { return a.uses > b.uses; });
  return objects;
}

}  // namespace zolta::enhanced
