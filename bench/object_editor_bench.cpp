// The object editor's per-frame work: the 3D scene of four views and the whole 2D
// interface, for a model of 124 vertices in a 1920x1080 window. Run it on an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/object_editor_bench
#include <chrono>
#include <cstdio>

#include "platform/gamepad.h"
#include "platform/presenter.h"
#include "assets/game_dir.h"
#include "bench/tube_editor.h"
#include "ui/object_editor/editor.h"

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
    if (!zolta::bench::open_tube(editor)) return 1;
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
