// Small models for the editing tests: the reference frame plus the given vertices, faces
// built from point lists, and padding that brings a model to a vertex count.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/models/model_data.h"
#include "game/models/model_edit.h"

namespace zolta::game::testing {

inline ModelData model_with(const std::vector<ModelData::Vertex>& extra = {}) {
  ModelData model;
  model.vertices.assign(kReference.begin(), kReference.end());
  model.vertices.insert(model.vertices.end(), extra.begin(), extra.end());
  return model;
}

inline ModelData::Face filled(std::vector<Polygon> polygons, uint16_t flags = 0x0001, uint8_t outline = 0) {
  ModelData::Face face;
  face.flags = flags;
  face.colour = 0x0C;
  face.outline = outline;
  face.polygons = std::move(polygons);
  return face;
}

inline ModelData::Face line_face(std::vector<Polygon> polylines) { return filled(std::move(polylines), 0x0004); }

// Unused vertices far east, none of them with a twin, until the model has `count`.
inline void pad_to(ModelData& model, size_t count) {
  while (model.vertices.size() < count) {
    model.vertices.push_back({static_cast<int16_t>(20000 + model.vertices.size()), 7, -3});
  }
}

// Any non-empty view orders, to see that an operation empties them.
inline void fill_orders(ModelData& model) {
  for (auto& order : model.orders) order = {0};
}

inline bool orders_empty(const ModelData& model) {
  for (const auto& order : model.orders) {
    if (!order.empty()) return false;
  }
  return true;
}

inline Direction centre_of(const ModelData& model, const Polygon& polygon) {
  Direction sum = {0, 0, 0};
  for (uint16_t v : polygon) {
    for (int c = 0; c < 3; ++c) sum[c] += model.vertices[v][c];
  }
  for (double& c : sum) c /= static_cast<double>(polygon.size());
  return sum;
}

inline double dot(const Direction& a, const Direction& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Direction minus(const Direction& a, const Direction& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// A model that takes exactly `bytes` (even, 8012 at least) of the model area: 128
// vertices and 257 faces, each a filled one-point polygon at first, then filled
// polygons of up to 16 points added round the faces (64 at most each) and, for the last
// words, more points in the first polygons. Its orders are empty.
inline ModelData model_of_bytes(size_t bytes) {
  ModelData model = model_with();
  pad_to(model, kMaxVertices);
  for (int f = 0; f < kMaxOrderFaces; ++f) model.faces.push_back(filled({{4}}));
  size_t words = area_bytes(model) / 2;
  size_t next = 0;
  while (words + 3 <= bytes / 2) {
    const size_t points = std::min<size_t>(kMaxPolygonPoints, bytes / 2 - words - 2);
    ModelData::Face& face = model.faces[next++ % model.faces.size()];
    face.polygons.emplace_back(points, static_cast<uint16_t>(5));
    words += points + 2;
  }
  for (size_t f = 0; words < bytes / 2; ++f) {
    Polygon& first = model.faces[f % model.faces.size()].polygons.front();
    while (first.size() < static_cast<size_t>(kMaxPolygonPoints) && words < bytes / 2) {
      first.push_back(6);
      ++words;
    }
  }
  return model;
}

}  // namespace zolta::game::testing
