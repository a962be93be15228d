// Frame time of a race frame with the Enhanced view: a 320x200 back picture, a
// 20,000-triangle main scene, a mirror scene, a front picture and markers, presented
// in a 1920x1080 window, with the depth pass and with the 2D path. Run it on an X
// server with a screen of at least that size, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/presenter_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/presenter.h"

namespace {

using zolta::Scene;
using zolta::SceneVertex;

// Triangles scattered over the 3D window at random depths, a fifth of them two-colour
// shades, small like a city's far blocks: about three layers deep on average.
Scene make_scene(int triangles, std::array<int32_t, 4> clip, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Scene scene;
  scene.clip = clip;
  const float w = static_cast<float>(clip[2] - clip[0]);
  const float h = static_cast<float>(clip[3] - clip[1]);
  for (int t = 0; t < triangles; ++t) {
    const float cx = static_cast<float>(clip[0]) + unit(random) * w;
    const float cy = static_cast<float>(clip[1]) + unit(random) * h;
    const float size = 1.0f + unit(random) * 7.0f;
    const float depth = 0.01f + unit(random);
    const bool dither = t % 5 == 0;
    const float r = unit(random);
    const float g = unit(random);
    const float b = unit(random);
    for (int k = 0; k < 3; ++k) {
      SceneVertex v{};
      v.position[0] = cx + (unit(random) - 0.5f) * size;
      v.position[1] = cy + (unit(random) - 0.5f) * size;
      v.color[0] = r;
      v.color[1] = g;
      v.color[2] = b;
      v.color[3] = 1;
      v.depth = depth;
      v.color2[0] = b;
      v.color2[1] = r;
      v.color2[2] = g;
      v.color2[3] = 1;
      v.dither = dither ? 1.0f : 0.0f;
      scene.indices.push_back(static_cast<int32_t>(scene.vertices.size()));
      scene.vertices.push_back(v);
    }
  }
  return scene;
}

zolta::Framebuffer frame(int fill) {
  zolta::Framebuffer f;
  f.width = 320;
  f.height = 200;
  f.palette = zolta::kEgaPalette;
  f.pixels.assign(320 * 200, static_cast<uint8_t>(fill));
  return f;
}

struct Timing {
  double mean_ms = 0;
  double median_ms = 0;
  double worst_ms = 0;
};

Timing measure(zolta::Presenter& presenter, const zolta::Framebuffer& back, const Scene& scene,
               const zolta::Framebuffer& front, const Scene& mirror, const Scene& markers) {
  constexpr int kWarmUp = 20;
  constexpr int kFrames = 200;
  std::vector<double> times;
  for (int i = 0; i < kWarmUp + kFrames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    presenter.present(back, scene, front, &mirror, &markers);
    SDL_PumpEvents();
    const auto end = std::chrono::steady_clock::now();
    if (i >= kWarmUp) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  Timing t;
  for (double ms : times) t.mean_ms += ms / static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  t.median_ms = times[times.size() / 2];
  t.worst_ms = times.back();
  return t;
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
    const zolta::Framebuffer back = frame(1);
    zolta::Framebuffer front = frame(zolta::graphics::kTransparent);
    std::fill(front.pixels.begin() + 150 * 320, front.pixels.end(), 8);  // the dashboard
    const Scene scene = make_scene(20000, {0, 0, 320, 120}, 1);
    const Scene mirror = make_scene(1000, {110, 8, 210, 36}, 2);
    const Scene markers = make_scene(20, {0, 0, 320, 120}, 3);

    double area = 0;  // frame pixels covered, counting overlaps
    for (size_t i = 0; i + 2 < scene.indices.size(); i += 3) {
      const SceneVertex& a = scene.vertices[static_cast<size_t>(scene.indices[i])];
      const SceneVertex& b = scene.vertices[static_cast<size_t>(scene.indices[i + 1])];
      const SceneVertex& c = scene.vertices[static_cast<size_t>(scene.indices[i + 2])];
      area += std::abs((b.position[0] - a.position[0]) * (c.position[1] - a.position[1]) -
                       (c.position[0] - a.position[0]) * (b.position[1] - a.position[1])) / 2;
    }
    std::printf("presenter_bench: race frame at %dx%d, %zu + %zu triangles, %.1f layers deep\n", w, h,
                scene.indices.size() / 3, mirror.indices.size() / 3, area / (320.0 * 120.0));
    const bool depth = presenter.depth_pass_available();
    if (depth) {
      const Timing t = measure(presenter, back, scene, front, mirror, markers);
      std::printf("  depth pass: %.2f ms per frame (median %.2f, worst %.2f)\n", t.mean_ms, t.median_ms, t.worst_ms);
    } else {
      std::printf("  depth pass: unavailable\n");
    }
    presenter.depth_buffer = false;
    presenter.dither = true;
    const Timing t = measure(presenter, back, scene, front, mirror, markers);
    std::printf("  2D path, dithered: %.2f ms per frame (median %.2f, worst %.2f)\n", t.mean_ms, t.median_ms,
                t.worst_ms);
    presenter.dither = false;
    const Timing plain = measure(presenter, back, scene, front, mirror, markers);
    std::printf("  2D path: %.2f ms per frame (median %.2f, worst %.2f)\n", plain.mean_ms, plain.median_ms,
                plain.worst_ms);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "presenter_bench: %s\n", e.what());
    return 1;
  }
}
