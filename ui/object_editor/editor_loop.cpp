// The object editor's frame: layout and cameras, what lies under the pointer, scripted
// input, events, the scene and the interface, screenshots and presenting.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <SDL.h>

#include "platform/presenter.h"
#include "platform/paced_screen.h"
#include "platform/run_ticks.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

constexpr uint64_t kRestNs = 1'000'000'000;  // nothing goes on between events

}  // namespace

void Editor::lay_out(int output_w, int output_h) {
  window_w = output_w;
  window_h = output_h;
  ui_scale = std::max(1, std::min(window_w / 640, window_h / 400));
  canvas.reset(std::max(1, window_w / ui_scale), std::max(1, window_h / ui_scale), ui_scale, 0xFF00FF);
  ui_w = canvas.width;
  ui_h = canvas.height;
  ui_x = static_cast<float>((window_w - ui_w * ui_scale) / 2);
  ui_y = static_cast<float>((window_h - ui_h * ui_scale) / 2);
  lay_out_views(ui_w, ui_h, four_views, active_view, view_boxes, view_shown);
  for (int i = 0; i < 4; ++i) {
    const Viewport& port = viewports[i];
    views[i] = make_view(port.yaw, port.pitch, port.distance, port.target, port.flat,
                         box_rect(view_boxes[i], ui_scale, ui_x, ui_y));
  }
}

int Editor::view_at(float x, float y) const {
  for (int i = 0; i < 4; ++i) {
    if (!view_shown[i]) continue;
    const auto& r = views[i].rect;
    if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return i;
  }
  return -1;
}

void Editor::find_hover() {
  int px = 0, py = 0;
  pointer_cell(px, py);
  hover_hit = -1;
  for (int i = static_cast<int>(hits.size()) - 1; i >= 0; --i) {
    const Hit& h = hits[i];
    if (px >= h.x && px < h.x + h.w && py >= h.y && py < h.y + h.h) {
      hover_hit = i;
      break;
    }
  }
  hover_view = hover_vertex = hover_face = -1;
  if (hover_hit >= 0) {
    if (open_menu != -1 && hits[hover_hit].cmd == Cmd::OpenMenu) open_menu = hits[hover_hit].arg;
    return;
  }
  if (open_menu != -1 || view_menu != -1) return;
  hover_view = view_at(mouse_x, mouse_y);
  if (hover_view < 0 || drag.moved || drag.box) return;
  const View& v = views[hover_view];
  if (!(v.rect[2] > v.rect[0]) || !(v.rect[3] > v.rect[1])) return;
  const ScreenCache& cache = screen[hover_view];
  const game::ModelData& m = shown();
  if (mode == Mode::Faces) {
    double best = 1e18;
    for (const ScreenTri& t : cache.tris) {
      const double ax = t.x[1] - t.x[0], ay = t.y[1] - t.y[0];
      const double bx = t.x[2] - t.x[0], by = t.y[2] - t.y[0];
      const double area = ax * by - ay * bx;
      if (std::fabs(area) < 1e-6) continue;
      const double qx = mouse_x - t.x[0], qy = mouse_y - t.y[0];
      const double u = (qx * by - qy * bx) / area, w = (ax * qy - ay * qx) / area;
      if (u < 0 || w < 0 || u + w > 1) continue;
      if (t.depth < best) {
        best = t.depth;
        hover_face = t.face;
      }
    }
  } else if (cache.points.size() >= 5) {
    const size_t n = std::min(cache.points.size(), m.vertices.size());
    double best = 8.0 * ui_scale;
    for (size_t j = 4; j < n; ++j) {
      const auto& p = cache.points[j];
      if (p[2] < 0) continue;
      const double d = std::hypot(double(p[0]) - mouse_x, double(p[1]) - mouse_y);
      if (d < best) {
        best = d;
        hover_vertex = static_cast<int>(j);
      }
    }
  }
}

bool Editor::play_script(uint64_t t_ms) {
  if (script == nullptr) return false;
  // The quit comes once every event has gone out in an earlier frame and been handled.
  const bool all_played = next_key == script->keys.size() && next_mouse == script->mouse.size() &&
                          next_shot == script->shots.size();
  // Events and screenshots go out in the order of their times (a key, then a mouse
  // event, then a screenshot on a tie). A mouse event ends the frame's share, so that the
  // next frame finds what lies under the pointer before the next event comes; a
  // screenshot is of a frame of its own, after the events before it and before those
  // after it, however late the frames are.
  bool pushed = false;
  for (;;) {
    const uint64_t never = UINT64_MAX;
    const uint64_t key_at = next_key < script->keys.size() ? script->keys[next_key].at_ms : never;
    const uint64_t mouse_at = next_mouse < script->mouse.size() ? script->mouse[next_mouse].at_ms : never;
    const uint64_t shot_at = next_shot < script->shots.size() ? script->shots[next_shot].first : never;
    const uint64_t first = std::min({key_at, mouse_at, shot_at});
    if (first == never || first > t_ms) break;
    if (key_at == first) {
      const auto& key = script->keys[next_key++];
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = static_cast<SDL_Keycode>(key.key);
      e.key.keysym.mod = key.mod;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key.key));
      SDL_PushEvent(&e);
      pushed = true;
      continue;
    }
    if (mouse_at == first) {
      const auto& m = script->mouse[next_mouse++];
      SDL_Event e{};
      if (m.kind == 2) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int32_t>(std::lround(m.x));
        e.motion.y = static_cast<int32_t>(std::lround(m.y));
      } else {
        e.type = m.kind == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = m.button;
        e.button.state = m.kind == 0 ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<int32_t>(std::lround(m.x));
        e.button.y = static_cast<int32_t>(std::lround(m.y));
      }
      SDL_PushEvent(&e);
      break;
    }
    if (!pushed) presenter.screenshot = script->shots[next_shot++].second;
    break;
  }
  return script->quit_ms != 0 && t_ms >= script->quit_ms && all_played;
}

void Editor::clean_picks() {
  const game::ModelData& m = shown();
  const size_t nv = m.vertices.size(), nf = m.faces.size();
  std::erase_if(picked_vertices, [&](uint16_t v) { return v < 4 || v >= nv; });
  std::erase_if(picked_faces, [&](uint16_t f) { return f >= nf; });
}

std::optional<std::string> Editor::frame() {
  int w = 0, h = 0;
  presenter.output_size(w, h);
  lay_out(w, h);
  find_hover();
  if (script != nullptr && play_script((ticks_ns() - started_ns) / 1000000)) {
    unsaved = false;
    return leave();
  }
  SDL_Event e;
  // A script plays by frames (what lies under the pointer is found in the frame before
  // its next event), so that each pass draws one and waits for nothing; otherwise only
  // events move anything.
  const bool scripted = script != nullptr;
  for (bool first = true; paced_event(pacer, presenter, e, scripted ? 0 : kRestNs, first); first = false)
    if (auto name = handle(e)) return name;
  const uint64_t now_ns = ticks_ns();
  if (!scripted && !pacer.due(now_ns, presenter.visible())) return std::nullopt;
  // Where the events left the pointer and the window.
  presenter.output_size(w, h);
  lay_out(w, h);
  find_hover();
  clean_picks();
  hits.clear();
  build_scene();
  draw_ui();
  presenter.show_overlay(canvas, false);
  presenter.present_view(scene, 0x1A2238);
  pacer.drew(now_ns);
  if (!status.empty() && now_ns - status_ns < kStatusNs) pacer.change_at(status_ns + kStatusNs);  // when it goes
  return std::nullopt;
}

std::string Editor::run() {
  pacer.set_refresh_ns(display_refresh_ns(presenter.window.get()));
  // Text input stays on: the shortcuts are matched on the character a key types, and a
  // key taken as a shortcut takes its text along, so that it never types into a prompt.
  SDL_StartTextInput();
  const FrameTally tally("Object editor", pacer);
  while (true)
    if (auto name = frame()) return *name;
}

}  // namespace zolta::ui
