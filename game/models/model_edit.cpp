/*
 * Edits a model in place: removes vertices or faces, closes the gaps this leaves in the numbering,
 * and finds or appends a vertex at a point. Both deletions build the kept lists aside, move them
 * in and end in faces_changed, because the view orders refer to faces by index. The style helpers
 * work on flags: one recomputes a face's concave bit, the other tallies the filled faces' styles.
 */
#include <map>
#include <utility>

#include "game/models/model_edit.h"

namespace zolta::game {
namespace {

constexpr int kGone = -1;
constexpr size_t kFewestFilledPoints = 3;
constexpr size_t kFewestLinePoints = 2;
constexpr uint16_t kDefaultFlags = 0x2001;

}  // namespace

void faces_changed(ModelData& model) {
  for (std::vector<uint16_t>& order : model.orders) order.clear();
}

void delete_vertices(ModelData& model, const std::set<uint16_t>& vertices) {
  const size_t old_count = model.vertices.size();
  // Maps old index to new: with 6 vertices and 4 deleted it reads 0, 1, 2, 3, -1, 4, so a point 5
  // becomes 4.
  std::vector<int> renumbered(old_count, kGone);
  std::vector<ModelData::Vertex> kept;
  for (size_t i = 0; i < old_count; ++i) {
    if (i >= kReference.size() && vertices.count(static_cast<uint16_t>(i)) != 0) continue;
    renumbered[i] = static_cast<int>(kept.size());
    kept.push_back(model.vertices[i]);
  }
  model.vertices = std::move(kept);

  std::vector<ModelData::Face> faces;
  for (ModelData::Face& face : model.faces) {
    const size_t fewest = face.line() ? kFewestLinePoints : kFewestFilledPoints;
    std::vector<Polygon> polygons;
    for (const Polygon& polygon : face.polygons) {
      Polygon points;
      for (uint16_t point : polygon) {
        // Points that named no vertex before the deletion are dropped along with the deleted ones.
        if (point < old_count && renumbered[point] != kGone) points.push_back(static_cast<uint16_t>(renumbered[point]));
      }
      if (points.size() >= fewest) polygons.push_back(std::move(points));
    }
    if (polygons.empty()) continue;
    face.polygons = std::move(polygons);
    faces.push_back(std::move(face));
  }
  model.faces = std::move(faces);
  faces_changed(model);
}

void delete_faces(ModelData& model, const std::set<uint16_t>& faces) {
  std::vector<ModelData::Face> kept;
  for (size_t i = 0; i < model.faces.size(); ++i) {
    if (faces.count(static_cast<uint16_t>(i)) == 0) kept.push_back(std::move(model.faces[i]));
  }
  model.faces = std::move(kept);
  faces_changed(model);
}

void set_fill_kind(const ModelData& model, ModelData::Face& face) {
  if (face.line()) return;
  bool concave = false;
  for (const Polygon& polygon : face.polygons) {
    if (!convex(model, polygon)) {
      concave = true;
      break;
    }
  }
  // Clearing the whole mask first lets a face that has become convex lose its old bit: 2003h turns
  // into 2001h.
  face.flags = static_cast<uint16_t>((face.flags & ~kFillKindBits) | (concave ? kConcaveFlag : 0));
}

void usual_style(const ModelData& model, uint16_t& flags, uint8_t& outline) {
  std::map<std::pair<uint16_t, uint8_t>, size_t> counts;
  for (const ModelData::Face& face : model.faces) {
    if (!face.line()) ++counts[{static_cast<uint16_t>(face.flags & kStyleBits), face.outline}];
  }
  flags = kDefaultFlags;
  outline = 0;
  size_t best = 0;
  for (const auto& [style, count] : counts) {  // ascending, so the smaller pair keeps a tie
    if (count <= best) continue;
    best = count;
    flags = style.first;
    outline = style.second;
  }
}

// No limit is checked here; the mirror functions compare with kMaxVertices before they call.
// Appending may reallocate, so references into model.vertices do not outlast the call.
uint16_t vertex_at(ModelData& model, const ModelData::Vertex& point) {
  for (size_t i = kReference.size(); i < model.vertices.size(); ++i) {
    if (model.vertices[i] == point) return static_cast<uint16_t>(i);
  }
  model.vertices.push_back(point);
  return static_cast<uint16_t>(model.vertices.size() - 1);
}

}  // namespace zolta::game
