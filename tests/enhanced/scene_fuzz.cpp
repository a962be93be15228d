// Fuzz target: the scene build of the city game's extracted city (made once) over random
// data-segment bytes: the input's first two bytes pick the radius and the options, the
// rest replaces DS:2A00 onwards (camera, angles, windows, mirror records, freeway bytes),
// past 3 KB DS:7A00 onwards (slice types, segments, the freeway window, traffic slots),
// and past that DS:EF00 onwards (the per-tile traffic and moving-object lists).
// Every scene is also painted through the paletted rasteriser.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enhanced/extract.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_paletted.h"
#include "tests/enhanced/city_support.h"

namespace {

struct City {
  std::vector<uint8_t> base = zolta::enhanced::testing::city_image();
  zolta::enhanced::World world;
  std::unique_ptr<zolta::enhanced::SceneBuilder> builder;
  City() {
    std::string error;
    if (!zolta::enhanced::extract_world(base.data(), world, error)) {
      std::fprintf(stderr, "scene_fuzz: the city game does not extract: %s\n", error.c_str());
      std::abort();
    }
    builder = std::make_unique<zolta::enhanced::SceneBuilder>(world);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  static City city;
  static std::vector<uint8_t> memory = city.base;
  static Scene scene;
  static std::vector<uint8_t> pixels(320 * 200);
  if (size < 2) return 0;
  std::copy(city.base.begin() + 0x224A0, city.base.begin() + 0x324A0, memory.begin() + 0x224A0);
  SceneOptions options;
  options.radius = static_cast<int8_t>(data[0]) % 24;
  const uint8_t flags = data[1];
  options.depth_buffer = flags & 1;
  options.mirror = flags & 2;
  options.dither = flags & 4;
  options.scale_x = (flags & 8) ? 0.0f : 3.0f;
  options.scale_y = 2;
  memory[0x224A0 + 0x0019] = flags & 16 ? 1 : 0;
  memory[0x224A0 + 0x8411] = flags & 32 ? 1 : 0;
  for (size_t i = 2; i < size && i - 2 < 0xC00; ++i) memory[0x224A0 + 0x2A00 + (i - 2)] = data[i];
  for (size_t i = 0xC02; i < size && i - 0xC02 < 0xB00; ++i) memory[0x224A0 + 0x7A00 + (i - 0xC02)] = data[i];
  for (size_t i = 0x1702; i < size && i - 0x1702 < 0x100; ++i) memory[0x224A0 + 0xEF00 + (i - 0x1702)] = data[i];
  // As the race loop does: the whole city's traffic with the depth buffer.
  options.city_traffic = options.replica_traffic = options.depth_buffer;
  options.smooth_city_traffic = flags & 64;
  // The emulated clock runs on, and now and then goes back.
  static double time = 0;
  time = (flags & 128) ? time - 2 : time + 0.1;
  options.time = time;
  options.smooth_freeway_traffic = flags & 64;
  city.builder->build(memory.data(), options, scene);
  draw_scene_paletted(scene, pixels.data(), 320, 200, {0, 0xAA, 0xAA00, 0xAAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
                                                        0xFFFF55, 0xFFFFFF},
                      {100, 10, 150, 40});
  return 0;
}
