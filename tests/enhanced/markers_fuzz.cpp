// Fuzz target: the two-player markers and banner over data-segment images made of the
// input (the fields they read, in turn), in both sizes and both passes, painted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "enhanced/player_markers.h"
#include "enhanced/scene_paletted.h"

namespace {

// Turns the input bytes into a data segment and marker options, builds the markers and then the
// banner into one scene, and paints that scene followed by the overlay. Bytes are used in a fixed
// order: 50 for these 25 words, low byte first, then 36 for the block at 3587h, one for 2ACFh, the
// flags, two scales and the name. Changing that order gives saved inputs a different meaning.
constexpr uint16_t kWords[] = {0x2C71, 0x2C73, 0x2C75, 0x2C77, 0x2C79, 0x2C7B, 0x2C93, 0x2C95, 0x2B87, 0x315A,
                               0x315C, 0x315E, 0x3160, 0x3169, 0x316B, 0x2D35, 0x2D37, 0x2D39, 0x2D57, 0x2D59,
                               0x2F09, 0x2F0B, 0x2F0D, 0x2F2B, 0x2F2D};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  static std::vector<uint8_t> ds(65'536, 0);
  static std::vector<uint8_t> pixels(320 * 200, 0);
  // The buffer outlives a call, so it's cleared to keep one input's fields out of the next run.
  std::fill(ds.begin(), ds.end(), 0);
  size_t at = 0;
  // Short input reads as zeros, so the fields after its end are 0.
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  for (const uint16_t offset : kWords) {
    ds[offset] = next();
    ds[offset + 1u] = next();
  }
  for (uint16_t offset = 0x3587; offset < 0x3587 + 3 * 12; ++offset) ds[offset] = next();
  ds[0x2ACF] = next() & 1;
  const uint8_t flags = next();
  MarkerOptions options;
  options.pixel = (flags & 1) != 0;
  options.mirror_pass = (flags & 2) != 0;
  options.mirror_shown = (flags & 4) != 0;
  options.depth_buffer = (flags & 8) != 0;
  // The scales run from 0.25 to 0.25 + 255 / 16 = 16.1875, so neither is ever zero.
  options.scale_x = 0.25f + static_cast<float>(next()) / 16;
  options.scale_y = 0.25f + static_cast<float>(next()) / 16;
  for (size_t i = 0; i < 12 && at < size; ++i) options.name.push_back(static_cast<char>(next()));
  Scene scene;
  Scene overlay;
  if ((flags & 16) != 0) options.overlay = &overlay;
  add_player_markers(ds.data(), options, scene);
  add_banner(ds.data(), options.name, options, scene);
  const std::array<uint32_t, 16> palette = {0x000000, 0xFFFF55, 0xFFFFFF};
  draw_scene_paletted(scene, pixels.data(), 320, 200, palette, {0, 0, 0, 0});
  draw_scene_paletted(overlay, pixels.data(), 320, 200, palette, scene.clip);
  return 0;
}
