// Fuzz target of the editing operations: the input builds a valid model, then drives a long
// sequence of deletes, moves with mirror partners, new vertices and faces, mirror faces and
// copies, shapes and extrusions. After every step the model must still fit the game: every
// point names a vertex, the reference frame stands, no operation that checks room passes
// 128 vertices or 257 faces, changed faces leave the orders empty, a refusal changes
// nothing, a mirror copy made whole and made again adds nothing the second time, and the
// step's undo record takes the model back and forth exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/models/extrude.h"
#include "game/models/mirror.h"
#include "game/models/model_change.h"
#include "game/models/model_edit.h"
#include "game/models/shapes.h"

namespace zolta::game {
namespace {

// Bounds of one run. The start has at most 44 vertices, the four of the reference frame among
// them, and 24 faces, so the limits of 128 and 257 can be met only as the steps add to it; a run
// also ends early when the input is used up.
constexpr int kMaxSteps = 48;
constexpr int kMaxExtraVertices = 40;
constexpr int kMaxFaces = 24;

// Reads the input once from front to back, without owning it. Past the end it yields zeros, so a
// step that starts on the last byte still runs to its end; done is asked only between steps.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // A number below `bound` (which must not be 0).
  size_t below(size_t bound) { return next() % bound; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "model edit fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

// Mostly a coarse grid around the plane x = 0, so that twins and mirror faces are common,
// now and then the edges of the coordinate range.
int16_t coordinate(Bytes& in) {
  static constexpr int16_t kEdges[] = {32767, -32768, 32000, -32000, 31999, -31999, 1, -1};
  const uint8_t b = in.next();
  // 248-255 pick one of the eight edges, among them -32768, whose negation does not fit int16_t.
  // Other bytes give -40 to 40 in tens, such as (13 % 9 - 4) * 10 = 0.
  if (b >= 248) return kEdges[b - 248];
  return static_cast<int16_t>((b % 9 - 4) * 10);
}

// A braced list is evaluated from left to right, so the three bytes become x, y and z in that
// order on each compiler.
ModelData::Vertex point(Bytes& in) { return {coordinate(in), coordinate(in), coordinate(in)}; }

uint16_t style_flags(Bytes& in) {
  static constexpr uint16_t kFlags[] = {0x0001, 0x2001, 0x0003, 0x8001, 0xA001, 0x0004, 0x0008, 0x2000, 0x4001};
  return kFlags[in.below(std::size(kFlags))];
}

// Leaves out the reference frame, which no face may use. The model must have a vertex beyond it,
// or the bound is 0; the callers see to that first.
uint16_t some_vertex(Bytes& in, const ModelData& model) {
  return static_cast<uint16_t>(kReference.size() + in.below(model.vertices.size() - kReference.size()));
}

ModelData first_model(Bytes& in) {
  ModelData model;
  model.vertices.assign(kReference.begin(), kReference.end());
  const size_t extra = in.below(kMaxExtraVertices + 1);
  for (size_t i = 0; i < extra; ++i) model.vertices.push_back(point(in));
  const size_t faces = extra == 0 ? 0 : in.below(kMaxFaces + 1);
  for (size_t f = 0; f < faces; ++f) {
    ModelData::Face face;
    face.flags = style_flags(in);
    face.colour = in.next();
    face.outline = static_cast<uint8_t>(in.below(4));
    // Asked after the flags are set, as line() depends on them. check_model refuses a line of one
    // point but takes a filled one, so lines draw 2 to kMaxPolygonPoints points and filled faces 1
    // to kMaxPolygonPoints.
    const size_t fewest = face.line() ? 2 : 1;
    for (size_t p = 1 + in.below(2); p > 0; --p) {
      Polygon polygon(fewest + in.below(kMaxPolygonPoints + 1 - fewest));
      for (uint16_t& v : polygon) v = some_vertex(in, model);
      face.polygons.push_back(std::move(polygon));
    }
    model.faces.push_back(std::move(face));
  }
  if (in.next() & 1) make_orders(model);
  return model;
}

// Draws 1 to `most` indices. Inserting at end() suits both containers: a vector keeps repeats and
// their sequence, a set sorts and merges them. Callers pass a bound above the real count, so some
// indices name nothing.
template <typename Container>
Container indices(Bytes& in, size_t bound, size_t most) {
  Container list;
  for (size_t n = 1 + in.below(most); n > 0; --n) list.insert(list.end(), static_cast<uint16_t>(in.below(bound)));
  return list;
}

void expect_orders_empty(const ModelData& model, const char* after) {
  for (const auto& order : model.orders) {
    if (!order.empty()) fail("the view orders were left after", after);
  }
}

void expect_unchanged(const ModelData& model, const ModelData& before, const char* after) {
  if (!(model == before)) fail("the model changed on a refused", after);
}

// The sum is made in int and clamped before it is narrowed: 32767 + 5 stays 32767 and does not
// wrap.
int16_t nudged(int16_t value, int delta) { return static_cast<int16_t>(std::clamp(value + delta, -32768, 32767)); }

// One editor step; returns what it was, for the messages.
const char* step(Bytes& in, ModelData& model) {
  const ModelData before = model;
  const size_t vertices = model.vertices.size();
  const size_t faces = model.faces.size();
  std::string error;
  switch (in.below(13)) {
    case 0:
      delete_vertices(model, indices<std::set<uint16_t>>(in, vertices + 2, 4));
      expect_orders_empty(model, "delete_vertices");
      return "delete_vertices";
    case 1:
      delete_faces(model, indices<std::set<uint16_t>>(in, faces + 2, 3));
      expect_orders_empty(model, "delete_faces");
      return "delete_faces";
    case 2: {  // a move with the symmetry switch on
      const auto moving = indices<std::set<uint16_t>>(in, vertices + 1, 4);
      // Partners must be found before the move, while the vertices still mirror each other.
      const std::vector<MirrorPair> pairs = mirror_partners(model, moving);
      const int dx = static_cast<int8_t>(in.next()), dy = static_cast<int8_t>(in.next());
      for (uint16_t v : moving) {
        if (v < kReference.size() || v >= vertices) continue;
        model.vertices[v][0] = nudged(model.vertices[v][0], dx);
        model.vertices[v][1] = nudged(model.vertices[v][1], dy);
      }
      keep_mirrored(model, pairs);
      for (const auto& [v, w] : pairs) {
        // A vertex paired with itself lies on the plane and must end at x = 0; in the other pairs
        // w must be the mirror image of v.
        if (v == w ? model.vertices[v][0] != 0 : model.vertices[w] != mirrored(model.vertices[v])) {
          fail("a partner did not follow");
        }
      }
      return "keep_mirrored";
    }
    case 3: {  // a new vertex and its twin
      if (vertices >= static_cast<size_t>(kMaxVertices)) return "no new vertex";
      const ModelData::Vertex p = point(in);
      const uint16_t v = vertex_at(model, p);
      if (model.vertices[v] != p || v < kReference.size()) fail("vertex_at gave another point");
      // A point at x = 0 is its own twin. The room is looked at again because the first call may
      // have taken the last place, going from 127 to 128 vertices.
      if (p[0] != 0 && model.vertices.size() < static_cast<size_t>(kMaxVertices)) vertex_at(model, mirrored(p));
      return "vertex_at";
    }
    case 4: {  // a new face from picked vertices
      if (vertices <= kReference.size() || faces >= static_cast<size_t>(kMaxOrderFaces)) return "no new face";
      ModelData::Face face;
      Polygon polygon(1 + in.below(kMaxPolygonPoints));
      for (uint16_t& v : polygon) v = some_vertex(in, model);
      uint8_t outline = 0;
      usual_style(model, face.flags, outline);
      face.outline = outline;
      face.colour = in.next();
      // Two points make a line, so the fill kind bits give way to 0004h; a single point stays
      // filled, since check_model takes no line of one.
      if (polygon.size() == 2) face.flags = static_cast<uint16_t>((face.flags & ~kFillKindBits) | 0x0004);
      face.polygons.push_back(std::move(polygon));
      // Comes after the polygon is in the face, because the kind is worked out from its shape.
      set_fill_kind(model, face);
      model.faces.push_back(std::move(face));
      if (in.next() & 1) add_mirror_face(model, static_cast<uint16_t>(model.faces.size() - 1));
      // The face was pushed directly, not by an editing operation, so the orders have to be
      // emptied here.
      faces_changed(model);
      return "new face";
    }
    case 5: {
      const auto f = static_cast<uint16_t>(in.below(faces + 1));
      const int added = add_mirror_face(model, f);
      if (added < 0) {
        expect_unchanged(model, before, "add_mirror_face");
      } else {
        if (static_cast<size_t>(added) != faces) fail("add_mirror_face added no last face");
        expect_orders_empty(model, "add_mirror_face");
      }
      return "add_mirror_face";
    }
    case 6: {
      const auto list = indices<std::vector<uint16_t>>(in, vertices + 1, 4);
      const bool all_vertices = std::all_of(list.begin(), list.end(), [&](uint16_t v) { return v < vertices; });
      // Counted before the copy, as the copy adds the very twins being counted. The set merges
      // repeated vertices, which need one twin between them.
      const size_t need = mirror_copy_need(model, {list.begin(), list.end()});
      const std::vector<uint16_t> copies = mirror_copy_vertices(model, list);
      for (uint16_t copy : copies) {
        if (copy >= model.vertices.size()) fail("a mirror copy names no vertex");
      }
      // Only a whole copy can be held to the count: an index that names nothing or a copy left out
      // may make the two differ.
      if (all_vertices && copies.size() == list.size() && model.vertices.size() - vertices != need)
        fail("a whole mirror copy of vertices added other than its counted need");
      return "mirror_copy_vertices";
    }
    case 7: {
      const auto list = indices<std::vector<uint16_t>>(in, faces + 1, 4);
      const bool all_faces = std::all_of(list.begin(), list.end(), [&](uint16_t f) { return f < faces; });
      std::set<uint16_t> corners;
      for (uint16_t f : list) {
        if (f >= faces) continue;
        for (const Polygon& polygon : model.faces[f].polygons) corners.insert(polygon.begin(), polygon.end());
      }
      const size_t need = mirror_copy_need(model, corners);
      const std::vector<uint16_t> copies = mirror_copy_faces(model, list);
      for (uint16_t copy : copies) {
        if (copy >= model.faces.size()) fail("a copy names no face");
      }
      // When no face is added the orders may stand, as the faces they list are still the same.
      if (model.faces.size() > faces) expect_orders_empty(model, "mirror_copy_faces");
      if (!all_faces || copies.size() != list.size()) return "mirror_copy_faces";
      if (model.vertices.size() - vertices != need) fail("a whole mirror copy of faces added other than its counted need");
      // Copied again, every copy is there already and nothing is added.
      const ModelData whole = model;
      mirror_copy_faces(model, list);
      if (!(model == whole)) fail("a second mirror copy added to the model");
      return "mirror_copy_faces";
    }
    case 8: {
      const auto shape = static_cast<Shape>(in.below(kShapeCount + 1));
      // The factors give centres between whole coordinates, such as 10 * 1.05 = 10.5, and beyond
      // the range, such as 32767 * 1.05 = 34405.35.
      const std::array<double, 3> centre = {coordinate(in) * 1.05, coordinate(in) * 0.5, double(coordinate(in))};
      const int size = static_cast<int8_t>(in.next()) * (in.next() & 1 ? 400 : 3);
      const std::vector<uint16_t> added = add_shape(model, shape, centre, size, in.next(), error);
      if (!error.empty()) {
        expect_unchanged(model, before, "add_shape");
        return "add_shape";
      }
      expect_orders_empty(model, "add_shape");
      if (std::lround(centre[0]) != 0) mirror_copy_faces(model, added);
      return "add_shape";
    }
    case 9: {
      const auto picked = indices<std::vector<uint16_t>>(in, faces + 1, 6);
      const int8_t steps = static_cast<int8_t>(in.next());
      // One byte value in eight makes a long extrusion, up to 127000 units outward, far past what
      // a coordinate holds; the rest stay within 640 either way.
      const double distance = (in.next() & 7) == 0 ? steps * 1000.0 : steps * 5.0;
      const std::vector<uint16_t> result = extrude(model, picked, distance, error);
      if (result.empty()) {
        if (error.empty()) fail("extrude refused without a reason");
        expect_unchanged(model, before, "extrude");
      } else {
        expect_orders_empty(model, "extrude");
      }
      return "extrude";
    }
    case 10:  // orders as a loaded model has them (make_orders itself is slow and fuzzed elsewhere)
      for (int o = 0; o < ModelData::kOctants; ++o) {
        auto& order = model.orders[static_cast<size_t>(o)];
        order.clear();
        // Octant o starts with face o and wraps round: with 5 faces octant 2 gets 2, 3, 4, 0, 1.
        // With no faces the body is not run, so there is no division by 0.
        for (size_t f = 0; f < faces; ++f) order.push_back(static_cast<uint16_t>((f + static_cast<size_t>(o)) % faces));
      }
      return "orders";
    case 11: {  // a style bit toggled on a face
      if (faces == 0) return "no face to toggle";
      static constexpr uint16_t kToggles[] = {0x0001, 0x2000, 0x8000, 0x4000};
      model.faces[in.below(faces)].flags ^= kToggles[in.below(std::size(kToggles))];
      faces_changed(model);
      return "toggle";
    }
    default: {  // the read-only answers agree with the model
      for (size_t f = 0; f < faces; ++f) {
        // front() needs a polygon in the face; the check before this step made sure of it, since
        // check_model refuses a face with none.
        const Polygon& polygon = model.faces[f].polygons.front();
        const Direction n = polygon_normal(model, polygon);
        const Direction front = front_of(model, polygon);
        // The squared length, 1 for a unit normal; 0 is the answer for a polygon without an area,
        // such as two points or corners all on one line.
        const double length = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (length != 0 && std::abs(length - 1) > 1e-9) fail("a normal is not of unit length");
        if (front[0] != -n[0] || front[1] != -n[1] || front[2] != -n[2]) fail("a front is not the normal negated");
        convex(model, polygon);
        const int mirror = mirror_face(model, static_cast<uint16_t>(f));
        if (mirror >= 0 && model.faces[static_cast<size_t>(mirror)].line() != model.faces[f].line()) {
          fail("a mirror face of the other fill class");
        }
      }
      for (size_t v = 0; v < vertices; ++v) {
        const int twin = mirror_twin(model, static_cast<uint16_t>(v));
        if (twin >= 0 && model.vertices[static_cast<size_t>(twin)] != mirrored(model.vertices[v])) {
          fail("a twin not at the mirror image");
        }
      }
      return "answers";
    }
  }
}

}  // namespace
}  // namespace zolta::game

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::game;
  Bytes in(data, size);
  ModelData model = first_model(in);
  // Steps are judged by the same check, so a start that fails it would put the blame on the first
  // step.
  if (const std::string fault = check_model(model); !fault.empty()) fail("the first model does not fit:", fault);
  for (int n = 0; n < kMaxSteps && !in.done(); ++n) {
    const ModelData before = model;
    const char* what = step(in, model);
    if (const std::string fault = check_model(model); !fault.empty()) fail(what, fault);
    // The step's undo record takes the model back and forth exactly.
    const ModelData after = model;
    // Built after the step from both models. Each swap exchanges the model's state with the one in
    // the record, so the first swap is the undo and the same record swapped again is the redo.
    ModelChange change = ModelChange::between(model, before);
    if (change.empty() != (after == before)) fail("an undo record empty for a change, or not for none:", what);
    change.swap_with(model);
    if (!(model == before)) fail("an undo did not give the model before", what);
    change.swap_with(model);
    if (!(model == after)) fail("a redo did not give the model after", what);
  }
  return 0;
}
