// scene_bench: builds the main and the mirror scene of a synthetic 5 x 5 city (buildings,
// road lines, ground squares and multi-cell structures) at draw radius 8 and 80, with the
// depth buffer on and off. Prints milliseconds per scene and allocations per frame after warm-up.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/synthetic_city.h"
#include "enhanced/scene_builder.h"

namespace {

using namespace zolta::enhanced;
using zolta::bench::frame;
using zolta::bench::synthetic_city;

}  // namespace

int main() {
  const World world = synthetic_city();
  SceneBuilder builder(world);
  Scene main_scene, mirror_scene;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 64; ++i) frames.push_back(frame(i));
  constexpr int kWarmUp = 64, kFrames = 256;
  int status = 0;
  for (int radius : {8, 80}) {
    for (bool depth : {true, false}) {
      SceneOptions options;
      options.radius = radius;
      options.depth_buffer = depth;
      options.scale_x = options.scale_y = 4;
      SceneOptions mirror = options;
      mirror.mirror = true;
      for (int i = 0; i < kWarmUp; ++i) {
        builder.build(frames[static_cast<size_t>(i % 64)].data(), options, main_scene);
        builder.build(frames[static_cast<size_t>(i % 64)].data(), mirror, mirror_scene);
      }
      double main_ms = 0, mirror_ms = 0;
      uint64_t triangles = 0;
      const uint64_t allocations_before = zolta::bench::allocations();
      for (int i = 0; i < kFrames; ++i) {
        builder.build(frames[static_cast<size_t>(i % 64)].data(), options, main_scene);
        builder.build(frames[static_cast<size_t>(i % 64)].data(), mirror, mirror_scene);
        main_ms += main_scene.build_ms;
        mirror_ms += mirror_scene.build_ms;
        triangles += main_scene.stats.triangles;
      }
      const double allocations = static_cast<double>(zolta::bench::allocations() - allocations_before) / kFrames;
      std::printf(
          "scene_bench: radius %d, depth %s: main %.3f ms, mirror %.3f ms, both %.3f ms per frame; %.0f triangles per "
          "main scene; %.2f allocations per frame\n",
          radius, depth ? "on" : "off", main_ms / kFrames, mirror_ms / kFrames, (main_ms + mirror_ms) / kFrames,
          static_cast<double>(triangles) / kFrames, allocations);
      if (main_scene.vertices.empty()) status = 1;
    }
  }
  return status;
}
