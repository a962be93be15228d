// scene_bench: builds the main and the mirror scene of a synthetic 5 x 5 city (buildings,
// road lines, ground squares and multi-cell structures) at draw radius 8 and 80, with the
// depth buffer on and off; then the same city with traffic on every big tile, replicas
// across the drawn area and up to 300 smooth-traffic twins. Prints milliseconds per scene
// and allocations per frame after warm-up.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/synthetic_city.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_builder_impl.h"

namespace {

using namespace zolta::enhanced;
using zolta::bench::frame;
using zolta::bench::put16;
using zolta::bench::synthetic_city;

// The game's traffic in a frame: every big tile shows one list of 3 special cars and 13
// traffic cars and one list of 8 pedestrians, all drawn by 4009:5000 (one model draw);
// every cell's road flags allow all four directions. Every 8 frames the game drops half
// of its cars for 8 frames, so that their twins drive on by themselves.
void add_traffic(std::vector<uint8_t>& image, int step) {
  put16(image, 0x856F, 5);
  put16(image, 0x8571, 5);
  for (int t = 0; t < 25; ++t) {
    put16(image, static_cast<uint16_t>(0xEF5A + 2 * t), 0xA000);
    put16(image, static_cast<uint16_t>(0xEF8C + 2 * t), 0xA100);
    put16(image, static_cast<uint16_t>(0xD2AE + 2 * t), 0xC800);
  }
  for (int i = 0; i < 256; ++i) image[0x224A0 + 0xC800 + i] = 0x33;
  for (int k = 0; k < 24; ++k) {
    const bool other = k >= 16;
    const uint16_t list = other ? 0xA100 : 0xA000;
    const int n = other ? k - 16 : k;
    const auto object = static_cast<uint16_t>(0xB000 + 0x40 * k);
    put16(image, static_cast<uint16_t>(list + 4 * n), object);
    put16(image, static_cast<uint16_t>(list + 4 * n + 2), (n * 37) & 0xFF);
    put16(image, static_cast<uint16_t>(list + 4 * n + 4), 0xFFFF);
    put16(image, object, 0x5000);
    put16(image, static_cast<uint16_t>(object + 2), other ? 600 + 40 * n : 1024);
    put16(image, static_cast<uint16_t>(object + 4), other ? 600 : 176);
    put16(image, static_cast<uint16_t>(object + 8), 90 * (n % 4));
    put16(image, static_cast<uint16_t>(object + 0x14), 200);
    put16(image, static_cast<uint16_t>(object + 0x1C), other || (k + step / 8) % 2 == 0 ? 1 : 0);
  }
  // mov ax, 3; call 4009:B9BA (a model draw); ret
  const uint8_t code[] = {0xB8, 0x03, 0x00, 0xE8, 0xB4, 0x69, 0xC3};
  std::copy(std::begin(code), std::end(code), image.begin() + 0x40090 + 0x5000);
}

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

  // Traffic: a small box model in slot 3.
  World traffic_world = synthetic_city();
  Model& car = traffic_world.models[3];
  car.present = true;
  car.near.vertices = {{-60, 0, -120}, {60, 0, -120}, {60, 0, 120}, {-60, 0, 120},
                       {-60, -80, -120}, {60, -80, -120}, {60, -80, 120}, {-60, -80, 120}};
  ModelFace top, side;
  top.colour = 4;
  top.polygons = {{4, 5, 6, 7}};
  side.colour = 12;
  side.polygons = {{0, 1, 5, 4}, {2, 3, 7, 6}};
  car.near.faces = {side, top};
  for (auto& list : car.near.face_lists) list = {0, 1};
  car.far = car.near;
  SceneBuilder traffic(traffic_world);
  for (size_t i = 0; i < frames.size(); ++i) add_traffic(frames[i], static_cast<int>(i));
  double time = 10;  // emulated seconds, running on from one run to the next
  for (int radius : {8, 80}) {
    SceneOptions options;
    options.radius = radius;
    options.depth_buffer = options.city_traffic = options.replica_traffic = true;
    options.smooth_city_traffic = true;
    options.scale_x = options.scale_y = 4;
    auto run = [&](int i) {
      options.time = time += 1.0 / 30;
      traffic.build(frames[static_cast<size_t>(i % 64)].data(), options, main_scene);
    };
    for (int i = 0; i < kWarmUp; ++i) run(i);
    double ms = 0, vehicles = 0;
    uint64_t candidates = 0, smooth = 0;
    const uint64_t allocations_before = zolta::bench::allocations();
    for (int i = 0; i < kFrames; ++i) {
      run(i);
      ms += main_scene.build_ms;
      vehicles += main_scene.vehicles;
      candidates += main_scene.stats.replica_candidates;
      smooth += main_scene.stats.smooth_vehicles;
    }
    const double allocations = static_cast<double>(zolta::bench::allocations() - allocations_before) / kFrames;
    std::printf(
        "scene_bench: traffic, radius %d: %.3f ms per scene; %.0f vehicles drawn, %.0f replica candidates, %.0f "
        "twins driving, %zu twins; %.2f allocations per frame\n",
        radius, ms / kFrames, vehicles / kFrames, static_cast<double>(candidates) / kFrames,
        static_cast<double>(smooth) / kFrames, traffic.impl().twins.size(), allocations);
    if (vehicles == 0) status = 1;
  }
  return status;
}
