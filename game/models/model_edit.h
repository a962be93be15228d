// The elementary geometry operations of the object editor on a ModelData: deleting with
// renumbering, normals and convexity, the usual face style and finding a vertex at a point.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "game/models/model_data.h"

namespace zolta::game {

// A direction in the model's axes (x east, y down, z north).
using Direction = std::array<double, 3>;
using Polygon = std::vector<uint16_t>;

// The flag bits the editor keeps apart: the concave bit of a filled face and the style
// bits (hidden back, outlined, see-through) that new faces copy from the model.
inline constexpr uint16_t kConcaveFlag = 0x0002;
inline constexpr uint16_t kFillKindBits = 0x000E;
inline constexpr uint16_t kStyleBits = 0xA001;
inline constexpr uint16_t kOutlinedFlag = 0x2000;

// Empties all eight view orders after the faces changed; they are rebuilt when needed.
void faces_changed(ModelData& model);

// Removes the listed vertices (never 0-3) and renumbers the rest; a polygon left with too
// few points (3 filled, 2 for a line) goes, and so does a face left without polygons.
void delete_vertices(ModelData& model, const std::set<uint16_t>& vertices);

// Removes the listed faces (later ones move down); indices that are no faces are ignored.
void delete_faces(ModelData& model, const std::set<uint16_t>& faces);

// The polygon's unit normal by Newell's method, or (0, 0, 0) for a degenerate polygon.
// Every point must name a vertex.
Direction polygon_normal(const ModelData& model, const Polygon& polygon);

// The direction the polygon's front looks toward: its normal negated.
Direction front_of(const ModelData& model, const Polygon& polygon);

// Whether every corner turns the same way; straight corners are ignored.
bool convex(const ModelData& model, const Polygon& polygon);

// For a filled face: sets the concave bit when a polygon is not convex, clears it and the
// line bits otherwise. A line face is left as it is.
void set_fill_kind(const ModelData& model, ModelData::Face& face);

// The most common pair (flags & A001h, outline) of the filled faces, the smaller pair on
// a tie; 2001h and 0 when the model has no filled face.
void usual_style(const ModelData& model, uint16_t& flags, uint8_t& outline);

// The first vertex from 4 up at exactly that point, else a new one appended there.
uint16_t vertex_at(ModelData& model, const ModelData::Vertex& point);

}  // namespace zolta::game
