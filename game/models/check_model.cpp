/*
 * Checks a model against the game's limits and returns the first problem found as text, or an
 * empty string when there is none. It goes from vertices to faces to view orders and ends with the
 * total size.
 */
#include "game/models/model_data.h"

namespace zolta::game {

std::string check_model(const ModelData& model) {
  const size_t count = model.vertices.size();
  if (count < kReference.size()) return "it has no vertices";
  // The limit includes the reference vertices, but the message subtracts them from both numbers,
  // so it speaks only of the model's own.
  if (count > kMaxVertices) {
    return std::to_string(count - kReference.size()) + " vertices: the game takes " +
           std::to_string(kMaxVertices - kReference.size()) + " at most";
  }
  for (size_t v = 0; v < kReference.size(); ++v) {
    if (model.vertices[v] != kReference[v]) return "its reference frame (vertices 0-3) moved";
  }
  if (model.faces.size() > static_cast<size_t>(kMaxOrderFaces)) return too_many_faces();
  for (size_t i = 0; i < model.faces.size(); ++i) {
    const ModelData::Face& face = model.faces[i];
    const std::string name = "face " + std::to_string(i);
    if (face.polygons.empty()) return name + " has nothing in it";
    if (face.polygons.size() > static_cast<size_t>(kMaxStoredPolygons)) {
      return name + " has more than " + std::to_string(kMaxStoredPolygons) + " polygons";
    }
    // A line needs two ends, while a filled polygon passes with a single point.
    const size_t fewest = face.line() ? 2 : 1;
    for (const std::vector<uint16_t>& polygon : face.polygons) {
      if (polygon.size() < fewest) return name + " has too few points";
      if (polygon.size() > kMaxPolygonPoints) {
        return name + " has more than " + std::to_string(kMaxPolygonPoints) + " points";
      }
      for (uint16_t point : polygon) {
        // The reference vertices exist but no polygon may use them, so the lowest index allowed is
        // kReference.size().
        if (point < kReference.size() || point >= count) return name + " uses a vertex that isn't there";
      }
    }
  }
  for (const std::vector<uint16_t>& order : model.orders) {
    if (order.size() > static_cast<size_t>(kMaxOrderFaces)) {
      return "a view order lists more than " + std::to_string(kMaxOrderFaces) + " faces";
    }
    for (uint16_t face : order) {
      // Indices start at 0, so a model of 5 faces allows 0 to 4 here.
      if (face >= model.faces.size()) return "a view order lists a face that isn't there";
    }
  }
  if (area_bytes(model) > kModelAreaBytes) return kAreaFull;
  return {};
}

}  // namespace zolta::game
