// extras_bench: the Enhanced view's extras per frame and per load: the backdrop's repaint
// of a 24-row horizon band, one load of three synthetic panoramas with all three tables
// of corrections applied to them, and the two-player markers and banner built and painted
// into the 320 x 200 picture. Prints milliseconds per call.
#include <chrono>
#include <cstdio>
#include <vector>

#include "enhanced/backdrop.h"
#include "enhanced/player_markers.h"
#include "enhanced/scene_paletted.h"
#include "tests/enhanced/panorama_support.h"

namespace {

using namespace zolta::enhanced;
using zolta::enhanced::testing::write_panoramas;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A landscape: sky down to a rolling skyline, ground in stripes, buildings here and there.
std::vector<uint8_t> synthetic_panorama(int seed) {
  std::vector<uint8_t> p(kPanoramaBytes);
  for (int c = 0; c < kPanoramaWidth; ++c) {
    const int column = c % kPanoramaCircle;
    int skyline = 12 + (column / 40 + seed) % 5;
    if ((column / 60 + seed) % 7 == 0) skyline = 4;  // a building
    for (int j = 0; j < kPanoramaRows; ++j) {
      uint8_t colour = j < skyline ? kSkyColour : static_cast<uint8_t>((j + column) % 3 == 0 ? 2 : 10);
      if (skyline == 4 && j >= 4 && j < 18) colour = 7;
      p[static_cast<size_t>(j) * kPanoramaWidth + static_cast<size_t>(c)] = colour;
    }
  }
  return p;
}

void put16(std::vector<uint8_t>& ds, uint16_t offset, int value) {
  ds[offset] = static_cast<uint8_t>(value & 0xFF);
  ds[static_cast<uint16_t>(offset + 1)] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int main() {
  std::vector<uint8_t> area;
  for (int k = 0; k < 3; ++k) {
    const std::vector<uint8_t> p = synthetic_panorama(k);
    area.insert(area.end(), p.begin(), p.end());
  }
  zolta::host::Ega ega;
  write_panoramas(ega, area);

  // One load: the pages read out of EGA memory, then each table's corrections.
  constexpr int kLoads = 10;
  std::vector<uint8_t> hills(kPanoramaBytes);
  const auto load_start = Clock::now();
  for (int i = 0; i < kLoads; ++i) {
    Backdrop backdrop;
    backdrop.load(ega);
    for (size_t k = 0; k < kRetouches.size(); ++k) {
      retouch_panorama(backdrop.painted.data() + kPanoramaBytes * k, hills.data(), kRetouches[k].hills,
                       kRetouches[k].patches);
    }
  }
  const double load_ms = ms_since(load_start) / kLoads;

  // The repaint of a 24-row band, every frame.
  Backdrop backdrop;
  std::vector<uint8_t> back(320 * 200, 0);
  const uint32_t src = 9600 + 120;
  for (int r = 0; r < 24; ++r) {
    std::copy_n(area.begin() + (src + 400 * r) * 8, 320, back.begin() + (40 * r) * 8);
  }
  backdrop.apply(ega, 24, src, 0, back.data(), 320, 200);
  constexpr int kFrames = 5000;
  const auto apply_start = Clock::now();
  int repainted = 0;
  for (int i = 0; i < kFrames; ++i) repainted += backdrop.apply(ega, 24, src, 0, back.data(), 320, 200) ? 1 : 0;
  const double apply_ms = ms_since(apply_start) / kFrames;

  // Markers and banner, built and painted.
  std::vector<uint8_t> ds(65'536, 0);
  for (const auto& [offset, value] : {std::pair{0x2C71, 800}, {0x2C73, 1000}, {0x2C75, 60}, {0x315E, 0}, {0x315A, 0},
                                      {0x3160, 319}, {0x315C, 99}, {0x3169, 160}, {0x316B, 50}, {0x2D35, 1000},
                                      {0x2D37, 1000}, {0x2F09, 1600}, {0x2F0B, 1300}}) {
    put16(ds, static_cast<uint16_t>(offset), value);
  }
  const std::array<uint32_t, 16> palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  std::vector<uint8_t> picture(320 * 200, 2);
  Scene scene;
  Scene overlay;
  MarkerOptions options;
  options.name = "Racer7";
  options.pixel = true;
  options.overlay = &overlay;
  const auto markers_start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    scene.vertices.clear();
    scene.indices.clear();
    overlay.vertices.clear();
    overlay.indices.clear();
    add_player_markers(ds.data(), options, scene);
    add_banner(ds.data(), "Name tag and arrow: on", options, scene);
    draw_scene_paletted(scene, picture.data(), 320, 200, palette, {0, 0, 0, 0});
    draw_scene_paletted(overlay, picture.data(), 320, 200, palette, {0, 0, 0, 0});
  }
  const double markers_ms = ms_since(markers_start) / kFrames;

  std::printf("backdrop apply: %.4f ms per frame (%d of %d repainted)\n", apply_ms, repainted, kFrames);
  std::printf("backdrop load with retouching: %.2f ms\n", load_ms);
  std::printf("markers and banner, built and painted: %.4f ms per frame (%zu triangles)\n", markers_ms,
              scene.indices.size() / 3 + overlay.indices.size() / 3);
  return 0;
}
