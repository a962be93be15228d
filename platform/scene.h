// One frame's screen-space triangles as the presenter draws them: colours, a second
// colour for two-colour shades and depths for the depth test. The Enhanced view builds them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zolta {

// Twelve floats, read by the depth pass as one 48-byte vertex.
struct SceneVertex {
  float position[2] = {0, 0};     // x, y in game pixels, y downwards
  float color[4] = {0, 0, 0, 1};  // red, green, blue, opacity; not premultiplied
  float depth = 0;                // larger is nearer; 0 to 2
  float color2[4] = {0, 0, 0, 1}; // second colour of a checkerboard pair, same opacity
  float dither = 0;               // above 0.5: draw a checkerboard of color and color2
};
static_assert(sizeof(SceneVertex) == 48, "the depth pass reads 48-byte vertices");

// What one build emitted, for statistics and tests; zeroed by every build.
struct SceneStats {
  uint64_t triangles = 0;
  uint64_t line_quads = 0;
  uint64_t lines_dropped = 0;  // shorter than the minimum line length
  int32_t max_layer = 0;
  std::array<uint64_t, 8> layer_shapes{};  // shapes given each painter's layer
  uint64_t objects = 0;  // traced objects drawn
  uint64_t vehicles = 0;
  uint64_t smooth_vehicles = 0;
  uint64_t models = 0;
  uint64_t replica_candidates = 0;
  uint64_t replicas_hidden = 0;
};

struct Scene {
  std::vector<SceneVertex> vertices;
  std::vector<int32_t> indices;  // three per triangle, in drawing order
  std::array<int32_t, 4> clip = {0, 0, 320, 120};  // left, top, right, bottom; right and bottom exclusive
  int32_t vehicles = 0;
  double build_ms = 0;
  bool city = false;
  SceneStats stats;
};

}  // namespace zolta
