// The object editor's screen on a cube in slot 1: layout, the widgets' places, the
// scene's colours and clipping, drags and the input handler fed SDL events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/gamepad.h"
#include "platform/run_ticks.h"
#include "support/window_support.h"
#include "assets/game_dir.h"
#include "game/models/model_edit.h"
#include "support/files.h"
#include "ui/clean_name.h"
#include "ui/object_editor/editor.h"
#include "ui/object_editor/widgets.h"
#include "ui/pack_files.h"
#include "ui/text_fit.h"
#include "ui/window_size.h"
#include "support/layout_check.h"

namespace zolta::testing {
namespace {

using ui::Cmd;
using ui::Editor;

// The reference frame, then the eight corners of a cube of side 40 round the origin and
// its six faces in colours 1 to 6.
game::ModelData cube() {
  game::ModelData m;
  m.vertices = {{0, 0, 0}, {-50, 0, 0}, {0, 0, 50}, {0, 50, 0}};
  for (int i = 0; i < 8; ++i)
    m.vertices.push_back({int16_t(i & 1 ? 20 : -20), int16_t(i & 2 ? 20 : -20), int16_t(i & 4 ? 20 : -20)});
  const std::vector<std::vector<uint16_t>> quads = {{4, 5, 7, 6},  {8, 10, 11, 9}, {4, 6, 10, 8},
                                                    {5, 9, 11, 7}, {4, 8, 9, 5},   {6, 7, 11, 10}};
  for (size_t f = 0; f < quads.size(); ++f) {
    game::ModelData::Face face;
    face.flags = 0x0001;
    face.colour = static_cast<uint8_t>(f + 1);
    face.polygons = {quads[f]};
    m.faces.push_back(face);
  }
  game::make_orders(m);
  return m;
}

SDL_Event key(SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
  return e;
}

SDL_Event mouse(Uint32 type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

SDL_Event wheel(float amount) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = amount;
  e.wheel.y = static_cast<int>(amount);
  return e;
}

int count_quits() {
  SDL_PumpEvents();
  SDL_Event events[16];
  return SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_QUIT, SDL_QUIT);
}

class ObjectEditorScreen : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open();
    gamepad_ = std::make_unique<Gamepad>();
    game_ = std::make_unique<GameDir>(dir_.path());
    editor_ = std::make_unique<Editor>(*presenter_, *gamepad_, *game_, dir_ / "objects", "", nullptr);
    ui::GameObjects objects;
    objects.originals[1] = cube();
    std::string failure;
    ASSERT_TRUE(editor_->open(std::move(objects), failure)) << failure;
    frame(640, 400);
    count_quits();
  }
  void TearDown() override {
    editor_.reset();
    gamepad_.reset();
    game_.reset();
    WindowTest::TearDown();
  }

  // One frame without presenting: layout, hover, scene and interface.
  void frame(int w, int h) {
    Editor& e = *editor_;
    e.lay_out(w, h);
    e.find_hover();
    e.clean_picks();
    e.hits.clear();
    e.build_scene();
    e.draw_ui();
  }

  // Only view v, a flat view of `kind` at one window pixel a model unit.
  void one_view(int v, ui::ViewKind kind) {
    Editor& e = *editor_;
    e.four_views = false;
    e.active_view = v;
    e.viewports[v].set(kind);
    e.viewports[v].target = {0, 0, 0};
    e.viewports[v].distance = 1.25 * (370 - 53);
    frame(640, 400);
  }

  std::optional<std::string> send(const SDL_Event& ev) { return editor_->handle(ev); }

  // Presses the left button on vertex 4, (-20, -20, -20), in view 1; `x` and `y` get where.
  void press_on_vertex_4(float& x, float& y) {
    Editor& e = *editor_;
    double depth = 0;
    ASSERT_TRUE(e.views[1].project({-20, -20, -20}, x, y, depth));
    e.hover_view = 1;
    e.hover_vertex = 4;
    e.on_press(x, y, SDL_BUTTON_LEFT);
  }

  const ui::Hit* hit_of(Cmd cmd, int arg) const {
    for (const auto& h : editor_->hits)
      if (h.cmd == cmd && h.arg == arg) return &h;
    return nullptr;
  }

  std::unique_ptr<Gamepad> gamepad_;
  std::unique_ptr<GameDir> game_;
  std::unique_ptr<Editor> editor_;
};

TEST_F(ObjectEditorScreen, LayoutFollowsTheWindow) {
  struct Case {
    int w, h, scale, ui_w, ui_h;
    float x, y;
  };
  for (const Case& c : {Case{1280, 800, 2, 640, 400, 0, 0}, Case{1000, 700, 1, 1000, 700, 0, 0},
                        Case{1922, 1202, 3, 640, 400, 1, 1}, Case{600, 300, 1, 600, 300, 0, 0}}) {
    editor_->lay_out(c.w, c.h);
    EXPECT_EQ(editor_->ui_scale, c.scale) << c.w;
    EXPECT_EQ(editor_->ui_w, c.ui_w) << c.w;
    EXPECT_EQ(editor_->ui_h, c.ui_h) << c.w;
    EXPECT_EQ(editor_->ui_x, c.x) << c.w;
    EXPECT_EQ(editor_->ui_y, c.y) << c.w;
  }
  // One view: only the active one is shown and found.
  editor_->four_views = false;
  editor_->active_view = 2;
  editor_->lay_out(640, 400);
  EXPECT_EQ(editor_->view_at(300, 200), 2);
  EXPECT_EQ(editor_->view_at(100, 200), -1);
}

// From the smallest window on, one view and four stand whole between the model list and
// the side panel, and the interface, the key sheet and every question show whole and
// clear of each other, with their way out.
TEST_F(ObjectEditorScreen, EverythingFitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {
      {ui::kMinimumWindowWidth, ui::kMinimumWindowHeight}, {1279, 799}, {1280, 800}, {1280, 960}, {1920, 1080}};
  Editor& e = *editor_;
  std::vector<Canvas::TextRun> runs;
  e.canvas.text_runs = &runs;
  e.mouse_x = -100;  // no tooltip
  e.mouse_y = -100;
  e.prompt_text = std::string(100, 'p');
  for (const auto& [w, h] : sizes) {
    for (const bool four : {true, false}) {
      for (int prompt = -1; prompt <= static_cast<int>(ui::Prompt::VertexPlace); ++prompt) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (four ? " four views" : " one view") +
                     " prompt " + std::to_string(prompt));
        e.four_views = four;
        e.show_keys = false;
        e.prompt = ui::Prompt::None;
        runs.clear();
        frame(w, h);
        const size_t under = prompt == 0 ? 0 : runs.size();  // what the box covers
        e.show_keys = prompt == -1;
        e.prompt = static_cast<ui::Prompt>(std::max(prompt, 0));
        runs.clear();
        frame(w, h);
        ASSERT_EQ(layout_faults(e.canvas, runs, under), "");
        EXPECT_TRUE(drawn(runs, prompt == 0 ? "F1: keys" : "Esc"));
        if (e.show_keys) { EXPECT_TRUE(drawn(runs, "at most.")); }
        for (int i = 0; i < 4; ++i) {
          if (!e.view_shown[i]) continue;
          const auto [x0, y0, x1, y1] = e.view_boxes[i];
          EXPECT_GE(x0, 166) << "view " << i << " under the model list";
          EXPECT_LE(x1, e.ui_w - 150) << "view " << i << " under the side panel";
          EXPECT_GE(y0, 53) << "view " << i << " under the toolbar";
          EXPECT_LE(y1, e.ui_h - 30) << "view " << i << " under the status bar";
          EXPECT_GE(x1 - x0, 150) << "view " << i;
          EXPECT_GE(y1 - y0, 150) << "view " << i;
        }
      }
      // Each menu's dropdown, and each view's, over the interface.
      e.show_keys = false;
      e.prompt = ui::Prompt::None;
      runs.clear();
      frame(w, h);
      const size_t under = runs.size();
      for (int menu = 0; menu < static_cast<int>(ui::menus().size()) + 4; ++menu) {
        const bool view = menu >= static_cast<int>(ui::menus().size());
        e.open_menu = view ? -1 : menu;
        e.view_menu = view ? menu - static_cast<int>(ui::menus().size()) : -1;
        runs.clear();
        frame(w, h);
        EXPECT_EQ(layout_faults(e.canvas, runs, under), "")
            << w << "x" << h << (four ? " four views" : " one view") << " menu " << menu;
      }
      e.open_menu = -1;
      e.view_menu = -1;
    }
  }
  e.canvas.text_runs = nullptr;
}

TEST_F(ObjectEditorScreen, AViewWithoutAreaShowsNothing) {
  // A window smaller than the side columns leaves the views no area: no grid, faces or
  // hover, and the grid's step search ends.
  editor_->mouse_x = 5;
  editor_->mouse_y = 5;
  frame(200, 60);
  EXPECT_TRUE(editor_->scene.indices.empty());
  EXPECT_EQ(editor_->hover_vertex, -1);
  EXPECT_EQ(editor_->hover_face, -1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(editor_->screen[i].tris.empty());
}

TEST_F(ObjectEditorScreen, MenusToolbarAndPaletteSitWhereTheyShould) {
  std::vector<int> titles;
  for (const auto& h : editor_->hits)
    if (h.cmd == Cmd::OpenMenu) titles.push_back(h.x);
  EXPECT_EQ(titles, (std::vector<int>{4, 48, 92, 144, 204, 256}));
  EXPECT_EQ(editor_->menu_x[5], 256);
  ASSERT_NE(hit_of(Cmd::Undo, 0), nullptr);
  EXPECT_EQ(hit_of(Cmd::Undo, 0)->x, 4);
  // The last toolbar button (Four views) ends the bar at 402; the view buttons come last.
  int last_bar_x = 0;
  for (const auto& h : editor_->hits)
    if (h.y == 29 && h.w == 22) last_bar_x = std::max(last_bar_x, h.x + 23);
  EXPECT_EQ(last_bar_x, 402);

  struct Case {
    int tab;
    ui::Mode mode;
    int colour_y;
  };
  for (const Case& c : {Case{1, ui::Mode::Vertices, 192}, Case{1, ui::Mode::Faces, 239}, Case{0, ui::Mode::Vertices, 173}}) {
    editor_->panel_tab = c.tab;
    editor_->mode = c.mode;
    frame(640, 400);
    const ui::Hit* swatch = hit_of(Cmd::SetColour, 12);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->y, c.colour_y + 12 + 17) << c.colour_y;
    EXPECT_EQ(swatch->x, 640 - 144 + 17 * 4);
  }
  EXPECT_NE(hit_of(Cmd::AddShape, static_cast<int>(game::Shape::Roof)), nullptr);
  EXPECT_EQ(hit_of(Cmd::AddShape, static_cast<int>(game::Shape::Roof))->y, 135);
}

TEST_F(ObjectEditorScreen, IconsDropdownsAndChecks) {
  // Redo is Undo mirrored; with nothing to undo both are dimmed toward the panel colour.
  const auto& c = editor_->canvas;
  const int undo_x = 4 + 3, redo_x = 27 + 3, y = 29 + 3;
  int lit = 0;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      const uint32_t a = c.pixels[(y + i) * c.width + undo_x + j];
      const uint32_t b = c.pixels[(y + i) * c.width + redo_x + 15 - j];
      EXPECT_EQ(a, b);
      if (a != 0x161C30) ++lit;
    }
  EXPECT_GT(lit, 20);
  const uint32_t dim_white = (std::lround(0.35 * 0xE6 + 0.65 * 0x16) << 16) |
                             (std::lround(0.35 * 0xEA + 0.65 * 0x1C) << 8) | std::lround(0.35 * 0xF2 + 0.65 * 0x30);
  EXPECT_NE(std::find(c.pixels.begin(), c.pixels.end(), dim_white), c.pixels.end());

  // A dropdown near the right edge moves left; disabled items get no hit of their own.
  editor_->hits.clear();
  editor_->draw_dropdown(630, 27, ui::menus()[1].items);  // Edit: Undo and Redo disabled
  const ui::Hit& cover = editor_->hits.front();
  EXPECT_EQ(cover.x + cover.w, 640 - 2);
  EXPECT_EQ(cover.cmd, Cmd::None);
  for (const auto& h : editor_->hits) EXPECT_NE(h.cmd, Cmd::Undo);

  EXPECT_EQ(ui::menus()[3].items[0].label, std::string("Cube"));
  EXPECT_EQ(ui::menus()[3].items[9].label, std::string("Bigger shapes"));
  EXPECT_EQ(ui::view_menu_items().size(), 15u);
  // The view menu of view 0 checks view 0's kind, not the active view's.
  editor_->view_menu = 0;
  EXPECT_TRUE(editor_->checked(Cmd::SetView, static_cast<int>(ui::ViewKind::Top)));
  EXPECT_FALSE(editor_->checked(Cmd::SetView, static_cast<int>(ui::ViewKind::Perspective)));
  EXPECT_TRUE(editor_->checked(Cmd::Flat, 0));
}

TEST_F(ObjectEditorScreen, SceneColoursAndCuts) {
  game::ModelData m = cube();
  m.faces[0].colour = 0x4E;
  m.faces[1].flags |= 0x4000;
  editor_->pack.models[1] = m;
  editor_->shading = false;
  editor_->picked_faces = {1};
  editor_->mode = ui::Mode::Faces;
  frame(640, 400);
  const auto c14 = enhanced::ega_colour(14), c4 = enhanced::ega_colour(4);
  bool mean_found = false, hidden_found = false;
  for (const auto& v : editor_->scene.vertices) {
    if (std::fabs(v.color[0] - (c14.color[0] + c4.color[0]) / 2) < 1e-5 &&
        std::fabs(v.color[1] - (c14.color[1] + c4.color[1]) / 2) < 1e-5 && v.color[3] == 1.0f)
      mean_found = true;
    if (std::fabs(v.color[3] - 0.3f) < 1e-6) hidden_found = true;
  }
  EXPECT_TRUE(mean_found);
  EXPECT_TRUE(hidden_found);  // picked and hidden: still see-through
  // Every corner stays inside the view it was drawn for: four views never bleed.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(editor_->screen[i].tris.empty());
  const auto& clip = editor_->scene.clip;
  for (const auto& v : editor_->scene.vertices) {
    EXPECT_GE(v.position[0], clip[0] - 0.01f);
    EXPECT_LE(v.position[0], clip[2] + 0.01f);
  }

  // A vertex behind the perspective eye: no marker, its faces' triangles skipped.
  editor_->mode = ui::Mode::Vertices;
  editor_->picked_faces.clear();
  editor_->viewports[3].distance = 30;
  editor_->viewports[3].target = {0, 0, 0};
  frame(640, 400);
  EXPECT_LT(editor_->screen[3].points[4][2], 0.0f);  // (-20, -20, -20) lies behind the eye
  EXPECT_GE(editor_->screen[3].points[11][2], 1.0f);
  for (const auto& t : editor_->screen[3].tris) EXPECT_GE(t.depth, 1.0);
}

bool is_colour(const enhanced::SceneVertex& v, uint32_t rgb) {
  return std::lround(v.color[0] * 255) == long(rgb >> 16) && std::lround(v.color[1] * 255) == long((rgb >> 8) & 0xFF) &&
         std::lround(v.color[2] * 255) == long(rgb & 0xFF);
}

TEST_F(ObjectEditorScreen, OutlinesOnlyWhenPickedAndTheGridStaysBounded) {
  Editor& e = *editor_;
  e.mode = ui::Mode::Faces;
  frame(640, 400);
  auto count = [&](uint32_t rgb, float depth) {
    return std::count_if(e.scene.vertices.begin(), e.scene.vertices.end(),
                         [&](const auto& v) { return is_colour(v, rgb) && v.depth == depth; });
  };
  EXPECT_EQ(count(0xFFC23C, 1.0f), 0);  // edges off, nothing picked: no outline
  e.picked_faces = {0};
  frame(640, 400);
  EXPECT_GT(count(0xFFC23C, 1.0f), 0);  // the picked face's outline, over everything

  // Zoomed right out, the grid keeps to at most 160 steps across both axes of each view.
  for (auto& port : e.viewports) port.distance = 80000;
  frame(640, 400);
  const auto behind = std::count_if(e.scene.vertices.begin(), e.scene.vertices.end(),
                                    [](const auto& v) { return v.depth == 1e-9f; });
  EXPECT_GT(behind, 0);
  EXPECT_LE(behind, 4 * 6 * (160 + 4));
}

TEST_F(ObjectEditorScreen, HoverFindsTheNearestVertexButNotUnderAHit) {
  Editor& e = *editor_;
  const auto& p = e.screen[0].points[9];  // (20, -20, 20) in the Top view
  ASSERT_GE(p[2], 0.0f);
  e.mouse_x = p[0] + 3;
  e.mouse_y = p[1] - 2;
  e.find_hover();
  EXPECT_EQ(e.hover_view, 0);
  EXPECT_EQ(e.hover_vertex, 9);
  e.mode = ui::Mode::Faces;
  float x = 0, y = 0;
  double depth = 0;
  ASSERT_TRUE(e.views[0].project({0, -20, 0}, x, y, depth));
  e.mouse_x = x;
  e.mouse_y = y;
  e.find_hover();
  EXPECT_EQ(e.hover_vertex, -1);
  EXPECT_EQ(e.hover_face, 4);  // the top (y -20), nearest the eye above
  // Over the view's label (a hit), nothing in the view is hovered.
  e.mouse_x = static_cast<float>(e.view_boxes[0][0] + 8);
  e.mouse_y = static_cast<float>(e.view_boxes[0][1] + 8);
  e.find_hover();
  EXPECT_GE(e.hover_hit, 0);
  EXPECT_EQ(e.hover_view, -1);
  EXPECT_EQ(e.hover_face, -1);
}

TEST_F(ObjectEditorScreen, MovesInGridStepsAfterFivePixels) {
  one_view(1, ui::ViewKind::Front);  // right = +x, up = -y, one pixel a unit
  Editor& e = *editor_;
  e.snap = false;
  e.grid = 16;
  float x = 0, y = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_vertex_4(x, y));
  ASSERT_TRUE(e.drag.armed);
  e.on_motion(x + 4, y);
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-20, -20, -20}));
  e.on_motion(x + 5, y);  // the grabbed vertex lands on the grid: x -15 and the rest on -16
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-16, -16, -16}));
  e.on_release(SDL_BUTTON_LEFT);
  EXPECT_FALSE(e.drag.armed);
  EXPECT_EQ(e.undo.size(), 1u);

  // Esc during a live drag puts everything back.
  e.picked_vertices = {4, 5};
  e.hover_vertex = 5;
  double depth = 0;
  ASSERT_TRUE(e.views[1].project({20, -20, -20}, x, y, depth));
  e.on_press(x, y, SDL_BUTTON_LEFT);
  e.on_motion(x + 40, y + 33);
  EXPECT_NE(e.shown().vertices[5], (game::ModelData::Vertex{20, -20, -20}));
  send(key(SDLK_ESCAPE));
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-16, -16, -16}));
  EXPECT_EQ(e.shown().vertices[5], (game::ModelData::Vertex{20, -20, -20}));
  EXPECT_EQ(e.undo.size(), 1u);
}

// A key that changes the item or opens an edit while a vertex drag is armed: the drag
// ends where it is (Esc puts it back) before the key acts, so later pointer movements,
// Undo and Redo touch the dragged model only. Slot 2 holds an earlier edit; the saved
// pack must hold that edit and slot 1's outcome, and nothing else. Slot 3 holds an
// undone edit, so that Redo has something to bring back.
TEST_F(ObjectEditorScreen, KeysDuringADragActOnTheDraggedModelOnly) {
  using Model = game::ModelData;
  struct Case {
    const char* name;
    SDL_Keycode key;
    uint16_t mod;
    // Slot 1 as saved, from slot 1 as the drag left it before the key.
    std::function<std::optional<Model>(const Model&)> slot1;
  };
  const auto kept = [](const Model& dragged) { return std::optional<Model>(dragged); };
  const auto gone = [](const Model&) { return std::optional<Model>(); };
  const std::vector<Case> cases = {
      {"next item", SDLK_RIGHTBRACKET, 0, kept},
      {"previous item", SDLK_LEFTBRACKET, 0, kept},
      {"undo", SDLK_z, KMOD_LCTRL, gone},  // undoes the drag itself
      {"redo", SDLK_y, KMOD_LCTRL, kept},
      {"nudge up", SDLK_UP, 0,
       [](const Model& dragged) {
         Model m = dragged;
         m.vertices[4][1] -= 1;  // the Front view's up is -y, one grid step
         return std::optional<Model>(m);
       }},
      {"delete", SDLK_DELETE, 0,
       [](const Model& dragged) {
         Model m = dragged;
         game::delete_vertices(m, {4});
         return std::optional<Model>(m);
       }},
      {"esc", SDLK_ESCAPE, 0, gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three different models, so that one body written into another shows.
    ui::GameObjects objects;
    objects.originals[1] = cube();
    Model bigger = cube();
    for (size_t v = 4; v < bigger.vertices.size(); ++v)
      for (auto& x : bigger.vertices[v]) x = static_cast<int16_t>(x * 3);
    objects.originals[2] = bigger;
    Model shifted = cube();
    for (size_t v = 4; v < shifted.vertices.size(); ++v) shifted.vertices[v][2] += 100;
    objects.originals[3] = shifted;
    editor_ = std::make_unique<Editor>(*presenter_, *gamepad_, *game_, dir_ / c.name, "", nullptr);
    std::string failure;
    ASSERT_TRUE(editor_->open(std::move(objects), failure)) << failure;
    Editor& e = *editor_;

    e.run_cmd(Cmd::ChooseItem, 2);
    e.picked_vertices = {5};
    e.nudge({0, 0, 4});
    const Model slot2 = e.shown();
    e.run_cmd(Cmd::ChooseItem, 3);
    e.picked_vertices = {6};
    e.nudge({7, 0, 0});
    e.run_cmd(Cmd::Undo, 0);
    e.run_cmd(Cmd::ChooseItem, 1);
    one_view(1, ui::ViewKind::Front);
    e.snap = false;

    float x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(press_on_vertex_4(x, y));
    ASSERT_TRUE(e.drag.armed);
    e.on_motion(x + 40, y);
    const Model dragged = e.shown();
    ASSERT_NE(dragged, cube());
    send(key(c.key, c.mod));
    e.on_motion(x + 80, y + 30);  // the button is still held
    e.on_release(SDL_BUTTON_LEFT);
    e.run_cmd(Cmd::Undo, 0);
    e.run_cmd(Cmd::Redo, 0);

    EXPECT_TRUE(e.save("Drag")) << e.status;
    game::ModelPack expected;
    expected.models[2] = slot2;
    if (const std::optional<Model> one = c.slot1(dragged)) expected.models[1] = *one;
    EXPECT_EQ(read_text(dir_ / c.name / "Drag.zobj"), expected.serialize());
  }
}

// The window closed in the middle of the first drag: the drag is an edit like any other,
// kept and asked about, never dropped with the window.
TEST_F(ObjectEditorScreen, ClosingInTheMiddleOfTheFirstDragAsksToSaveIt) {
  Editor& e = *editor_;
  one_view(1, ui::ViewKind::Front);
  e.snap = false;
  ASSERT_FALSE(e.unsaved);
  float x = 0, y = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_vertex_4(x, y));
  e.on_motion(x + 40, y);
  const game::ModelData dragged = e.shown();
  ASSERT_NE(dragged, cube());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(send(quit));
  EXPECT_FALSE(e.drag.armed);
  EXPECT_EQ(e.prompt, ui::Prompt::SaveChanges);
  EXPECT_TRUE(e.unsaved);
  EXPECT_EQ(e.shown(), dragged);
  send(key(SDLK_ESCAPE));
}

// Ctrl+S in the middle of a drag: the drag becomes a step of its own before the pack is
// written, so that the file, the undo steps and "(changed)" agree, and the pointer
// moved or Esc pressed after the save no longer touch the saved model.
TEST_F(ObjectEditorScreen, SavingInTheMiddleOfADragSavesTheDragAsAStep) {
  Editor& e = *editor_;
  e.pack_name = "Mine";
  one_view(1, ui::ViewKind::Front);
  e.snap = false;
  float x = 0, y = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_vertex_4(x, y));
  e.on_motion(x + 40, y);
  const game::ModelData dragged = e.shown();
  ASSERT_NE(dragged, cube());

  send(key(SDLK_s, KMOD_LCTRL));
  EXPECT_FALSE(e.drag.armed);
  game::ModelPack expected;
  expected.models[1] = dragged;
  EXPECT_EQ(read_text(dir_ / "objects" / "Mine.zobj"), expected.serialize());

  e.on_motion(x + 80, y + 30);  // the button is still held
  send(key(SDLK_ESCAPE));
  e.on_release(SDL_BUTTON_LEFT);
  EXPECT_EQ(e.shown(), dragged);
  EXPECT_EQ(e.pack, e.saved_pack);
  EXPECT_FALSE(e.unsaved);
  EXPECT_EQ(e.undo.size(), 1u);
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(e.shown(), cube());
  EXPECT_TRUE(e.unsaved);
}

// A held key's repeats add to the step its press made, so that one undo takes the whole
// hold back; a new press, another key or modifier, a mouse edit, a save, a change of the
// picks or an undo starts a step of its own. Repeats that come back to where the hold
// began leave no step and no entry.
TEST_F(ObjectEditorScreen, AHeldKeyMakesOneStep) {
  using Model = game::ModelData;
  struct Case {
    const char* name;
    std::function<void(Editor&)> act;
    size_t steps;
  };
  const auto right = [this](int repeats) {
    send(key(SDLK_RIGHT));
    for (int i = 0; i < repeats; ++i) send(key(SDLK_RIGHT, 0, 1));
  };
  const auto held_right = [this](int repeats) {
    for (int i = 0; i < repeats; ++i) send(key(SDLK_RIGHT, 0, 1));
  };
  const std::vector<Case> cases = {
      {"repeats",
       [&](Editor& e) {
         right(5);
         EXPECT_EQ(e.shown().vertices[4], (Model::Vertex{-14, -20, -20}));  // six grid steps east
       },
       1},
      {"a new press", [&](Editor&) { right(2); right(2); }, 2},
      {"another key", [&](Editor&) { right(2); send(key(SDLK_UP, 0, 1)); send(key(SDLK_UP, 0, 1)); }, 2},
      {"another modifier", [&](Editor&) { right(2); send(key(SDLK_RIGHT, KMOD_LSHIFT, 1)); }, 2},
      {"a key that edits nothing", [&](Editor&) { right(2); send(key(SDLK_g)); held_right(2); }, 2},
      {"a mouse edit",
       [&](Editor& e) {
         right(2);
         float x = 0, y = 0;
         press_on_vertex_4(x, y);
         e.on_motion(x, y + 40);
         e.on_release(SDL_BUTTON_LEFT);
         held_right(2);
       },
       3},
      {"a save", [&](Editor& e) { right(2); e.run_cmd(Cmd::Save, 0); held_right(2); }, 2},
      {"other picks", [&](Editor& e) { right(2); e.picked_vertices = {4}; held_right(2); }, 2},
      {"an undo",
       [&](Editor& e) {
         right(2);
         send(key(SDLK_z, KMOD_LCTRL));
         e.picked_vertices = {4, 5};  // as they were: an undo clears them
         held_right(2);
       },
       1},
      {"back to the start",
       [&](Editor& e) {
         e.mode = ui::Mode::Faces;
         e.picked_faces = {0};
         send(key(SDLK_r));
         send(key(SDLK_r, 0, 1));  // turned round and back
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::GameObjects objects;
    objects.originals[1] = cube();
    editor_ = std::make_unique<Editor>(*presenter_, *gamepad_, *game_, dir_ / c.name, "", nullptr);
    std::string failure;
    ASSERT_TRUE(editor_->open(std::move(objects), failure)) << failure;
    Editor& e = *editor_;
    e.pack_name = "Held";
    one_view(1, ui::ViewKind::Front);
    e.snap = false;
    e.picked_vertices = {4, 5};
    e.hover_view = -1;
    c.act(e);
    EXPECT_EQ(e.undo.size(), c.steps);
    const Model last = e.shown();
    if (c.steps == 0) {
      EXPECT_TRUE(e.pack.models.empty());
    }
    while (!e.undo.empty()) e.undo_edit();
    EXPECT_EQ(e.shown(), cube());
    EXPECT_TRUE(e.pack.models.empty());
    while (!e.redo.empty()) e.redo_edit();
    EXPECT_EQ(e.shown(), last);
  }
}

TEST_F(ObjectEditorScreen, SizingNeverCollapsesAndTurningUsesTheLock) {
  one_view(0, ui::ViewKind::Top);
  Editor& e = *editor_;
  e.tool = ui::Tool::Size;
  e.picked_vertices = {4, 5, 6, 7, 8, 9, 10, 11};
  float cx = 0, cy = 0;
  double depth = 0;
  ASSERT_TRUE(e.views[0].project({0, 0, 0}, cx, cy, depth));
  e.hover_vertex = -1;
  e.on_press(cx, cy, SDL_BUTTON_LEFT);  // on the pivot: the start distance is 4 pixels
  e.on_motion(cx + 8, cy);
  EXPECT_EQ(e.drag.note, "Sized x2.00");
  e.on_motion(cx, cy);  // back on the pivot: one step, never nothing
  EXPECT_EQ(e.shown().vertices[11], (game::ModelData::Vertex{1, 1, 1}));
  e.on_release(SDL_BUTTON_LEFT);

  // The y lock in the Front view lies in the screen's plane: the angle comes from
  // horizontal movement, half a degree a pixel.
  e.undo_edit();
  one_view(1, ui::ViewKind::Front);
  e.picked_vertices = {4, 5, 6, 7, 8, 9, 10, 11};
  ASSERT_TRUE(e.views[1].project({0, 0, 0}, cx, cy, depth));
  e.tool = ui::Tool::Turn;
  e.axis = 'y';
  e.on_press(cx + 30, cy, SDL_BUTTON_LEFT);
  e.on_motion(cx + 30 + 20, cy);
  EXPECT_EQ(e.drag.note, "Turned 10 degrees");
  send(key(SDLK_ESCAPE));
}

TEST_F(ObjectEditorScreen, WindowCloseAndTheQuestions) {
  Editor& e = *editor_;
  // Alt+Q posts one quit, held down or not.
  send(key(SDLK_q, KMOD_LALT));
  send(key(SDLK_q, KMOD_LALT, 1));
  EXPECT_EQ(count_quits(), 1);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  e.unsaved = true;
  EXPECT_FALSE(send(quit));
  EXPECT_EQ(e.prompt, ui::Prompt::SaveChanges);
  EXPECT_TRUE(e.quit_after);
  send(key(SDLK_ESCAPE));
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_FALSE(e.quit_after);
  send(quit);
  EXPECT_TRUE(send(key(SDLK_n)).has_value());

  // Y on the question for a set never named opens the name box, without typing itself.
  count_quits();
  e.prompt = ui::Prompt::SaveChanges;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the key's text right behind it, as SDL queues it
  SDL_Event typed = text("y");
  SDL_PushEvent(&typed);
  SDL_Event y = key(SDLK_y);
  y.key.windowID = 1;  // typed in the window: its text is queued behind it
  send(y);
  EXPECT_EQ(e.prompt, ui::Prompt::SaveAsName);
  SDL_Event pending;
  while (SDL_PollEvent(&pending) != 0)
    if (pending.type == SDL_TEXTINPUT) send(pending);
  EXPECT_EQ(e.prompt_text, "My objects");
}

TEST_F(ObjectEditorScreen, TypedPlacesNamesAndKeys) {
  Editor& e = *editor_;
  e.picked_vertices = {4};
  send(key(SDLK_RETURN));
  ASSERT_EQ(e.prompt, ui::Prompt::VertexPlace);
  e.prompt_text.clear();
  send(text("10,-20 30x"));
  EXPECT_EQ(e.prompt_text, "10 -20 30");
  send(key(SDLK_F11));  // works with a prompt open
  send(key(SDLK_F11));
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{10, -20, 30}));
  send(key(SDLK_RETURN));
  e.prompt_text = "40000 0 0";
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::VertexPlace);
  EXPECT_EQ(e.status, "Three whole numbers: x (east), y (down), z (north).");
  send(key(SDLK_ESCAPE));

  // A name: what it can't hold, or can't hold any more, is said at once, and so is an
  // Enter with nothing usable typed.
  e.prompt = ui::Prompt::SaveAsName;
  e.prompt_text.clear();
  send(text("Caf\xC3\xA9!"));
  EXPECT_EQ(e.prompt_text, "Caf");
  EXPECT_EQ(e.status, "\"\xC3\xA9!\" can't be in a name: letters A-Z, digits, spaces, - and _ only.");
  for (int i = 0; i < 4; ++i) send(text("abcdefghij"));
  EXPECT_EQ(e.status, ui::kNameFull);
  send(text("\xC3\xA9"));
  EXPECT_EQ(e.prompt_text.size(), 40u);
  e.prompt_text = " ";
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::SaveAsName);
  EXPECT_EQ(e.status, ui::kNameEmpty);
  send(key(SDLK_ESCAPE));

  // Colours by digit: Shift+6 is 16, whose low four bits are 0; Ctrl+5 does nothing.
  e.mode = ui::Mode::Faces;
  e.picked_faces = {2};
  send(key(SDLK_6, KMOD_LSHIFT));
  EXPECT_EQ(e.shown().faces[2].colour, 0);
  send(key(SDLK_5, KMOD_LCTRL));
  EXPECT_EQ(e.shown().faces[2].colour, 0);
  send(key(SDLK_c));
  EXPECT_EQ(e.shown().faces[2].colour, 1);
}

// A typed name that other objects are saved under already: the first Enter says so and
// keeps the file, a second replaces it; the opened pack's own name saves at once.
TEST_F(ObjectEditorScreen, ANameSavedAlreadyIsReplacedOnlyOnASecondEnter) {
  Editor& e = *editor_;
  const std::filesystem::path mine = ui::pack_path(dir_ / "objects", "My objects");
  std::filesystem::create_directories(mine.parent_path());
  write_text(mine, "kept");
  e.picked_vertices = {4};
  e.nudge({0, 1, 0});
  e.start_save_as(false);
  ASSERT_EQ(e.prompt_text, "My objects");
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::SaveAsName);
  EXPECT_EQ(e.status, "\"My objects\" is saved already: Enter again replaces it.");
  EXPECT_EQ(read_text(mine), "kept");
  EXPECT_TRUE(e.unsaved);
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_EQ(e.pack_name, "My objects");
  EXPECT_EQ(read_text(mine), e.pack.serialize());

  // The name box opened again asks afresh for another file, not for the pack's own.
  e.nudge({0, 1, 0});
  e.start_save_as(false);
  send(key(SDLK_RETURN));
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_FALSE(e.unsaved);
  EXPECT_EQ(read_text(mine), e.pack.serialize());
}

// Enter held down after the question: its repeats are not the second Enter, so the file
// stays until Enter is pressed again.
TEST_F(ObjectEditorScreen, AHeldEnterDoesNotReplaceSavedObjects) {
  Editor& e = *editor_;
  const std::filesystem::path mine = ui::pack_path(dir_ / "objects", "My objects");
  std::filesystem::create_directories(mine.parent_path());
  write_text(mine, "kept");
  e.picked_vertices = {4};
  e.nudge({0, 1, 0});
  e.start_save_as(false);
  send(key(SDLK_RETURN));
  for (int i = 0; i < 3; ++i) send(key(SDLK_RETURN, 0, 1));
  EXPECT_EQ(e.prompt, ui::Prompt::SaveAsName);
  EXPECT_EQ(e.status, "\"My objects\" is saved already: Enter again replaces it.");
  EXPECT_EQ(read_text(mine), "kept");
  send(key(SDLK_KP_ENTER));
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  EXPECT_EQ(read_text(mine), e.pack.serialize());
}

// A failed save's status is longer than its line: the pack's folders give way, so that
// its start, the file's name and the reason all show; a sentence without a file keeps
// its start and ends with "...".
TEST_F(ObjectEditorScreen, AStatusThatDoesntFitKeepsTheFileAndTheReason) {
  Editor& e = *editor_;
  const std::filesystem::path path = ui::pack_path(dir_ / "objects", "Folder");
  std::filesystem::create_directories(path);
  ASSERT_FALSE(e.save("Folder"));
  ASSERT_EQ(e.status, "Not saved: couldn't write " + path.string() + " (Is a directory)");
  frame(640, 400);
  // Six view buttons on the right leave (640 - 23 x 6 - 18) / 8 = 60 characters.
  ASSERT_GT(e.status.size(), 60u);
  EXPECT_TRUE(text_at(e.canvas, 6, 400 - 13, "Not saved: couldn't write .../Folder.zobj (Is a directory)", 0x62D96B));

  e.say("A sentence without a file that goes on well beyond the sixty characters of its line.");
  frame(640, 400);
  EXPECT_TRUE(text_at(e.canvas, 6, 400 - 13, ui::fit_right(e.status, 60), 0x62D96B));
}

TEST_F(ObjectEditorScreen, ClicksPickAndTheWheelZoomsTheViewUnderIt) {
  Editor& e = *editor_;
  // A press on a picked vertex among three, released without moving, keeps only it;
  // with Shift it takes it out and arms nothing.
  e.picked_vertices = {4, 5, 6};
  e.hover_view = 3;
  e.hover_vertex = 5;
  const auto& r = e.views[3].rect;
  e.on_press(r[0] + 20, r[1] + 20, SDL_BUTTON_LEFT);
  e.on_release(SDL_BUTTON_LEFT);
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{5}));
  SDL_SetModState(KMOD_LSHIFT);
  e.on_press(r[0] + 20, r[1] + 20, SDL_BUTTON_LEFT);
  SDL_SetModState(KMOD_NONE);
  EXPECT_TRUE(e.picked_vertices.empty());
  EXPECT_FALSE(e.drag.armed);
  e.on_release(SDL_BUTTON_LEFT);

  // A click on empty space in Move clears the picks; a box picks what it holds.
  e.picked_vertices = {4};
  e.hover_vertex = -1;
  e.on_press(r[0] + 2, r[1] + 2, SDL_BUTTON_LEFT);
  e.on_motion(r[0] + 4, r[1] + 4);
  e.on_release(SDL_BUTTON_LEFT);
  EXPECT_TRUE(e.picked_vertices.empty());
  e.on_press(r[0] + 1, r[1] + 1, SDL_BUTTON_LEFT);
  e.on_motion(r[2] - 1, r[3] - 1);
  e.on_release(SDL_BUTTON_LEFT);
  EXPECT_EQ(e.picked_vertices.size(), 8u);

  // The wheel over view 1 zooms view 1, not the active view 3; over the list it scrolls.
  const double before = e.viewports[1].distance, active_before = e.viewports[3].distance;
  send(mouse(SDL_MOUSEMOTION, static_cast<int>(e.views[1].rect[0] + 10), static_cast<int>(e.views[1].rect[1] + 10)));
  send(wheel(1));
  EXPECT_NEAR(e.viewports[1].distance, std::max(30.0, before * 0.87), 1e-9);
  EXPECT_EQ(e.viewports[3].distance, active_before);
  e.list_scroll = 100;
  send(mouse(SDL_MOUSEMOTION, 50, 200));
  send(wheel(1));
  EXPECT_EQ(e.list_scroll, 67);

  // A right press during a live drag puts the vertices back.
  one_view(1, ui::ViewKind::Front);
  e.snap = false;
  float x = 0, y = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_vertex_4(x, y));
  e.on_motion(x + 30, y);
  e.on_press(x + 30, y, SDL_BUTTON_RIGHT);
  EXPECT_FALSE(e.drag.armed);
  EXPECT_EQ(e.shown().vertices[4], (game::ModelData::Vertex{-20, -20, -20}));
}

TEST_F(ObjectEditorScreen, TheLoopPlaysItsScriptShowsTheFrameAndQuits) {
  resize(640, 400);
  EditorScript script;
  script.keys.push_back({50, SDLK_q, 0});  // one view: the perspective view alone
  script.mouse.push_back({60, 2, 20, 20, 0});
  const std::string path = shot_path();
  // Well after the key: a shot is taken by the frame that ends past its time, and on a
  // busy machine the first frame may take long.
  script.shots.emplace_back(1200, path);
  script.quit_ms = 1500;
  editor_->script = &script;
  editor_->unsaved = true;  // the script's quit asks nothing
  editor_->started_ns = ticks_ns();
  EXPECT_EQ(editor_->run(), "");
  EXPECT_FALSE(editor_->four_views);
  const Shot shot(path);
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.at(2, 2), 0x161C30u);    // title bar
  EXPECT_EQ(shot.at(2, 20), 0x1D2440u);   // menu bar
  EXPECT_EQ(shot.at(2, 390), 0x161C30u);  // status bar
  EXPECT_EQ(shot.at(170, 60), 0x1A2238u);  // the view's background, beyond the grid
  const uint32_t middle = shot.at((166 + 490) / 2, (53 + 370) / 2);
  EXPECT_NE(middle, 0x1A2238u);  // the cube
  EXPECT_NE(middle, 0xFF00FFu);
}

}  // namespace
}  // namespace zolta::testing
