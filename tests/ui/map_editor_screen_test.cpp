// The map editor's screen in an 800 x 600 window of its own, fed with events: the save
// and start-again boxes and the quit, typing a name, the zoom thresholds of the grid and
// the heights, the list's wheel, picking with the right button, Home, the key sheet, Tab.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gamepad.h"
#include "support/files.h"
#include "support/window_support.h"
#include "ui/map_editor_screen.h"
#include "ui/window_size.h"
#include "support/layout_check.h"
#include "tests/ui/map_editor_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPanel = 0x161C30;
constexpr int kTypes = 120;  // 30 rows of the list

// Big tile t shows design t mod 12; cell c of design d has type (c + d) mod 120 and
// height c mod 4.
game::CityMap test_map() {
  game::CityMap map;
  for (int t = 0; t < 25; ++t) map.layout[t] = static_cast<uint8_t>(t % 12);
  map.ground.fill(7);
  for (int d = 0; d < 12; ++d) {
    for (int c = 0; c < 256; ++c) {
      map.designs[d][c] = {static_cast<uint8_t>((c + d) % kTypes), static_cast<uint8_t>(c % 4)};
    }
  }
  return map;
}

class MapEditorScreenTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open();
    resize(800, 600);
    gamepad_ = std::make_unique<Gamepad>();
    begin("Passed");
  }
  void TearDown() override {
    screen_.reset();
    edits_.reset();
    gamepad_.reset();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    WindowTest::TearDown();
  }

  // A fresh editor opened with the name, after its first layout.
  void begin(const std::string& name) {
    screen_.reset();
    edits_ = std::make_unique<ui::MapEdits>(
        test_map(), world_, maps_.path(),
        ui::MapEdits::Sink{[this](const std::vector<uint32_t>& p, int w, int h) { presenter_->set_picture(p, w, h); },
                           [this](const std::vector<uint32_t>& p, int x, int y, int w, int h) {
                             presenter_->update_picture(p, x, y, w, h);
                           }});
    if (!name.empty()) edits_->open(name);
    edits_->repaint();
    edits_->brush_type = 5;
    std::vector<ui::TypeItem> types;
    for (int t = 0; t < kTypes; ++t) types.push_back({static_cast<uint8_t>(t), std::vector<uint32_t>(28 * 28, 0x123456)});
    screen_ = std::make_unique<ui::MapEditorScreen>(*presenter_, *gamepad_, *edits_, std::move(types),
                                                    std::array<int, 256>{}, name, 1.0f);
    frame();
  }

  void frame() {
    screen_->layout(canvas_);
    screen_->draw(canvas_);
  }

  std::optional<std::string> send(const SDL_Event& e) {
    std::optional<std::string> r = screen_->handle(e);
    frame();
    return r;
  }
  std::optional<std::string> key(SDL_Keycode code, uint16_t mod = 0, uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return send(e);
  }
  void text(const std::string& typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", typed.c_str());
    send(e);
  }
  void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    send(e);
  }
  void button(bool down, uint8_t which, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    send(e);
  }
  void wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.preciseY = static_cast<float>(y);
    send(e);
  }
  std::optional<std::string> quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return send(e);
  }
  // How many quit events wait in the queue; they are taken off it.
  static int quits_waiting() {
    SDL_PumpEvents();
    const int n = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT);
    SDL_FlushEvent(SDL_QUIT);
    return n;
  }
  // The window point in the middle of cell (row, column) of the current view.
  int cell_x(int column) const { return static_cast<int>(screen_->mx - screen_->cx * screen_->zoom + screen_->zoom * (column + 0.5)); }
  int cell_y(int row) const {
    return static_cast<int>(screen_->my - (80 - screen_->cy) * screen_->zoom + screen_->zoom * (79 - row + 0.5));
  }
  // Canvas pixels of the colour over the map area.
  int over_map(uint32_t colour) const {
    int n = 0;
    for (int y = 15; y < canvas_.height - 28; ++y) {
      for (int x = 0; x < canvas_.width - 140; ++x) n += canvas_.pixels[static_cast<size_t>(y) * canvas_.width + x] == colour;
    }
    return n;
  }

  enhanced::World world_ = plain_world();
  TempDir maps_{"zolta-maps"};
  std::unique_ptr<Gamepad> gamepad_;
  std::unique_ptr<ui::MapEdits> edits_;
  std::unique_ptr<ui::MapEditorScreen> screen_;
  Canvas canvas_;
};

TEST_F(MapEditorScreenTest, QuitWithAndWithoutChanges) {
  EXPECT_EQ(screen_->scale, 1);
  EXPECT_EQ(screen_->zoom, 10);  // (572 - 14) / 52
  button(true, SDL_BUTTON_LEFT, cell_x(30), cell_y(30));
  button(false, SDL_BUTTON_LEFT, cell_x(30), cell_y(30));
  ASSERT_TRUE(edits_->dirty);

  // Closing the window asks; Esc cancels the quit, N leaves and the program quits.
  EXPECT_FALSE(quit());
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kAskSave);
  EXPECT_TRUE(screen_->quit_requested);
  EXPECT_FALSE(key(SDLK_ESCAPE));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_FALSE(screen_->quit_requested);
  EXPECT_EQ(quits_waiting(), 0);
  EXPECT_FALSE(quit());
  EXPECT_EQ(key(SDLK_n), "Passed");
  EXPECT_EQ(quits_waiting(), 1);

  // Without changes, a quit leaves at once and is posted again; Alt+Q posts one.
  begin("");
  EXPECT_EQ(quit(), "");
  EXPECT_EQ(quits_waiting(), 1);
  begin("");
  EXPECT_FALSE(key(SDLK_q, KMOD_LALT | KMOD_LCTRL));
  EXPECT_EQ(quits_waiting(), 0);
  EXPECT_FALSE(key(SDLK_q, KMOD_LALT));
  EXPECT_EQ(quits_waiting(), 1);
}

TEST_F(MapEditorScreenTest, SavingAndTypingAName) {
  edits_->paint_start(1, 1);
  edits_->paint_end();
  // Y without a current name asks for one, starting "My map"; Esc there cancels both.
  EXPECT_FALSE(quit());
  EXPECT_FALSE(key(SDLK_y));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
  EXPECT_EQ(screen_->typed, "My map");
  EXPECT_TRUE(screen_->leave_after_save);
  EXPECT_FALSE(key(SDLK_ESCAPE));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_FALSE(screen_->leave_after_save);
  EXPECT_FALSE(screen_->quit_requested);

  // Ctrl+S: a name of punctuation does nothing on Enter; the 41st character is ignored.
  key(SDLK_s, KMOD_LCTRL);
  ASSERT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
  for (int i = 0; i < 6; ++i) key(SDLK_BACKSPACE);
  text("!?./");
  EXPECT_EQ(screen_->typed, "");
  text(" ..");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
  text(std::string(20, 'a'));
  text(std::string(25, 'b'));
  EXPECT_EQ(screen_->typed, " " + std::string(20, 'a') + std::string(19, 'b'));
  EXPECT_FALSE(key(SDLK_KP_ENTER));
  const std::string name = std::string(20, 'a') + std::string(19, 'b');
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_EQ(edits_->current_name, name);
  EXPECT_TRUE(fs::exists(maps_ / (name + ".zmap")));
  EXPECT_FALSE(edits_->dirty);

  // With a name: Ctrl+S saves at once, Esc with changes asks, Y saves and leaves.
  edits_->paint_start(2, 2);
  edits_->paint_end();
  EXPECT_FALSE(key(SDLK_s, KMOD_LCTRL));
  EXPECT_FALSE(edits_->dirty);
  edits_->paint_start(3, 3);
  edits_->paint_end();
  EXPECT_FALSE(key(SDLK_ESCAPE));
  EXPECT_EQ(key(SDLK_y), name);

  // A passed name holding "/" names no file: Ctrl+S asks for a name.
  begin("sub/Harbour");
  EXPECT_TRUE(edits_->current_name.empty());
  key(SDLK_s, KMOD_LCTRL);
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
  EXPECT_EQ(screen_->typed, "My map");
  EXPECT_FALSE(key(SDLK_ESCAPE));
  EXPECT_EQ(key(SDLK_ESCAPE), "sub/Harbour");
}

// A typed name that another map is saved under already: the first Enter says so and
// keeps the file, a second replaces it; a name typed anew asks again, and the map's own
// name saves at once.
TEST_F(MapEditorScreenTest, ANameSavedAlreadyIsReplacedOnlyOnASecondEnter) {
  const fs::path mine = maps_ / "My map.zmap";
  const fs::path other = maps_ / "Harbour.zmap";
  testing::write_text(mine, "kept");
  testing::write_text(other, "kept too");
  const std::string asked = "\"My map\" is saved already: Enter again replaces it.";
  edits_->paint_start(1, 1);
  edits_->paint_end();
  key(SDLK_s, KMOD_LCTRL);
  ASSERT_EQ(screen_->typed, "My map");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
  EXPECT_EQ(edits_->message, asked);
  EXPECT_EQ(testing::read_text(mine), "kept");
  EXPECT_TRUE(edits_->dirty);

  // Another name saved already asks for itself; back to the first, it asks again.
  for (int i = 0; i < 6; ++i) key(SDLK_BACKSPACE);
  text("Harbour");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(edits_->message, "\"Harbour\" is saved already: Enter again replaces it.");
  for (int i = 0; i < 7; ++i) key(SDLK_BACKSPACE);
  text("My map");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(edits_->message, asked);
  EXPECT_EQ(testing::read_text(mine), "kept");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_EQ(edits_->current_name, "My map");
  EXPECT_EQ(testing::read_text(mine), edits_->working.serialize());
  EXPECT_EQ(testing::read_text(other), "kept too");

  // Save as under the map's own name: at once.
  edits_->paint_start(2, 2);
  edits_->paint_end();
  key(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
  ASSERT_EQ(screen_->typed, "My map");
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_FALSE(edits_->dirty);
  EXPECT_EQ(testing::read_text(mine), edits_->working.serialize());
}

// Enter held down after the question: its repeats are not the second Enter, so the file
// stays until Enter is pressed again.
TEST_F(MapEditorScreenTest, AHeldEnterDoesNotReplaceASavedMap) {
  const fs::path mine = maps_ / "My map.zmap";
  testing::write_text(mine, "kept");
  edits_->paint_start(1, 1);
  edits_->paint_end();
  key(SDLK_s, KMOD_LCTRL);
  ASSERT_EQ(screen_->typed, "My map");
  for (const SDL_Keycode enter : {SDLK_RETURN, SDLK_KP_ENTER}) {
    EXPECT_FALSE(key(enter));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(key(enter, 0, 1));
    EXPECT_EQ(screen_->state, ui::MapEditorScreen::kTyping);
    EXPECT_EQ(edits_->message, "\"My map\" is saved already: Enter again replaces it.");
    EXPECT_EQ(testing::read_text(mine), "kept");
    key(SDLK_ESCAPE);
    key(SDLK_s, KMOD_LCTRL);
  }
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_FALSE(key(SDLK_RETURN));
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_EQ(testing::read_text(mine), edits_->working.serialize());
}

// ] held over a big tile steps its design once a repeat, all in one undo step.
TEST_F(MapEditorScreenTest, AHeldKeyChangesTheDesignInOneStep) {
  motion(cell_x(20), cell_y(20));
  const int tile = game::CityMap::tile_of(20, 20);
  const uint8_t design = edits_->working.layout[tile];
  key(SDLK_RIGHTBRACKET);
  for (int i = 0; i < 3; ++i) key(SDLK_RIGHTBRACKET, 0, 1);
  EXPECT_EQ(edits_->working.layout[tile], (design + 4) % 12);
  EXPECT_EQ(edits_->undo_stack.size(), 1u);
  key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(edits_->working.layout[tile], design);
}

TEST_F(MapEditorScreenTest, StartAgainBox) {
  edits_->paint_start(4, 4);
  edits_->paint_end();
  key(SDLK_n, KMOD_LCTRL);
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kAskStartAgain);
  key(SDLK_ESCAPE);
  EXPECT_NE(edits_->working, test_map());
  key(SDLK_n, KMOD_LCTRL);
  key(SDLK_y);
  EXPECT_EQ(screen_->state, ui::MapEditorScreen::kEditing);
  EXPECT_EQ(edits_->working, test_map());
  EXPECT_FALSE(edits_->dirty);  // the map as it was opened
}

// A paint drag out over the panel and back in elsewhere paints no line between.
TEST_F(MapEditorScreenTest, APaintDragOffTheMapAndBack) {
  button(true, SDL_BUTTON_LEFT, cell_x(30), cell_y(30));
  motion(cell_x(32), cell_y(30));
  motion(800 - 70, cell_y(35));  // over the panel
  motion(cell_x(45), cell_y(40));
  motion(cell_x(46), cell_y(40));
  button(false, SDL_BUTTON_LEFT, cell_x(46), cell_y(40));
  for (const int c : {30, 31, 32}) EXPECT_EQ(edits_->working.cell(30, c).type, 5) << c;
  for (const int c : {45, 46}) EXPECT_EQ(edits_->working.cell(40, c).type, 5) << c;
  EXPECT_NE(edits_->working.cell(34, 37).type, 5);  // on the straight line from (30, 32) to (40, 45)
  ASSERT_EQ(edits_->undo_stack.size(), 1u);
  EXPECT_EQ(edits_->undo_stack[0].size(), 5u);
}

TEST_F(MapEditorScreenTest, GridAndHeightsByZoom) {
  const struct {
    double zoom;
    bool grid;
    bool heights;
  } cases[] = {{5.9, false, false}, {6, true, false}, {17.9, true, false}, {18, true, true}};
  key(SDLK_e);
  ASSERT_TRUE(screen_->heights);
  for (const auto& c : cases) {
    screen_->zoom = c.zoom;
    frame();
    EXPECT_EQ(screen_->marks().grid > 0, c.grid) << c.zoom;
    EXPECT_EQ(over_map(kPanel) > 0, c.heights) << c.zoom;
  }
  key(SDLK_g);
  EXPECT_EQ(screen_->marks().grid, 0);
  key(SDLK_e);
  frame();
  EXPECT_EQ(over_map(kPanel), 0);
}

TEST_F(MapEditorScreenTest, WheelOverTheList) {
  const int list_x = 800 - 140 + 20;
  motion(list_x, 100);
  wheel(-1);
  EXPECT_EQ(screen_->scroll, 64);
  for (int i = 0; i < 10; ++i) wheel(-1);
  EXPECT_EQ(screen_->scroll, 32 * 30 - (600 - 84));  // the last row at the bottom of the band
  wheel(2);
  EXPECT_EQ(screen_->scroll, 32 * 30 - (600 - 84) - 128);
  const double zoom = screen_->zoom;
  motion(cell_x(40), cell_y(40));
  wheel(1);
  EXPECT_NEAR(screen_->zoom, zoom * 1.15, 1e-9);
  EXPECT_EQ(screen_->scroll, 32 * 30 - (600 - 84) - 128);
  // A left press on an item takes its type as the brush.
  motion(list_x, 100);
  const int item = screen_->item_at(list_x, 100);
  ASSERT_GE(item, 0);
  button(true, SDL_BUTTON_LEFT, list_x, 100);
  EXPECT_EQ(edits_->brush_type, item);
  EXPECT_FALSE(edits_->painting);
}

TEST_F(MapEditorScreenTest, RightButtonPicksOrMoves) {
  const game::CityMap::Cell cell = edits_->working.cell(30, 33);
  const int x = cell_x(33);
  const int y = cell_y(30);
  const double cx = screen_->cx;
  button(true, SDL_BUTTON_RIGHT, x, y);
  motion(x + 3, y + 3);  // 6 pixels: still a pick
  button(false, SDL_BUTTON_RIGHT, x + 3, y + 3);
  EXPECT_EQ(edits_->brush_type, cell.type);
  EXPECT_EQ(edits_->brush_height, cell.elevation);
  EXPECT_EQ(screen_->cx, cx);

  edits_->brush_type = 5;
  button(true, SDL_BUTTON_RIGHT, x, y);
  motion(x + 4, y + 3);  // 7 pixels: a move of the view
  button(false, SDL_BUTTON_RIGHT, x + 4, y + 3);
  EXPECT_EQ(edits_->brush_type, 5);
  EXPECT_NEAR(screen_->cx, cx - 4 / screen_->zoom, 1e-9);
}

TEST_F(MapEditorScreenTest, HomeShowsTheWholeMap) {
  key(SDLK_HOME);
  frame();
  const ui::MapEditorScreen& s = *screen_;
  EXPECT_GE(s.zoom, 3);
  EXPECT_EQ(s.cx, 40);
  EXPECT_EQ(s.cy, 40);
  const double x0 = s.mx - 40 * s.zoom;
  const double y0 = s.my - 40 * s.zoom;
  EXPECT_GE(x0, s.left);
  EXPECT_LE(x0 + 80 * s.zoom, s.right);
  EXPECT_GE(y0, s.top);
  EXPECT_LE(y0 + 80 * s.zoom, s.bottom);
}

TEST_F(MapEditorScreenTest, KeySheetAndTab) {
  key(SDLK_F1);
  EXPECT_TRUE(screen_->key_sheet);
  button(true, SDL_BUTTON_LEFT, cell_x(20), cell_y(20));
  EXPECT_FALSE(screen_->key_sheet);
  EXPECT_FALSE(edits_->painting);
  key(SDLK_F1);
  key(SDLK_g);
  EXPECT_FALSE(screen_->key_sheet);
  EXPECT_TRUE(screen_->grid);

  const struct {
    uint8_t brush;
    uint16_t mod;
    uint8_t result;
  } tabs[] = {{5, 0, 6}, {119, 0, 0}, {0, KMOD_LSHIFT, 119}, {200, 0, 1}};
  for (const auto& t : tabs) {
    edits_->brush_type = t.brush;
    key(SDLK_TAB, t.mod);
    EXPECT_EQ(edits_->brush_type, t.result) << int(t.brush);
  }
  // The brush's item scrolled into the band.
  EXPECT_EQ(screen_->scroll, 0);
  edits_->brush_type = 118;
  key(SDLK_TAB);
  EXPECT_EQ(screen_->scroll, 32 * 30 - (600 - 84));
}

// From the smallest window on, the editor and each of its boxes show whole and clear of
// each other, with the way back in sight.
TEST_F(MapEditorScreenTest, EveryBoxFitsFromTheSmallestWindowOn) {
  const std::pair<int, int> sizes[] = {
      {ui::kMinimumWindowWidth, ui::kMinimumWindowHeight}, {1279, 799}, {1280, 800}, {1280, 960}, {1920, 1080}};
  std::vector<Canvas::TextRun> runs;
  canvas_.text_runs = &runs;
  for (const auto& [w, h] : sizes) {
    resize(w, h);
    begin("Harbour of the northern shore and the bay");
    for (const int state : {-1, int{ui::MapEditorScreen::kEditing}, int{ui::MapEditorScreen::kTyping},
                            int{ui::MapEditorScreen::kAskSave}, int{ui::MapEditorScreen::kAskStartAgain}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " state " + std::to_string(state));
      screen_->key_sheet = state == -1;
      screen_->state = std::max(state, 0);
      screen_->typed = std::string(100, 't');
      edits_->message.clear();
      runs.clear();
      frame();
      ASSERT_EQ(layout_faults(canvas_, runs), "");
      EXPECT_TRUE(drawn(runs, "Esc: back") || drawn(runs, "Esc: keep editing") || drawn(runs, "Esc: cancel"));
      if (state == -1) { EXPECT_TRUE(drawn(runs, "outlines them.")); }
    }
  }
  canvas_.text_runs = nullptr;
}

}  // namespace
}  // namespace zolta::testing
