// The map editor's screen: the top-down picture under a canvas of bars, the cell-type
// list, prompts and the key sheet, and the keys and mouse actions that drive the edits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/presenter.h"
#include "ui/map_edits.h"

namespace zolta {
class Gamepad;
}

namespace zolta::ui {

// One entry of the cell-type list.
struct TypeItem {
  uint8_t type = 0;
  std::vector<uint32_t> thumbnail;  // kThumbnail x kThumbnail, 0xRRGGBB
};

class MapEditorScreen {
 public:
  static constexpr int kThumbnail = 28;
  enum State { kEditing = 0, kTyping = 1, kAskSave = 2, kAskStartAgain = 3 };

  // `counts`: how many of the original map's cells have each type; `passed_name`: the
  // name the editor was opened with, returned when nothing else names the map.
  MapEditorScreen(Presenter& presenter, Gamepad& gamepad, MapEdits& edits, std::vector<TypeItem> types,
                  std::array<int, 256> counts, std::string passed_name, float density);

  // Sizes the canvas and the areas to the output, and finds what the pointer is over.
  void layout(Canvas& canvas);
  // One event; the name to return when the editor leaves.
  std::optional<std::string> handle(const SDL_Event& event);
  // Draws the canvas over the picture and presents both.
  void draw(Canvas& canvas);
  // How long the message shown now stays (0: none shown).
  uint64_t message_left_ns() const;

  // The cell under a point of the window in output pixels; false outside the map.
  bool cell_at(double px, double py, int& row, int& column) const;
  // The list item under a point of the window in output pixels, or -1.
  int item_at(double px, double py) const;
  void zoom_about(double factor, double px, double py);
  Presenter::PictureMarks marks() const;

  // Layout (output pixels unless named units).
  int scale = 1;
  int cw = 0, ch = 0;  // canvas units
  int ox = 0, oy = 0;
  double left = 0, right = 0, top = 0, bottom = 0, mx = 0, my = 0;

  // View and interaction.
  double cx = 24, cy = 24;
  double zoom = 0;
  int state = kEditing;
  std::string typed;
  // The name of another map saved already that a first Enter in the name box gave: a
  // second Enter replaces it.
  std::string replace_asked;
  bool leave_after_save = false;
  bool quit_requested = false;
  bool key_sheet = false;
  std::string key_sheet_altgr;  // the sheet's line on the shortcut characters AltGr types here
  bool grid = true;
  bool heights = false;
  bool right_pending = false;
  bool right_dragging = false;
  bool middle_dragging = false;
  double press_x = 0, press_y = 0;
  double pointer_x = -1, pointer_y = -1;
  int scroll = 0;
  int pointer_row = -1, pointer_column = -1;  // -1 when not over a cell
  int pointer_item = -1;

 private:
  std::optional<std::string> handle_key(const SDL_KeyboardEvent& key);
  // `repeat`: the key is held and this is its repeat, which adds to the step its last
  // edit of the same big tile made.
  std::optional<std::string> editing_key(SDL_Keycode code, uint16_t mod, bool repeat);
  std::optional<std::string> handle_button(const SDL_MouseButtonEvent& button);
  std::optional<std::string> quit_event();
  std::optional<std::string> leave();
  void start_typing(const std::string& text);
  void type_text(const char* text);
  void scroll_to_brush();
  void next_type(int step);
  double x0() const { return mx - cx * zoom; }
  double y0() const { return my - (80 - cy) * zoom; }
  int pointed_tile() const;
  void draw_list(Canvas& canvas) const;
  void draw_heights(Canvas& canvas) const;
  std::string status_line() const;
  // A line of a box: sentences keep their start when cut, typed text its end.
  struct PanelLine {
    std::string text;
    uint32_t colour;
    bool typed = false;
  };
  void panel(Canvas& canvas, const std::vector<PanelLine>& lines) const;

  Presenter& presenter_;
  Gamepad& gamepad_;
  MapEdits& edits_;
  std::vector<TypeItem> types_;
  std::array<int, 256> counts_;
  std::string passed_name_;
  float density_ = 1;
};

// Lines on a plain screen with the title; with `wait`, until a key, a button or a quit
// (which is posted again).
void notice(Presenter& presenter, Gamepad& gamepad, const std::vector<std::string>& lines, bool wait);

}  // namespace zolta::ui
