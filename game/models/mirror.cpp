#include <algorithm>

#include "game/models/mirror.h"
#include "game/models/model_edit.h"

namespace zolta::game {
namespace {

constexpr int kNone = -1;

bool is_vertex(const ModelData& model, uint16_t v) { return v < model.vertices.size(); }

// A face's polygons with their points sorted, then the polygons sorted: equal for two
// faces that use the same vertices in each polygon, whatever the order or starting point.
std::vector<Polygon> shape_key(const std::vector<Polygon>& polygons) {
  std::vector<Polygon> key = polygons;
  for (Polygon& polygon : key) std::sort(polygon.begin(), polygon.end());
  std::sort(key.begin(), key.end());
  return key;
}

void reverse_polygons(ModelData::Face& face) {
  for (Polygon& polygon : face.polygons) std::reverse(polygon.begin(), polygon.end());
}

// The first vertex from 4 up at the point, as vertex_at finds it, or none.
int vertex_there(const ModelData& model, const ModelData::Vertex& point) {
  for (size_t i = kReference.size(); i < model.vertices.size(); ++i) {
    if (model.vertices[i] == point) return static_cast<int>(i);
  }
  return kNone;
}

// The face that a mirror copy of face f would repeat: the first face of f's fill class
// on the vertices at the mirror images of f's points, when every image has one; or none.
int copy_there(const ModelData& model, uint16_t face) {
  const ModelData::Face& original = model.faces[face];
  std::vector<Polygon> image = original.polygons;
  for (Polygon& polygon : image) {
    for (uint16_t& point : polygon) {
      if (!is_vertex(model, point)) return kNone;
      const int there = vertex_there(model, mirrored(model.vertices[point]));
      if (there == kNone) return kNone;
      point = static_cast<uint16_t>(there);
    }
  }
  const std::vector<Polygon> key = shape_key(image);
  for (size_t i = 0; i < model.faces.size(); ++i) {
    const ModelData::Face& other = model.faces[i];
    if (other.line() == original.line() && shape_key(other.polygons) == key) return static_cast<int>(i);
  }
  return kNone;
}

}  // namespace

ModelData::Vertex mirrored(const ModelData::Vertex& point) {
  return {static_cast<int16_t>(-static_cast<int>(point[0])), point[1], point[2]};
}

int mirror_twin(const ModelData& model, uint16_t vertex) {
  if (vertex < kReference.size() || !is_vertex(model, vertex)) return kNone;
  const ModelData::Vertex& p = model.vertices[vertex];
  if (p[0] == 0) return vertex;
  const ModelData::Vertex image = mirrored(p);
  for (size_t i = kReference.size(); i < model.vertices.size(); ++i) {
    if (i != vertex && model.vertices[i] == image) return static_cast<int>(i);
  }
  return kNone;
}

int mirror_face(const ModelData& model, uint16_t face) {
  if (face >= model.faces.size()) return kNone;
  const ModelData::Face& original = model.faces[face];
  std::vector<Polygon> image = original.polygons;
  for (Polygon& polygon : image) {
    for (uint16_t& point : polygon) {
      const int twin = mirror_twin(model, point);
      if (twin == kNone) return kNone;
      point = static_cast<uint16_t>(twin);
    }
  }
  const std::vector<Polygon> key = shape_key(image);
  if (key == shape_key(original.polygons)) return face;
  for (size_t i = 0; i < model.faces.size(); ++i) {
    const ModelData::Face& other = model.faces[i];
    if (other.line() == original.line() && shape_key(other.polygons) == key) return static_cast<int>(i);
  }
  return kNone;
}

std::vector<MirrorPair> mirror_partners(const ModelData& model, const std::set<uint16_t>& vertices) {
  std::vector<MirrorPair> pairs;
  for (uint16_t v : vertices) {
    if (v < kReference.size() || !is_vertex(model, v)) continue;
    const int twin = mirror_twin(model, v);
    if (twin == kNone) continue;
    const auto partner = static_cast<uint16_t>(twin);
    if (partner == v) {
      pairs.emplace_back(v, v);
    } else if (vertices.count(partner) == 0) {
      pairs.emplace_back(v, partner);
    }
  }
  return pairs;
}

void keep_mirrored(ModelData& model, const std::vector<MirrorPair>& pairs) {
  for (const auto& [from, to] : pairs) {
    // The reference frame never moves, and indices that name no vertex are skipped.
    if (to < kReference.size() || !is_vertex(model, from) || !is_vertex(model, to)) continue;
    if (from == to) {
      model.vertices[to][0] = 0;
    } else {
      model.vertices[to] = mirrored(model.vertices[from]);
    }
  }
}

int add_mirror_face(ModelData& model, uint16_t face) {
  if (face >= model.faces.size() || mirror_face(model, face) != kNone) return kNone;
  if (model.faces.size() >= static_cast<size_t>(kMaxOrderFaces)) return kNone;
  const bool bare = model.vertices.size() <= kReference.size();
  size_t needed = 0;
  for (const Polygon& polygon : model.faces[face].polygons) {
    for (uint16_t point : polygon) {
      // A point that names no vertex has no image to copy.
      if (!is_vertex(model, point)) return kNone;
      if (bare || mirror_twin(model, point) == kNone) ++needed;
    }
  }
  if (model.vertices.size() + needed > static_cast<size_t>(kMaxVertices)) return kNone;

  ModelData::Face copy = model.faces[face];
  for (Polygon& polygon : copy.polygons) {
    for (uint16_t& point : polygon) point = vertex_at(model, mirrored(model.vertices[point]));
  }
  if (!copy.line()) reverse_polygons(copy);
  model.faces.push_back(std::move(copy));
  faces_changed(model);
  return static_cast<int>(model.faces.size() - 1);
}

std::vector<uint16_t> mirror_copy_vertices(ModelData& model, const std::vector<uint16_t>& vertices) {
  std::vector<uint16_t> copies;
  for (uint16_t v : vertices) {
    if (!is_vertex(model, v)) continue;
    if (model.vertices.size() < static_cast<size_t>(kMaxVertices)) {
      copies.push_back(vertex_at(model, mirrored(model.vertices[v])));
      continue;
    }
    const int twin = mirror_twin(model, v);
    if (twin == kNone) break;
    copies.push_back(static_cast<uint16_t>(twin));
  }
  return copies;
}

std::size_t mirror_copy_need(const ModelData& model, const std::set<uint16_t>& vertices) {
  std::set<ModelData::Vertex> missing;
  for (uint16_t v : vertices) {
    if (!is_vertex(model, v)) continue;
    const ModelData::Vertex image = mirrored(model.vertices[v]);
    bool held = false;
    for (size_t i = kReference.size(); i < model.vertices.size() && !held; ++i) held = model.vertices[i] == image;
    if (!held) missing.insert(image);
  }
  return missing.size();
}

std::vector<uint16_t> mirror_copy_faces(ModelData& model, const std::vector<uint16_t>& faces) {
  std::vector<uint16_t> copies;
  bool added = false;
  for (uint16_t f : faces) {
    if (f >= model.faces.size()) continue;
    // When the copy would lie on vertices already there, a face of the same fill class
    // on those vertices (f itself, when it is symmetric) is the copy: none is added.
    if (const int there = copy_there(model, f); there != kNone) {
      copies.push_back(static_cast<uint16_t>(there));
      continue;
    }
    if (model.faces.size() >= static_cast<size_t>(kMaxOrderFaces)) break;
    ModelData::Face copy = model.faces[f];
    bool failed = false;
    for (Polygon& polygon : copy.polygons) {
      for (uint16_t& point : polygon) {
        const bool full = model.vertices.size() >= static_cast<size_t>(kMaxVertices);
        // Once the model is full only vertices with a twin can be copied; a point that
        // names no vertex never can.
        if (!is_vertex(model, point) || (full && mirror_twin(model, point) == kNone)) {
          failed = true;
          break;
        }
        point = vertex_at(model, mirrored(model.vertices[point]));
      }
      if (failed) break;
      if (!copy.line()) std::reverse(polygon.begin(), polygon.end());
    }
    if (failed) break;
    model.faces.push_back(std::move(copy));
    copies.push_back(static_cast<uint16_t>(model.faces.size() - 1));
    added = true;
  }
  if (added) faces_changed(model);
  return copies;
}

}  // namespace zolta::game
