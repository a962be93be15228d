// Helpers of the scene builder tests: a frame's memory image with the camera and 3D
// window set, and small hand-built Worlds of flat coloured squares.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "enhanced/scene.h"
#include "enhanced/world.h"

namespace zolta::enhanced::testing {

inline void put16(std::vector<uint8_t>& image, uint16_t ds_offset, int value) {
  const uint32_t at = 0x224A0u + ds_offset;
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A frame with the camera at world (x, y, z) and the game's 320 x 120 window centred at (160, 60).
inline std::vector<uint8_t> frame_image(double x, double y, int z, int yaw = 0, int pitch = 0, int roll = 0) {
  std::vector<uint8_t> image(0x100000, 0);
  const int xh = static_cast<int>(x) >> 15, yh = static_cast<int>(y) >> 15;
  put16(image, 0x2C93, xh);
  put16(image, 0x2C71, static_cast<int>(x) - xh * 32768);
  put16(image, 0x2C95, yh);
  put16(image, 0x2C73, static_cast<int>(y) - yh * 32768);
  put16(image, 0x2C75, z);
  put16(image, 0x2C77, yaw);
  put16(image, 0x2C79, pitch);
  put16(image, 0x2C7B, roll);
  put16(image, 0x315E, 0);
  put16(image, 0x315A, 0);
  put16(image, 0x3160, 319);
  put16(image, 0x315C, 119);
  put16(image, 0x3169, 160);
  put16(image, 0x316B, 60);
  put16(image, 0x2CD5, 1);
  return image;
}

// A routine drawing one flat square of `size` units at height `z` in one colour.
inline Routine square_routine(uint16_t id, uint8_t colour, int size = 2048, int z = 0) {
  Routine r;
  r.id = id;
  Variant v;
  v.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Part part;
  part.kind = 0;
  part.vertices = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
  part.indices = {0, 1, 2, 3};
  Prim prim;
  prim.kind = 0;
  prim.colour = colour;
  prim.first = 0;
  prim.count = 4;
  part.prims = {prim};
  v.parts = {part};
  r.variants = {v};
  return r;
}

// One prim of a hand-built part: its colour, its points in order and its kind (2: a line).
struct PrimPoints {
  uint8_t colour = 0;
  std::vector<std::array<int32_t, 3>> points;
  uint8_t kind = 2;
};

// A routine whose one part (of kind `part_kind`) holds the given prims, each with its own
// vertices.
inline Routine prims_routine(uint16_t id, const std::vector<PrimPoints>& prims, uint8_t part_kind = 0) {
  Routine r;
  r.id = id;
  Variant v;
  v.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Part part;
  part.kind = part_kind;
  for (const PrimPoints& points : prims) {
    Prim prim;
    prim.kind = points.kind;
    prim.colour = points.colour;
    prim.first = static_cast<uint32_t>(part.indices.size());
    prim.count = static_cast<uint16_t>(points.points.size());
    for (const auto& p : points.points) {
      part.indices.push_back(static_cast<uint16_t>(part.vertices.size()));
      part.vertices.push_back(p);
    }
    part.prims.push_back(prim);
  }
  v.parts = {part};
  r.variants = {v};
  return r;
}

// Model `slot` as one flat triangle 100 units wide in colour 4, near and far alike.
inline void add_triangle_model(World& world, int slot) {
  Model& model = world.models[static_cast<size_t>(slot)];
  model.present = true;
  model.near.vertices = {{-50, 0, 0}, {50, 0, 0}, {0, 0, 50}};
  ModelFace face;
  face.colour = 4;
  face.polygons = {{0, 1, 2}};
  model.near.faces = {face};
  for (auto& list : model.near.face_lists) list = {0};
  model.far = model.near;
}

// A one-big-tile World whose cells all have type 0 (no objects) and ground colour 2.
inline World empty_world(int width = 1, int height = 1) {
  World w;
  w.width = width;
  w.height = height;
  w.cells.assign(static_cast<size_t>(width * 16 * height * 16), Cell{});
  w.ground.fill(2);
  return w;
}

// The EGA index whose solid colour is the vertex's first colour, or -1.
inline int ega_index_of(const SceneVertex& v) {
  for (int i = 0; i < 16; ++i) {
    const SceneColour c = ega_colour(i);
    if (c.color[0] == v.color[0] && c.color[1] == v.color[1] && c.color[2] == v.color[2]) return i;
  }
  return -1;
}

}  // namespace zolta::enhanced::testing
