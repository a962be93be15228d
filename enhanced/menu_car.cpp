// The menu car's watches, its placement between two shots and its triangles.
#include "enhanced/menu_car.h"

#include <algorithm>
#include <cmath>

#include "enhanced/geometry.h"
#include "game/models/model_table.h"

namespace zolta::enhanced {
namespace {

using Point = std::array<float, 3>;
using Matrix = std::array<std::array<double, 3>, 3>;

// Captures a car model's camera-space vertices while the emulated game draws it, then redraws the
// model as screen triangles. The watches set up by the constructor fill a shared Capture in a
// fixed order: the model watch opens a shot, the vertex watch fills it, and the done watch makes
// it the latest and the old latest the previous. build reads that state, fits a rigid placement to
// both shots, turns between them, and paints the faces in the model's stored order for the current
// view. Shot times use emulated nanoseconds, so now_ns must come from the same clock.
constexpr uint32_t kDs = 0x224A0;
constexpr uint16_t kVertexCount = 0xE020;
constexpr uint16_t kVertices = 0x266E;
constexpr uint16_t kCentreX = 0x3169;
constexpr uint16_t kCentreY = 0x316B;
constexpr uint16_t kOutlines = 0xE0D8;
constexpr size_t kMaxPoints = 128;
// A latest shot older than half an emulated second is no longer drawn.
constexpr uint64_t kShotLifeNs = 500'000'000;

// Reads a signed little-endian word; each byte address is masked separately, so a read at the end
// of memory wraps.
int16_t word(const host::Memory& memory, uint16_t offset) {
  const uint32_t at = kDs + offset;
  return static_cast<int16_t>(memory.data[at & host::Memory::kMask] | memory.data[(at + 1) & host::Memory::kMask] << 8);
}

double dot(const Point& a, const Point& b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
}
Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Which of the model's view orders fits the eye, from its reference vertices.
int octant_of(const std::vector<Point>& p) {
  // The eye is at the origin, so a negative product means the edge from vertex 0 runs towards the
  // eye. Vertices 1, 2 and 3 give bits 1, 2 and 4: negative for 1 and 3 gives order 5. The caller
  // must supply at least four points.
  int octant = 0;
  if (dot(minus(p[1], p[0]), p[0]) < 0) octant |= 1;
  if (dot(minus(p[2], p[0]), p[0]) < 0) octant |= 2;
  if (dot(minus(p[3], p[0]), p[0]) < 0) octant |= 4;
  return octant;
}

Point place(const MenuCar::Placement& pl, const game::ModelData::Vertex& v) {
  Point out{};
  for (size_t r = 0; r < 3; ++r) {
    out[r] = static_cast<float>(pl.matrix[r][0] * v[0] + pl.matrix[r][1] * v[1] + pl.matrix[r][2] * v[2] + pl.origin[r]);
  }
  return out;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return m;
}

// between uses the transpose as the inverse, which holds only for a matrix that is a rotation.
Matrix transpose(const Matrix& a) {
  Matrix m{};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) m[i][j] = a[j][i];
  }
  return m;
}

// Appends triangles in screen coordinates to a scene. It keeps references to the scene and the
// shot, so both must outlive it.
class Painter {
 public:
  Painter(Scene& scene, const MenuCar::Capture::Shot& shot, float line_width)
      : scene_(scene), shot_(shot), line_width_(line_width) {}

  // Perspective with a factor of 256: x = 50 at depth 200 lands 64 right of the centre. Nothing
  // checks the divisor here; draw_face lets through only points with depth 1 or more.
  std::array<float, 2> project(const Point& p) const {
    return {shot_.centre_x + 256.0f * p[0] / p[2], shot_.centre_y + 256.0f * p[1] / p[2]};
  }

  void vertex(const std::array<float, 2>& at, const SceneColour& colour, float alpha) {
    SceneVertex v;
    v.position[0] = at[0];
    v.position[1] = at[1];
    for (size_t i = 0; i < 3; ++i) {
      v.color[i] = colour.color[i];
      v.color2[i] = colour.color2[i];
    }
    v.color[3] = alpha;
    v.color2[3] = alpha;
    // All vertices share one depth, so only the order of drawing puts near faces over far ones.
    v.depth = 0;
    v.dither = colour.dither;
    // The size before the append is the new vertex's index. Vertices are not shared, so each three
    // calls form one triangle.
    scene_.indices.push_back(static_cast<int32_t>(scene_.vertices.size()));
    scene_.vertices.push_back(v);
  }

  void line(const Point& p, const Point& q, const SceneColour& colour) {
    const std::array<float, 2> a = project(p);
    const std::array<float, 2> b = project(q);
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line this short has no usable direction, and the division below could be by zero.
    if (length < 0.0001f) return;
    const float nx = -dy / length * line_width_ * 0.5f, ny = dx / length * line_width_ * 0.5f;
    const std::array<float, 2> a1 = {a[0] + nx, a[1] + ny}, a2 = {a[0] - nx, a[1] - ny};
    const std::array<float, 2> b1 = {b[0] + nx, b[1] + ny}, b2 = {b[0] - nx, b[1] - ny};
    for (const auto& corner : {a1, a2, b1, a2, b2, b1}) vertex(corner, colour, 1.0f);
  }

 private:
  Scene& scene_;
  const MenuCar::Capture::Shot& shot_;
  float line_width_;
};

void draw_face(Painter& painter, const game::ModelData::Face& face, const std::vector<Point>& points, bool outlines,
               bool dither) {
  const SceneColour fill = scene_colour(face.colour, dither);
  const float alpha = (face.flags & 0x8000) != 0 ? 0.5f : 1.0f;
  std::vector<geometry::P3> corners;
  std::vector<uint16_t> triangles;
  for (const std::vector<uint16_t>& polygon : face.polygons) {
    // One vertex out of range or nearer than depth 1 drops the whole polygon; there is no
    // clipping. This test must precede the projections and index lookups below.
    const bool usable = std::all_of(polygon.begin(), polygon.end(), [&](uint16_t i) {
      return i < points.size() && points[i][2] >= 1.0f;
    });
    if (!usable) continue;
    if (face.line()) {
      const SceneColour colour = ega_colour(face.colour & 0x0F);
      // Line faces are open chains: three vertices give two lines, with no closing one.
      for (size_t i = 1; i < polygon.size(); ++i) painter.line(points[polygon[i - 1]], points[polygon[i]], colour);
      continue;
    }
    if ((face.flags & 0x0001) != 0 && polygon.size() >= 3) {
      const Point& a = points[polygon[0]];
      const Point& b = points[polygon[1]];
      const Point& c = points[polygon[2]];
      // The sign of a · (b × c) tells which side of the plane the eye is on. Flagged faces seen
      // from behind or exactly edge-on are skipped, outline included.
      const Point cross = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
      if (!(dot(a, cross) > 0)) continue;
    }
    if (polygon.size() >= 3) {
      corners.clear();
      for (const uint16_t i : polygon) corners.push_back({points[i][0], points[i][1], points[i][2]});
      triangles.clear();
      geometry::triangulate(corners.data(), static_cast<int>(corners.size()), triangles);
      // The triangulation indexes `corners`, which runs parallel to `polygon`, so k must go
      // through polygon[k] to reach the point.
      for (const uint16_t k : triangles) painter.vertex(painter.project(points[polygon[k]]), fill, alpha);
    }
    if (outlines && (face.flags & 0x2000) != 0) {
      const SceneColour colour = ega_colour(face.outline & 0x0F);
      for (size_t i = 0; i < polygon.size(); ++i) {
        painter.line(points[polygon[i]], points[polygon[(i + 1) % polygon.size()]], colour);
      }
    }
  }
}

}  // namespace

MenuCar::MenuCar(host::Machine& machine) : machine_(machine), capture_(std::make_shared<Capture>()) {
  // The watches hold the capture for the machine's life.
  const std::shared_ptr<Capture> capture = capture_;
  host::Machine* m = &machine;
  machine.cpu.add_watch(kMenuCarShown.linear, [capture](host::Cpu&) { capture->shown = true; });
  // Clearing both times marks the shots as absent, so the next showing does not blend from the car
  // shown before.
  machine.cpu.add_watch(kMenuCarHidden.linear, [capture](host::Cpu&) {
    capture->shown = false;
    capture->capturing = false;
    capture->latest.time = 0;
    capture->previous.time = 0;
  });
  machine.cpu.add_watch(kMenuCarModel.linear, [capture](host::Cpu& cpu) {
    capture->capturing = true;
    // Starting from an empty shot lets the done watch recognise a model for which no vertices
    // arrived.
    capture->current = Capture::Shot{};
    capture->current.model = cpu.regs.ax;
  });
  machine.cpu.add_watch(kMenuCarVertices.linear, [capture, m](host::Cpu&) {
    if (!capture->capturing) return;
    const auto n = static_cast<uint16_t>(word(m->memory, kVertexCount));
    // An excessive count leaves the points as they were; if they are still empty, the done watch
    // drops the shot.
    if (n > kMaxPoints) return;
    Capture::Shot& shot = capture->current;
    shot.points.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
      // Each vertex takes three words, so vertex 2 starts 12 bytes after the table.
      const auto at = static_cast<uint16_t>(kVertices + 6 * i);
      shot.points[i] = {static_cast<float>(word(m->memory, at)), static_cast<float>(word(m->memory, at + 2)),
                        static_cast<float>(word(m->memory, at + 4))};
    }
    shot.centre_x = word(m->memory, kCentreX);
    shot.centre_y = word(m->memory, kCentreY);
    shot.outlines = m->memory.data[kDs + kOutlines] != 0;
  });
  machine.cpu.add_watch(kMenuCarDone.linear, [capture, m](host::Cpu&) {
    if (!capture->capturing) return;
    capture->capturing = false;
    if (capture->current.points.empty()) return;
    // The old latest must move out before it is overwritten. The time is set last, because
    // `current` carries 0.
    capture->previous = std::move(capture->latest);
    capture->latest = capture->current;
    capture->latest.time = m->emulated_ns();
  });
}

bool MenuCar::placement_of(const std::vector<Point>& points, const game::ModelData& model, Placement& out) {
  if (points.size() < 4 || model.vertices.size() != points.size()) return false;
  Placement pl;
  pl.origin = points[0];
  // The fit supposes vertex 0 at the model's origin, vertex 1 at x = -50, vertex 2 at z = 50 and
  // vertex 3 at y = 50. That is why the x difference is taken the other way round: x = -50 then
  // gives back points[1].
  const Point x_axis = minus(points[0], points[1]);
  const Point y_axis = minus(points[3], points[0]);
  const Point z_axis = minus(points[2], points[0]);
  for (size_t r = 0; r < 3; ++r) {
    pl.matrix[r] = {x_axis[r] / 50.0, y_axis[r] / 50.0, z_axis[r] / 50.0};
  }
  // Only vertices used by faces in this view's order are checked, so others may disagree with the
  // fit. `out` is written only on success.
  const std::vector<uint16_t>& order = model.orders[static_cast<size_t>(octant_of(points))];
  for (const uint16_t f : order) {
    if (f >= model.faces.size()) continue;
    for (const std::vector<uint16_t>& polygon : model.faces[f].polygons) {
      for (const uint16_t i : polygon) {
        if (i >= points.size()) continue;
        const Point p = place(pl, model.vertices[i]);
        for (size_t k = 0; k < 3; ++k) {
          if (std::fabs(p[k] - points[i][k]) > 4.0f) return false;
        }
      }
    }
  }
  out = pl;
  return true;
}

MenuCar::Placement MenuCar::between(const Placement& a, const Placement& b, double t) {
  Placement out = a;
  for (size_t k = 0; k < 3; ++k) out.origin[k] = static_cast<float>(a.origin[k] + t * (b.origin[k] - a.origin[k]));
  // q is the turn that takes a to b. A rotation's trace is 1 + 2 cos(angle), so a trace of 1 means
  // a quarter turn; the clamp keeps rounding from pushing acos out of its domain.
  const Matrix q = multiply(b.matrix, transpose(a.matrix));
  const double c = std::clamp((q[0][0] + q[1][1] + q[2][2] - 1) / 2, -1.0, 1.0);
  const double angle = std::acos(c);
  if (angle < 0.0001) return out;
  // The length of this vector is twice the sine of the angle, so it vanishes near a half turn as
  // well. The orientation then stays that of a, while the origin has already moved.
  std::array<double, 3> axis = {q[2][1] - q[1][2], q[0][2] - q[2][0], q[1][0] - q[0][1]};
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (length < 1e-9) return out;
  for (double& v : axis) v /= length;
  const double turn = t * angle;
  const double s = std::sin(turn), cs = std::cos(turn), k = 1 - cs;
  const double x = axis[0], y = axis[1], z = axis[2];
  // Rotation by `turn` about the unit axis. It is applied on the left of a.matrix, so t = 0 gives
  // a and t = 1 gives b.
  const Matrix r = {{{cs + x * x * k, x * y * k - z * s, x * z * k + y * s},
                     {y * x * k + z * s, cs + y * y * k, y * z * k - x * s},
                     {z * x * k - y * s, z * y * k + x * s, cs + z * z * k}}};
  out.matrix = multiply(r, a.matrix);
  return out;
}

bool MenuCar::build(uint64_t now_ns, float line_width, bool smooth, bool dither, Scene& scene) const {
  Capture& c = *capture_;
  // The subtraction is unsigned: a now_ns before the latest shot wraps to a huge age and also
  // returns false.
  if (!c.shown || c.latest.time == 0 || now_ns - c.latest.time > kShotLifeNs) return false;
  auto found = c.models.find(c.latest.model);
  // A model is read from guest memory once per number and then kept in the shared capture, which
  // this const method may still change.
  if (found == c.models.end()) {
    std::optional<game::ModelData> model = game::read_model(machine_.memory, c.latest.model);
    if (!model) return false;
    found = c.models.emplace(c.latest.model, std::move(*model)).first;
  }
  const game::ModelData& model = found->second;
  if (model.vertices.size() != c.latest.points.size()) return false;

  Capture::Shot shot = c.latest;
  const Capture::Shot& prev = c.previous;
  if (smooth && prev.time != 0 && prev.model == c.latest.model && prev.points.size() == c.latest.points.size() &&
      prev.time < c.latest.time) {
    // The picture runs one shot interval behind: with shots at 100 and 150 ms, now = 175 ms gives
    // t = 25 / 50 = 0.5. After a full interval it rests on the latest shot.
    const double t = std::min(static_cast<double>(now_ns - c.latest.time) / static_cast<double>(c.latest.time - prev.time), 1.0);
    Placement a;
    Placement b;
    if (placement_of(prev.points, model, a) && placement_of(c.latest.points, model, b)) {
      const Placement p = between(a, b, t);
      for (size_t i = 0; i < shot.points.size(); ++i) shot.points[i] = place(p, model.vertices[i]);
    } else {
      // If either shot does not fit the model rigidly, each vertex moves in a straight line
      // instead.
      for (size_t i = 0; i < shot.points.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) {
          shot.points[i][k] = static_cast<float>(prev.points[i][k] + t * (c.latest.points[i][k] - prev.points[i][k]));
        }
      }
    }
  }

  // All failing returns lie above this point, which keeps the scene untouched when the result is
  // false.
  scene.vertices.clear();
  scene.indices.clear();
  scene.clip = {104, 101, 320, 200};
  Painter painter(scene, shot, line_width);
  if (shot.points.size() >= 4) {
    // The order is chosen from the blended points, so it matches the pose being drawn. With fewer
    // than four points the scene is empty but the result is still true.
    for (const uint16_t f : model.orders[static_cast<size_t>(octant_of(shot.points))]) {
      if (f >= model.faces.size() || (model.faces[f].flags & game::ModelData::kHiddenFlag) != 0) continue;
      draw_face(painter, model.faces[f], shot.points, shot.outlines, dither);
    }
  }
  scene.stats.triangles = scene.indices.size() / 3;
  return true;
}

}  // namespace zolta::enhanced
