// Art substitution costs: loading a whole PC-98 and Macintosh art set (from plain
// folders and from a game folder holding a D88 floppy and an HFS image), and the draw
// tracker's overlay of a 640x200 frame: time and heap allocations per frame (aim:
// under 0.3 ms, none after the first), and compose per frame for the garage, a 320x200
// frame searched in full and the Macintosh dashboard (aim: under 2 ms, no allocation per
// candidate or pixel), and the fill levels of the largest Macintosh gauge taken, most of
// its pixels apart from its foot (aim: well under a second). Prints one line per figure;
// --quick runs fewer repetitions (for the test suite).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/graphics/art_kit.h"
#include "bench/allocation_count.h"
#include "graphics/draw_tracker.h"
#include "graphics/mac_screens.h"
#include "graphics/substitution.h"
#include "host/machine.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` loads, in ms.
double load_ms(zolta::graphics::Art art, const zolta::graphics::ArtFiles& files, int runs, size_t& entries) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    zolta::graphics::Substitution s(art, files);
    best = std::min(best, ms_since(start));
    entries = s.available().size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolta;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int load_runs = quick ? 1 : 5;
  const int frames = quick ? 50 : 2000;

  test_art::kit_picts();  // ImageMagick's run is not part of loading
  size_t screens = 0;
  {
    test_art::ArtKit kit;
    const graphics::ArtFiles files = kit.folders();
    double ms = load_ms(graphics::Art::mac, files, load_runs, screens);
    std::printf("load Mac art from folders: %.1f ms (%zu screens)\n", ms, screens);
    ms = load_ms(graphics::Art::pc98, files, load_runs, screens);
    std::printf("load PC-98 art from folders: %.1f ms (%zu screens)\n", ms, screens);
  }
  {
    test_art::ArtKit kit;
    const auto game = kit.game(test_art::MacForm::hfs_image);
    auto start = std::chrono::steady_clock::now();
    const graphics::ArtFiles files = graphics::ArtFiles::from_game_dir(game, nullptr);
    std::printf("find and open a game folder (D88 floppy, HFS image): %.1f ms\n", ms_since(start));
    double ms = load_ms(graphics::Art::mac, files, load_runs, screens);
    std::printf("load Mac art from the HFS image: %.1f ms (%zu screens)\n", ms, screens);
    ms = load_ms(graphics::Art::pc98, files, load_runs, screens);
    std::printf("load PC-98 art from the D88 floppy: %.1f ms (%zu screens)\n", ms, screens);
  }

  {
    // The largest gauge taken (256 x 256 lit pixels): a solid foot, and above it every other
    // pixel of every other row, none touching another, so that most are measured straight
    // across to the foot.
    graphics::Image lit{256, 256, std::vector<uint32_t>(256 * 256, 0)};
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        if (y >= 192 || (y % 2 == 0 && x % 2 == 0)) lit.pixels[static_cast<size_t>(y * 256 + x)] = 0xFF00FF00u;
      }
    }
    const graphics::Image base{256, 256, std::vector<uint32_t>(256 * 256, 0xFF000000u)};
    double best = 1e30;
    for (int i = 0; i < load_runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const std::vector<graphics::Image> steps = graphics::gauge_steps(lit, base);
      best = std::min(best, ms_since(start));
      if (steps.size() != 65) return 1;
    }
    std::printf("fill levels of a 256x256 Mac gauge, 12288 pixels apart from the rest: %.1f ms\n", best);
  }

  // A text screen: every other row of characters drawn, a filled box and a sprite.
  host::Machine machine(host::MachineConfig{});
  graphics::DrawTracker tracker(machine);
  const uint8_t rows[10] = {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00, 0x00};
  for (uint32_t line = 0; line < 20; line += 2) {
    for (uint32_t column = 0; column < 80; ++column) tracker.glyph(line * 800 + column, 80, rows, 10, 15);
  }
  tracker.fill({80 * 100 + 10, 30, 40, 80}, 4);
  std::vector<uint8_t> frame(640 * 200, 15), tags, marks;
  tracker.overlay(frame.data(), 640, 200, tags, marks);  // the first frame sizes the buffers
  const uint64_t before = zolta::bench::allocations();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) tracker.overlay(frame.data(), 640, 200, tags, marks);
  const double us = ms_since(start) * 1000.0 / frames;
  const uint64_t allocations = zolta::bench::allocations() - before;
  std::printf("overlay of a 640x200 frame: %.1f us, %.2f allocations per frame after the first\n", us,
              static_cast<double>(allocations) / frames);

  // Composition, with the Macintosh set and its dashboard handler.
  test_art::ArtKit kit;
  graphics::Substitution mac(graphics::Art::mac, kit.folders());
  std::vector<uint8_t> memory(0x100000, 0);
  const test_art::Bytes packed = test_art::kit_packed(320, 80, 40);
  std::copy(packed.begin(), packed.end(), memory.begin() + 0x10100);
  memory[0x25F41] = 200;
  mac.set_program_memory(memory.data());
  const std::array<uint32_t, 16> palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  std::vector<uint8_t> dash_frame(320 * 200, 0);
  const test_art::Bytes dash = test_art::kit_pixels(320, 80, 40);
  std::copy(dash.begin(), dash.end(), dash_frame.begin() + 120 * 320);
  const std::vector<uint8_t> garage = test_art::kit_pixels(640, 200, 9);
  const std::vector<uint8_t> blank(320 * 200, 0);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* pixels;
    int width;
  } cases[] = {{"the garage (640x200, Mac)", &garage, 640},
               {"a 320x200 frame searched in full", &blank, 320},
               {"the Mac dashboard with its gauges", &dash_frame, 320}};
  int result = allocations == 0 ? 0 : 1;
  for (const Case& c : cases) {
    const graphics::FrameView view{c.pixels->data(), c.width, 200, &palette};
    graphics::Composite out;
    mac.compose(view, out);
    const uint64_t allocated = zolta::bench::allocations();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) mac.compose(view, out);
    const double ms = ms_since(began) / frames;
    std::printf("compose %s: %.3f ms, %.1f allocations per frame (%zu screens found)\n", c.name, ms,
                static_cast<double>(zolta::bench::allocations() - allocated) / frames, mac.found().size());
  }
  return result;
}
