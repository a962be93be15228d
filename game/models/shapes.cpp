/*
 * Builds the ready-made shapes and adds them to a model. shape_mesh gives a shape as vertices
 * between -1 and 1 and faces that index them; add_shape checks the room, scales and moves the
 * vertices, turns each face so that its front looks outwards and gives it a style taken from the
 * model. The face lists in shape_mesh can therefore run either way round, and faces_changed is
 * called once, after the last face is in.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/models/model_edit.h"
#include "game/models/room.h"
#include "game/models/shapes.h"

namespace zolta::game {
namespace {

constexpr std::array<const char*, kShapeCount> kNames = {"Cube",     "Pyramid", "Wedge",  "Roof",
                                                         "Cylinder", "Cone",    "Sphere", "Plane"};

constexpr int kRing = 8;
constexpr double kSphereRingHeight = 0.7071067811865475;  // sin 45 degrees
constexpr double kSphereRingRadius = 0.7071067811865476;  // cos 45 degrees
constexpr Direction kUp = {0, -1, 0};                      // y grows downwards

// A shape of unit size around the origin: x east, y down, z north, all within -1 to 1.
struct ShapeMesh {
  std::vector<Direction> vertices;
  std::vector<std::vector<int>> faces;

  // The corners go round the square: south-west, south-east, north-east, north-west. The face
  // lists of the shapes that use it rely on this order.
  void square(double y) {
    vertices.insert(vertices.end(), {{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}});
  }
  // Eight vertices at 22.5, 67.5, ... 337.5 degrees from east towards north.
  void ring(double y, double radius) {
    for (int k = 0; k < kRing; ++k) {
      const double t = (k + 0.5) * 2 * std::numbers::pi / kRing;
      vertices.push_back({radius * std::cos(t), y, radius * std::sin(t)});
    }
  }
  static std::vector<int> run(int first) {
    std::vector<int> indices;
    for (int k = 0; k < kRing; ++k) indices.push_back(first + k);
    return indices;
  }
};

int next(int i) { return (i + 1) % kRing; }

// Each face must list its corners in order around its edge, but the direction is free. A value
// that is no shape gets an empty mesh.
ShapeMesh shape_mesh(Shape shape) {
  ShapeMesh m;
  switch (shape) {
    case Shape::Cube:
      // The bits of i choose the side on each axis, 4 for x, 2 for y and 1 for z: vertex 5 is (1,
      // -1, 1).
      for (int i = 0; i < 8; ++i) m.vertices.push_back({i & 4 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 1 ? 1.0 : -1.0});
      m.faces = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 5, 7, 3}};
      break;
    case Shape::Pyramid:
      m.square(1);
      m.vertices.push_back({0, -1, 0});
      m.faces = {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
      break;
    case Shape::Wedge:
      m.square(1);
      // Vertices 4 and 5 stand above the square's north corners 3 and 2, so {3, 2, 5, 4} is the
      // upright wall and {0, 1, 5, 4} the slope.
      m.vertices.insert(m.vertices.end(), {{-1, -1, 1}, {1, -1, 1}});
      m.faces = {{0, 1, 2, 3}, {3, 2, 5, 4}, {0, 1, 5, 4}, {0, 3, 4}, {1, 2, 5}};
      break;
    case Shape::Roof:
      m.square(1);
      m.vertices.insert(m.vertices.end(), {{0, -1, -1}, {0, -1, 1}});
      m.faces = {{0, 1, 2, 3}, {0, 3, 5, 4}, {1, 2, 5, 4}, {0, 1, 4}, {3, 2, 5}};
      break;
    case Shape::Cylinder:
      m.ring(1, 1);
      m.ring(-1, 1);
      // Vertices 0-7 are the bottom ring and 8-15 the top one. next closes the ring: i = 7 gives
      // the face {7, 0, 8, 15}.
      for (int i = 0; i < kRing; ++i) m.faces.push_back({i, next(i), kRing + next(i), kRing + i});
      m.faces.push_back(ShapeMesh::run(0));
      m.faces.push_back(ShapeMesh::run(kRing));
      break;
    case Shape::Cone:
      m.ring(1, 1);
      m.vertices.push_back({0, -1, 0});
      for (int i = 0; i < kRing; ++i) m.faces.push_back({i, next(i), kRing});
      m.faces.push_back(ShapeMesh::run(0));
      break;
    case Shape::Sphere:
      m.vertices.push_back({0, -1, 0});
      m.ring(-kSphereRingHeight, kSphereRingRadius);
      m.ring(0, 1);
      m.ring(kSphereRingHeight, kSphereRingRadius);
      m.vertices.push_back({0, 1, 0});
      // Vertex 0 is the top, 1-8 the upper ring, 9-16 the middle, 17-24 the lower ring and 25 the
      // bottom. Each step adds one strip from top to bottom: two triangles and two four-sided
      // faces.
      for (int i = 0; i < kRing; ++i) {
        const int j = next(i);
        m.faces.push_back({0, 1 + i, 1 + j});
        m.faces.push_back({1 + i, 1 + j, 9 + j, 9 + i});
        m.faces.push_back({9 + i, 9 + j, 17 + j, 17 + i});
        m.faces.push_back({25, 17 + j, 17 + i});
      }
      break;
    case Shape::Plane:
      m.square(0);
      m.faces = {{0, 1, 2, 3}};
      break;
  }
  return m;
}

Direction mean_of(const std::vector<Direction>& points) {
  Direction sum = {0, 0, 0};
  for (const Direction& p : points) {
    for (int c = 0; c < 3; ++c) sum[c] += p[c];
  }
  // No points means no mean; the zero sum is returned before the division.
  if (points.empty()) return sum;
  for (double& c : sum) c /= static_cast<double>(points.size());
  return sum;
}

// Newell's sums over the points, not normalised.
Direction newell(const std::vector<Direction>& points) {
  Direction sum = {0, 0, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    const Direction& a = points[i];
    const Direction& b = points[(i + 1) % points.size()];
    sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
    sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
    sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return sum;
}

}  // namespace

const char* shape_name(Shape shape) {
  const int value = static_cast<int>(shape);
  return value >= 0 && value < kShapeCount ? kNames[static_cast<size_t>(value)] : "";
}

std::size_t shape_vertices(Shape shape) { return shape_mesh(shape).vertices.size(); }

std::vector<uint16_t> add_shape(ModelData& model, Shape shape, const std::array<double, 3>& centre, int size,
                                uint8_t colour, std::string& error) {
  const ShapeMesh mesh = shape_mesh(shape);
  // Both limits are tested before the first change, so a refusal leaves the model as it was.
  if (model.vertices.size() + mesh.vertices.size() > static_cast<size_t>(kMaxVertices)) {
    error = no_room(model, mesh.vertices.size());
    return {};
  }
  if (model.faces.size() + mesh.faces.size() > static_cast<size_t>(kMaxOrderFaces)) {
    error = too_many_faces();
    return {};
  }
  uint16_t style = 0;
  uint8_t outline = 0;
  usual_style(model, style, outline);

  // The unit mesh is 2 across, so half the size is the factor: a Cube of size 100 reaches 50 to
  // each side of the centre. Sizes below 1 count as 1.
  const double k = std::max(size, 1) / 2.0;
  // Mesh indices start at 0, so base, the vertex count before the shape's own are added, turns
  // them into the model's.
  const size_t base = model.vertices.size();
  for (const Direction& v : mesh.vertices) {
    model.vertices.push_back({rounded_coordinate(v[0] * k + centre[0]), rounded_coordinate(v[1] * k + centre[1]),
                              rounded_coordinate(v[2] * k + centre[2])});
  }

  const Direction middle = mean_of(mesh.vertices);
  const bool plane = shape == Shape::Plane;
  std::vector<uint16_t> added;
  for (const std::vector<int>& indices : mesh.faces) {
    std::vector<Direction> points;
    // The facing is worked out on the unit mesh, because rounding and clamping could make corners
    // of the placed shape fall together.
    for (int i : indices) points.push_back(mesh.vertices[static_cast<size_t>(i)]);
    // Outwards is from the middle of the mesh to the middle of the face. For the Plane these are
    // the same point and give no direction, so its front is turned up.
    Direction out = kUp;
    if (!plane) {
      const Direction c = mean_of(points);
      out = {c[0] - middle[0], c[1] - middle[1], c[2] - middle[2]};
    }
    const Direction n = newell(points);

    ModelData::Face face;
    Polygon polygon;
    for (int i : indices) polygon.push_back(static_cast<uint16_t>(base + static_cast<size_t>(i)));
    // A face's front is opposite to its Newell normal, as in front_of, so a normal that points
    // outwards means the corners must be reversed. Both x faces of the Cube have the normal {8, 0,
    // 0}: the one at x = -1 stays, the one at x = 1 is turned round.
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] > 0) std::reverse(polygon.begin(), polygon.end());
    face.polygons.push_back(std::move(polygon));
    // Only the outlined flag is taken over from the model's usual style; the Plane, alone among
    // the shapes, goes without the added 1.
    face.flags = static_cast<uint16_t>((style & kOutlinedFlag) + (plane ? 0 : 1));
    face.colour = colour;
    face.outline = outline;
    set_fill_kind(model, face);
    model.faces.push_back(std::move(face));
    added.push_back(static_cast<uint16_t>(model.faces.size() - 1));
  }
  faces_changed(model);
  return added;
}

}  // namespace zolta::game
