// The object editor benchmarks' model: a 62-sided tube of 120 vertices of its own (124
// with the reference frame's 4 ahead), its side quads and both ends as fans of triangles.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "game/models/model_data.h"

namespace zolta::bench {

inline game::ModelData tube() {
  using game::ModelData;
  ModelData m;
  m.vertices.assign(game::kReference.begin(), game::kReference.end());
  constexpr int kSides = 62;
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 0; i < kSides; ++i) {
      const double a = 2 * std::numbers::pi * i / kSides;
      m.vertices.push_back({static_cast<int16_t>(std::lround(200 * std::cos(a))), static_cast<int16_t>(ring ? -300 : 0),
                            static_cast<int16_t>(std::lround(200 * std::sin(a)))});
    }
  auto at = [](int ring, int i) { return static_cast<uint16_t>(4 + ring * kSides + (i % kSides)); };
  for (int i = 0; i < kSides; ++i) {
    ModelData::Face face;
    face.flags = 0x0001;
    face.colour = static_cast<uint8_t>(1 + i % 15);
    face.polygons = {{at(0, i), at(0, i + 1), at(1, i + 1), at(1, i)}};
    m.faces.push_back(face);
  }
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 1; i + 1 < kSides; ++i) {
      ModelData::Face face;
      face.flags = 0x0001;
      face.colour = 0x4E;
      face.polygons = {{at(ring, 0), at(ring, i), at(ring, i + 1)}};
      m.faces.push_back(face);
    }
  return m;
}

}  // namespace zolta::bench
