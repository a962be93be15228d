// One of the game's 3D object models in editable form: vertices, faces and the eight
// back-to-front view orders, as the object editor, the packs and the installer use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolta::game {

struct ModelData {
  // x (east), y (down), z (north) in the game's model units.
  using Vertex = std::array<int16_t, 3>;

  struct Face {
    uint16_t flags = 0;  // bits 2-3 (000Ch): a line face; bit 14 (4000h): in no view order
    uint8_t colour = 0;
    uint8_t outline = 0;
    // A filled face: open polygons (the closing corner not repeated); a line face: polylines.
    std::vector<std::vector<uint16_t>> polygons;

    bool line() const { return (flags & kLineBits) != 0; }
    bool operator==(const Face&) const = default;
  };

  static constexpr uint16_t kLineBits = 0x000C;
  static constexpr uint16_t kHiddenFlag = 0x4000;
  static constexpr int kOctants = 8;

  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  // Octant o: the faces to draw, back to front, for an eye at x = +-10000 (bit 0 set:
  // minus), z = -+10000 (bit 1 set: plus), y = -+10000 (bit 2 set: plus, below).
  std::array<std::vector<uint16_t>, kOctants> orders;

  bool operator==(const ModelData&) const = default;
};

// Vertices 0-3 of every model: its reference frame, which faces may not use.
inline constexpr std::array<ModelData::Vertex, 4> kReference = {{{0, 0, 0}, {-50, 0, 0}, {0, 0, 50}, {0, 50, 0}}};

// The game's limits: the reference frame and 124 more vertices; the editor's points per
// polygon; what a stored model may hold when it is read. A view order lists every face
// that is not hidden, so a model holds at most kMaxOrderFaces faces; and an installed
// pack's models share one 64 KB model area.
inline constexpr int kMaxVertices = 128;
inline constexpr int kMaxPolygonPoints = 16;
inline constexpr int kMaxStoredPoints = 64;
inline constexpr int kMaxStoredPolygons = 64;
inline constexpr int kMaxOrderFaces = 257;
inline constexpr std::size_t kModelAreaBytes = 65536;

// The sentences of the face and model-area limits, the same wherever a model meets them.
std::string too_many_faces();  // "the game takes 257 faces at most"
inline constexpr const char* kAreaFull = "the edited models are more than the 64 KB the game has room for";

// The bytes the model takes in the model area when it is installed: its vertices, its
// faces, the order table and the eight view orders as stored, or, when all eight are
// empty, as make_orders builds them (every face that is not hidden, in each).
std::size_t area_bytes(const ModelData& model);

// An empty sentence when the game can take the model, else the first fault found.
std::string check_model(const ModelData& model);

// Rebuilds all eight view orders from the vertices and faces: farthest face first, and a
// face lying flat on another drawn directly after it.
void make_orders(ModelData& model);

}  // namespace zolta::game
