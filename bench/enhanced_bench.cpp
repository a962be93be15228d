// enhanced_bench: one Enhanced view frame as the race loop makes it: the main and the
// mirror scene of the synthetic 5 x 5 city built and presented with the back and front
// pictures, through the depth pass, in a 1920x1080 window, at the extended and the
// maximum draw distance. Prints build, present and frame milliseconds. Run it on an X
// server with a screen of at least that size, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/enhanced_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/presenter.h"
#include "bench/synthetic_city.h"
#include "enhanced/scene_builder.h"
#include "graphics/composite.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

zolta::Framebuffer picture(int fill) {
  zolta::Framebuffer f;
  f.width = 320;
  f.height = 200;
  f.palette = zolta::kEgaPalette;
  f.pixels.assign(320 * 200, static_cast<uint8_t>(fill));
  return f;
}

}  // namespace

int main() {
  try {
    zolta::Presenter presenter("ZOLTA! 2026");
    SDL_RenderSetVSync(presenter.renderer.get(), 0);  // measure the work, not the display
    SDL_SetWindowSize(presenter.window.get(), 1920, 1080);
    int w = 0;
    int h = 0;
    for (int i = 0; i < 200 && (w != 1920 || h != 1080); ++i) {
      SDL_PumpEvents();
      SDL_Delay(5);
      presenter.output_size(w, h);
    }
    if (!presenter.depth_pass_available()) {
      std::fprintf(stderr, "enhanced_bench: no depth pass on this display\n");
      return 1;
    }
    const zolta::enhanced::World world = zolta::bench::synthetic_city();
    zolta::enhanced::SceneBuilder builder(world);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 64; ++i) frames.push_back(zolta::bench::frame(i));
    const zolta::Framebuffer back = picture(1);
    zolta::Framebuffer front = picture(zolta::graphics::kTransparent);
    std::fill(front.pixels.begin() + 120 * 320, front.pixels.end(), 8);  // the dashboard
    zolta::enhanced::Scene scene;
    zolta::enhanced::Scene mirror_scene;
    std::printf("enhanced_bench: %dx%d, depth pass, main and mirror scene per frame\n", w, h);

    constexpr int kWarmUp = 20;
    constexpr int kFrames = 200;
    int status = 0;
    for (const int radius : {8, 80}) {
      zolta::enhanced::SceneOptions options;
      options.radius = radius;
      presenter.frame_scale(320, 200, options.scale_x, options.scale_y);
      options.depth_buffer = true;
      options.city_traffic = true;
      zolta::enhanced::SceneOptions mirror = options;
      mirror.mirror = true;
      std::vector<double> build_ms;
      std::vector<double> present_ms;
      std::vector<double> frame_ms;
      uint64_t triangles = 0;
      for (int i = 0; i < kWarmUp + kFrames; ++i) {
        const uint8_t* memory = frames[static_cast<size_t>(i % 64)].data();
        const Clock::time_point start = Clock::now();
        builder.build(memory, options, scene);
        builder.build(memory, mirror, mirror_scene);
        const double built = ms_since(start);
        const Clock::time_point shown = Clock::now();
        presenter.present(back, scene, front, &mirror_scene, nullptr);
        SDL_PumpEvents();
        const double presented = ms_since(shown);
        if (i < kWarmUp) continue;
        build_ms.push_back(built);
        present_ms.push_back(presented);
        frame_ms.push_back(built + presented);
        triangles += scene.indices.size() / 3 + mirror_scene.indices.size() / 3;
      }
      auto report = [](const char* name, std::vector<double>& times) {
        double mean = 0;
        for (const double t : times) mean += t / static_cast<double>(times.size());
        std::sort(times.begin(), times.end());
        std::printf("  %s %.2f ms (median %.2f, worst %.2f)", name, mean, times[times.size() / 2], times.back());
      };
      std::printf("radius %d (%s), %.0f triangles per frame:\n", radius, radius == 8 ? "extended" : "maximum",
                  static_cast<double>(triangles) / kFrames);
      report("build", build_ms);
      report("present", present_ms);
      report("frame", frame_ms);
      std::printf("\n");
      if (scene.indices.empty()) status = 1;
    }
    std::printf("depth-pass frames: %llu\n", static_cast<unsigned long long>(presenter.depth_frames));
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "enhanced_bench: %s\n", e.what());
    return 1;
  }
}
