// The memory the object editor's undo history holds after 1,000 nudges of a model of 120
// vertices (the tube), each a press of the arrow key of its own or all one held key:
// the bytes allocated during the nudges and still live after them. Run it on an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/object_editor_history_bench
#include <cstdio>
#include <functional>
#include <vector>

#include "assets/game_dir.h"
#include "bench/allocation_count.h"
#include "bench/tube_editor.h"
#include "platform/gamepad.h"
#include "platform/presenter.h"
#include "ui/object_editor/editor.h"

namespace {

constexpr int kNudges = 1000;

SDL_Event right_key(bool repeat) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = SDLK_RIGHT;
  e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
  return e;
}

struct Case {
  const char* name;
  bool all_vertices;
  bool held;
};

// The bytes still live after the nudges of the case, and its undo steps in all. A press
// comes before the count: it makes the pack's entry, the edited model itself, and the
// first step.
bool measure(zolta::Presenter& presenter, zolta::Gamepad& gamepad, const Case& c, int64_t& bytes, size_t& steps) {
  const zolta::GameDir game(".");
  zolta::ui::Editor editor(presenter, gamepad, game, "objects", "", nullptr);
  if (!zolta::bench::open_tube(editor)) return false;
  editor.lay_out(1920, 1080);
  editor.mode = zolta::ui::Mode::Vertices;
  editor.picked_vertices = {4};
  if (c.all_vertices) {
    editor.picked_vertices.clear();
    for (uint16_t v = 4; v < 124; ++v) editor.picked_vertices.push_back(v);
  }
  editor.handle(right_key(false));
  const int64_t live = zolta::bench::live_bytes();
  for (int i = 0; i < kNudges; ++i) editor.handle(right_key(c.held));
  bytes = zolta::bench::live_bytes() - live;
  steps = editor.undo.size();
  return editor.shown().vertices[4][0] > zolta::bench::tube().vertices[4][0] + kNudges - 10;
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 1;
  }
  bool ok = true;
  {
    zolta::Presenter presenter("object_editor_history_bench");
    zolta::Gamepad gamepad;
    const Case cases[] = {
        {"1,000 presses of Right, one vertex picked", false, false},
        {"1,000 presses of Right, all 120 vertices picked", true, false},
        {"Right held for 1,000 repeats, all 120 vertices picked", true, true},
    };
    int64_t worst = 0;
    for (const Case& c : cases) {
      int64_t bytes = 0;
      size_t steps = 0;
      if (!measure(presenter, gamepad, c, bytes, steps)) {
        std::fprintf(stderr, "object_editor_history_bench: %s: the nudges did not move the model\n", c.name);
        ok = false;
        continue;
      }
      std::printf("object_editor_history_bench: %s: %.1f KB held (%.0f bytes a nudge; %zu undo steps in all)\n", c.name,
                  static_cast<double>(bytes) / 1024, static_cast<double>(bytes) / kNudges, steps);
      if (bytes > worst) worst = bytes;
    }
    std::printf("object_editor_history_bench: aim: 1,000 nudges of a 120-vertex model under 4 MB: %s\n",
                worst < 4 * 1024 * 1024 ? "met" : "NOT met");
  }
  SDL_Quit();
  return ok ? 0 : 1;
}
