// The object editor's per-frame work: the 3D scene of four views and the whole 2D
// interface, for a model of 124 vertices in a 1920x1080 window. Run it on an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/object_editor_bench
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/gamepad.h"
#include "platform/presenter.h"
#include "assets/game_dir.h"
#include "game/models/model_data.h"
#include "ui/object_editor/editor.h"

namespace {

using zolta::game::ModelData;

// A 62-sided tube: two rings of 62 vertices (124 with the reference frame's 4 ahead),
// its side quads and both ends as fans of triangles.
ModelData tube() {
  ModelData m;
  m.vertices.assign(zolta::game::kReference.begin(), zolta::game::kReference.end());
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

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 1;
  }
  {
    zolta::Presenter presenter("object_editor_bench");
    zolta::Gamepad gamepad;
    const zolta::GameDir game(".");
    zolta::ui::Editor editor(presenter, gamepad, game, "objects", "", nullptr);
    zolta::ui::GameObjects objects;
    objects.originals[1] = tube();
    std::string failure;
    if (!editor.open(std::move(objects), failure)) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      return 1;
    }
    editor.edges = true;
    editor.picked_vertices = {4, 5, 6, 70, 71};
    editor.mode = zolta::ui::Mode::Vertices;
    editor.lay_out(1920, 1080);
    editor.mouse_x = 1000;
    editor.mouse_y = 500;

    auto frame = [&] {
      editor.find_hover();
      editor.hits.clear();
      editor.build_scene();
      editor.draw_ui();
    };
    for (int i = 0; i < 20; ++i) frame();
    constexpr int kFrames = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
    std::printf("object editor frame (build_scene + draw_ui), 124 vertices, %zu faces, four views, 1920x1080: "
                "%.3f ms (%zu triangles, %zu hits; aim under 4 ms)\n",
                editor.shown().faces.size(), ms, editor.scene.indices.size() / 3, editor.hits.size());
  }
  SDL_Quit();
  return 0;
}
