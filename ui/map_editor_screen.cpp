// The map editor's layout, view and input.
#include "ui/map_editor_screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gamepad.h"
#include "platform/key_chords.h"
#include "platform/key_labels.h"
#include "platform/pad_keys.h"
#include "platform/quit_signal.h"
#include "ui/clean_name.h"
#include "ui/map_files.h"
#include "ui/prompt_pad.h"

namespace zolta::ui {

namespace {

// Turns window events into view changes and map edits. The layout step must run before pointer
// lookups and zooming, since it sets the areas, in output pixels, and gives the zoom its first
// value. Events pass through one handler, where pad buttons become key presses, and the current
// state decides whether a key types a name, answers a question or works as a shortcut. Edits go to
// the shared MapEdits object, while the view, the brush list's scroll and the prompts are kept
// here. A handler returns a name when the editor is to close and nullopt while it stays open.
constexpr int kPanelWidth = 140;
// Counts bytes of `typed`; type_text drops what would go past it.
constexpr int kMaxTyped = 40;

// The shortcuts that are characters layouts put on different keys: matched on what the
// key typed.
constexpr std::string_view kTypedShortcuts = "[]+=-";

// The pad's buttons as keys while editing: the view and the list, and Back as Esc, the
// way out.
constexpr PadKey kEditingPad[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_RIGHT},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
    {SDL_CONTROLLER_BUTTON_A, SDLK_PLUS},          {SDL_CONTROLLER_BUTTON_B, SDLK_MINUS},
    {SDL_CONTROLLER_BUTTON_X, SDLK_TAB},           {SDL_CONTROLLER_BUTTON_Y, SDLK_F1},
    {SDL_CONTROLLER_BUTTON_START, SDLK_HOME},      {SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
};

}  // namespace

// Holds the presenter, gamepad and edits by reference, so they must outlive the screen. `density`
// turns mouse event coordinates into output pixels and is held to at least 0.5.
MapEditorScreen::MapEditorScreen(Presenter& presenter, Gamepad& gamepad, MapEdits& edits, std::vector<TypeItem> types,
                                 std::array<int, 256> counts, std::string passed_name, float density)
    : presenter_(presenter),
      gamepad_(gamepad),
      edits_(edits),
      types_(std::move(types)),
      counts_(counts),
      passed_name_(std::move(passed_name)),
      density_(std::max(density, 0.5f)) {}

// Picks a whole-number scale so that a canvas unit covers a square of whole output pixels, then
// derives the areas from it. A 2560x1440 output gives min(1440/400, 2560/640) = 3, so the canvas
// is 853x480 units and the one pixel left over goes into the margins.
void MapEditorScreen::layout(Canvas& canvas) {
  int w = 0;
  int h = 0;
  presenter_.output_size(w, h);
  scale = std::min(h / 400, w / 640);
  if (scale < 2) scale = 1;
  cw = std::max(1, w / scale);
  ch = std::max(1, h / scale);
  canvas.reset(cw, ch, scale, 0xFF00FF);
  ox = (w - cw * scale) / 2;
  oy = (h - ch * scale) / 2;
  left = ox;
  right = ox + scale * (cw - kPanelWidth);
  top = oy + 14 * scale;
  bottom = oy + scale * (ch - 28);
  mx = (left + right) / 2;
  my = (top + bottom) / 2;
  // Runs while zoom is still 0, so later layouts keep the user's zoom. With the 1314 pixel high
  // picture area of a 2560x1440 output this gives 25 pixels a cell, about 52 cells from top to
  // bottom.
  if (zoom == 0) zoom = std::max(4, static_cast<int>(bottom - top) / 52);
  const int rows = (static_cast<int>(types_.size()) + 3) / 4;
  // Rows of four items are 32 units high, and the list shows ch - 84 units of them. Clamping here
  // also catches a resize and the unclamped Page Up and Page Down steps.
  scroll = std::clamp(scroll, 0, std::max(0, 32 * rows - (ch - 84)));
  // The pointer may rest while the view moves under it, so what it is over is found again here.
  // cell_at leaves its outputs alone when it fails, hence the explicit -1.
  if (!cell_at(pointer_x, pointer_y, pointer_row, pointer_column)) pointer_row = pointer_column = -1;
  pointer_item = item_at(pointer_x, pointer_y);
}

// Rows count upwards from the bottom of the map, so the vertical distance from the picture's top
// edge is taken from 80. `row` and `column` are written only on success.
bool MapEditorScreen::cell_at(double px, double py, int& row, int& column) const {
  if (px < left || px >= right || py < top || py >= bottom || zoom <= 0) return false;
  const int c = static_cast<int>(std::floor((px - x0()) / zoom));
  const int r = static_cast<int>(std::floor(80 - (py - y0()) / zoom));
  if (r < 0 || r > 79 || c < 0 || c > 79) return false;
  row = r;
  column = c;
  return true;
}

// Works in canvas units: the list starts 6 units into the panel and 56 from the top, in 32 unit
// squares, four across. At 40 units into the panel, 90 down and no scroll, the row is 34 / 32 = 1
// and the column 34 / 32 = 1, which is item 5.
int MapEditorScreen::item_at(double px, double py) const {
  if (px < 0 || py < 0) return -1;
  const int ux = static_cast<int>(std::floor((px - ox) / scale));
  const int uy = static_cast<int>(std::floor((py - oy) / scale));
  const int dx = ux - (cw - kPanelWidth);
  if (dx < 6 || dx > 133 || uy < 56 || uy >= ch - 28) return -1;
  const int k = ((uy + scroll - 56) / 32) * 4 + (dx - 6) / 32;
  // The last row may be partly empty, so a square past the end of the list gives -1.
  return k < static_cast<int>(types_.size()) ? k : -1;
}

// Numbers the big tiles five to a row, each 16 cells a side: row 35, column 70 is tile 2 * 5 + 4 =
// 14. Uses the cell found by the last layout, or gives -1 off the map.
int MapEditorScreen::pointed_tile() const {
  if (pointer_row < 0) return -1;
  return (pointer_row / 16) * 5 + pointer_column / 16;
}

// Keeps the map point under (px, py) in place: u and v are its map coordinates at the old zoom,
// and the centre is then solved so that they land on the same pixel at the new one. The factor is
// applied before the clamp, so at a limit the view doesn't drift. Divides by zoom, which is 0
// until layout has run.
void MapEditorScreen::zoom_about(double factor, double px, double py) {
  const double zoomed = std::clamp(zoom * factor, 3.0, 160.0);
  const double u = (px - x0()) / zoom;
  const double v = 80 - (py - y0()) / zoom;
  cx = u - (px - mx) / zoomed;
  cy = v + (py - my) / zoomed;
  zoom = zoomed;
}

// Scrolls only as far as needed to show the brush's whole row. With ch = 480 the list shows 396
// units: item 50 is in row 12, from 384 to 416, so from the top the list scrolls by 20. A type
// that isn't in the list leaves the scroll as it is.
void MapEditorScreen::scroll_to_brush() {
  for (size_t k = 0; k < types_.size(); ++k) {
    if (types_[k].type != edits_.brush_type) continue;
    const int item_top = 32 * static_cast<int>(k / 4);
    if (item_top < scroll) {
      scroll = item_top;
    } else if (item_top + 32 > scroll + (ch - 84)) {
      scroll = item_top + 32 - (ch - 84);
    }
    return;
  }
}

void MapEditorScreen::next_type(int step) {
  if (types_.empty()) return;
  const int n = static_cast<int>(types_.size());
  int k = 0;  // a brush type not in the list counts as the first item
  for (int i = 0; i < n; ++i) {
    if (types_[i].type == edits_.brush_type) k = i;
  }
  // Adding n keeps the sum from going negative for a step of -1: from item 0 of 10, (0 - 1 + 10) %
  // 10 is item 9.
  edits_.brush_type = types_[(k + step + n) % n].type;
  scroll_to_brush();
}

// Shared way out for Esc, the save box and a quit. A quit that was held back for the save question
// is posted again here, so that whoever runs after the editor sees it too.
std::optional<std::string> MapEditorScreen::leave() {
  SDL_StopTextInput();
  presenter_.overlay_shown = false;
  if (quit_requested) post_quit_event();
  return edits_.current_name.empty() ? passed_name_ : edits_.current_name;
}

// Leaves at once when nothing is unsaved. Otherwise the quit is remembered in quit_requested while
// the save box is up, and Esc there cancels both.
std::optional<std::string> MapEditorScreen::quit_event() {
  if (state == kTyping) leave_after_save = false;  // the typed name is dropped for the save box
  if (edits_.dirty && quit_signalled()) {
    // A logout asks once and ends the program soon after: nothing waits on a question.
    edits_.keep_unsaved();
  } else if (edits_.dirty) {
    state = kAskSave;
    quit_requested = true;
    return std::nullopt;
  }
  quit_requested = true;
  return leave();
}

// Clears replace_asked so that a confirmation given in an earlier name box can't count in this
// one.
void MapEditorScreen::start_typing(const std::string& text) {
  state = kTyping;
  typed = text;
  replace_asked.clear();
  SDL_StartTextInput();
}

// What a name can't hold, or can't hold any more, is said at once rather than lost.
void MapEditorScreen::type_text(const char* text) {
  bool full = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!kept_in_name(*p)) continue;
    if (typed.size() < kMaxTyped) typed += *p;
    else full = true;
  }
  // A refused character is reported before a full name, as only one message is shown at a time.
  if (const std::string refused = refused_in_name(text); !refused.empty()) {
    edits_.say(name_refusal(refused));
  } else if (full) {
    edits_.say(kNameFull);
  }
}

std::optional<std::string> MapEditorScreen::handle(const SDL_Event& event) {
  // Alt+Q, F11 and Alt+Enter in every state, also while a name is typed.
  if (take_program_key(event, presenter_) != ProgramKey::none) return std::nullopt;
  // The gamepad takes the event before pad_key_press asks it about the same event.
  std::vector<uint8_t> ignored;
  gamepad_.handle_event(event, ignored);
  // The pad's buttons mean different keys in the name box, in the yes or no questions and while
  // editing, so the mode is worked out anew for each event.
  const PadMode mode = state == kTyping                             ? PadMode::typing
                       : state == kAskSave || state == kAskStartAgain ? PadMode::asking
                                                                    : PadMode::editing;
  const std::span<const PadKey> pad = prompt_pad(mode, kEditingPad);
  if (const std::optional<SDL_KeyboardEvent> key = pad_key_press(gamepad_, event, pad)) return handle_key(*key);
  if (event.type == SDL_CONTROLLERBUTTONDOWN && key_sheet) key_sheet = false;  // any button closes it, as any key
  switch (event.type) {
    case SDL_QUIT: return quit_event();
    case SDL_KEYDOWN: return handle_key(event.key);
    case SDL_TEXTINPUT:
      if (state == kTyping) type_text(event.text.text);
      return std::nullopt;
    case SDL_MOUSEWHEEL: {
      float y = event.wheel.preciseY;
      // A flipped wheel reports the opposite sign; undoing that keeps one direction for zoom and
      // scroll.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (item_at(pointer_x, pointer_y) >= 0 || (pointer_x >= right && pointer_x >= 0)) {
        // One notch moves 64 units, two rows of the list. The wheel acts on the list anywhere
        // right of the picture, not only over an item.
        scroll -= static_cast<int>(std::trunc(64 * y));
        const int rows = (static_cast<int>(types_.size()) + 3) / 4;
        scroll = std::clamp(scroll, 0, std::max(0, 32 * rows - (ch - 84)));
      } else if (pointer_x >= left && pointer_x < right && pointer_y >= top && pointer_y < bottom) {
        zoom_about(std::pow(1.15, y), pointer_x, pointer_y);
      }
      return std::nullopt;
    }
    case SDL_MOUSEMOTION: {
      const double px = event.motion.x * density_;
      const double py = event.motion.y * density_;
      // A negative pointer position means none is known yet, so the first motion moves nothing.
      const double dx = pointer_x < 0 ? 0 : px - pointer_x;
      const double dy = pointer_y < 0 ? 0 : py - pointer_y;
      pointer_x = px;
      pointer_y = py;
      // A right button press picks up a cell and a right button drag moves the view. More than 6
      // pixels from the press, across and down added together, makes it a drag.
      const bool far_from_press = std::abs(px - press_x) + std::abs(py - press_y) > 6;
      if ((right_pending && (right_dragging || far_from_press || middle_dragging)) ||
          (!right_pending && middle_dragging)) {
        // Dividing by zoom makes the map follow the pointer pixel for pixel. The row axis points
        // up, so cy takes the opposite sign.
        cx -= dx / zoom;
        cy += dy / zoom;
        if (right_pending) right_dragging = true;
      }
      int row = 0;
      int column = 0;
      if (edits_.painting && state == kEditing) {
        if (cell_at(px, py, row, column)) {
          edits_.paint_to(row, column);
        } else {
          // Breaks the stroke's line, so that coming back elsewhere doesn't paint a line between
          // the two places.
          edits_.paint_off_map();
        }
      }
      return std::nullopt;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return handle_button(event.button);
    default: return std::nullopt;
  }
}

// Presses act only while editing, but releases are handled in every state, so a drag or stroke
// ends even if a prompt opened in the meantime.
std::optional<std::string> MapEditorScreen::handle_button(const SDL_MouseButtonEvent& button) {
  const double px = button.x * density_;
  const double py = button.y * density_;
  pointer_x = px;
  pointer_y = py;
  int row = 0;
  int column = 0;
  const bool over_cell = cell_at(px, py, row, column);
  if (button.type == SDL_MOUSEBUTTONDOWN) {
    const bool sheet_was_shown = key_sheet;
    key_sheet = false;
    // The press that closes the key sheet does nothing else, so it can't paint a cell hidden under
    // it.
    if (state != kEditing || sheet_was_shown) return std::nullopt;
    if (button.button == SDL_BUTTON_RIGHT) {
      right_pending = true;
      right_dragging = false;
      press_x = px;
      press_y = py;
    } else if (button.button == SDL_BUTTON_MIDDLE) {
      middle_dragging = true;
    } else if (button.button == SDL_BUTTON_LEFT) {
      const int item = item_at(px, py);
      if (item >= 0) {
        edits_.brush_type = types_[item].type;
      } else if (over_cell) {
        edits_.paint_start(row, column);
      }
    }
    return std::nullopt;
  }
  if (button.button == SDL_BUTTON_RIGHT) {
    // A right click without a drag copies the cell to the brush: 0x0205 gives type 5 and height 2.
    if (right_pending && !right_dragging && over_cell) {
      const uint16_t cell = edits_.cell_word(row, column);
      edits_.brush_type = static_cast<uint8_t>(cell & 0xFF);
      edits_.brush_height = static_cast<uint8_t>(cell >> 8);
      scroll_to_brush();
    }
    right_pending = false;
    right_dragging = false;
  } else if (button.button == SDL_BUTTON_MIDDLE) {
    middle_dragging = false;
  } else if (button.button == SDL_BUTTON_LEFT && edits_.painting) {
    edits_.paint_end();
  }
  return std::nullopt;
}

// Sends the key to the open question or name box first. Only in the editing state does it reach
// the shortcuts, and there a shown key sheet swallows it.
std::optional<std::string> MapEditorScreen::handle_key(const SDL_KeyboardEvent& key) {
  // A name being typed keeps the key's text; every other state takes the key as a
  // shortcut, its text with it, by the character it typed where that is punctuation.
  const std::string key_text = state == kTyping ? std::string() : typed_text(key, true);
  const SDL_Keycode code = shortcut_key(key.keysym, key_text, kTypedShortcuts);
  const uint16_t mod = key.keysym.mod;
  switch (state) {
    case kAskStartAgain:
      if (code == SDLK_y) {
        edits_.start_again();
        state = kEditing;
      } else if (code == SDLK_n || code == SDLK_ESCAPE) {
        state = kEditing;
      }
      return std::nullopt;
    case kAskSave:
      if (code == SDLK_y) {
        if (edits_.current_name.empty()) {
          leave_after_save = true;
          // An unnamed map needs a name before it can be saved, so leaving waits until the name
          // box has saved it.
          start_typing(kNewMapName);
        } else if (edits_.save(edits_.current_name)) {
          return leave();
        }
      } else if (code == SDLK_n) {
        return leave();
      } else if (code == SDLK_ESCAPE) {
        state = kEditing;
        quit_requested = false;
      }
      return std::nullopt;
    case kTyping:
      if (code == SDLK_BACKSPACE) {
        if (!typed.empty()) typed.pop_back();
      } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
        // A held Enter repeats: only a press of its own answers "Enter again replaces it".
        if (key.repeat != 0) return std::nullopt;
        const std::string name = clean_name(typed);
        if (name.empty()) {
          edits_.say(kNameEmpty);
          return std::nullopt;
        }
        std::error_code ec;
        // Asks before replacing a file other than the current map's own. The answer holds for that
        // exact name: if the name is edited to another saved one, the question comes again.
        if (name != edits_.current_name && name != replace_asked &&
            std::filesystem::is_regular_file(map_path(edits_.maps_folder, name), ec)) {
          replace_asked = name;
          edits_.say("\"" + name + "\" is saved already: Enter again replaces it.");
          return std::nullopt;
        }
        replace_asked.clear();
        const bool saved = edits_.save(name);
        state = kEditing;
        // The flag is cleared whether or not the save worked, so a later Ctrl+S doesn't close the
        // editor. After a failed save the editor stays open.
        const bool then_leave = leave_after_save;
        leave_after_save = false;
        if (saved && then_leave) return leave();
      } else if (code == SDLK_ESCAPE) {
        state = kEditing;
        leave_after_save = false;
        quit_requested = false;
      }
      return std::nullopt;
    default: break;
  }
  if (key_sheet) {
    key_sheet = false;
    return std::nullopt;
  }
  return editing_key(code, mod, key.repeat != 0);
}

std::optional<std::string> MapEditorScreen::editing_key(SDL_Keycode code, uint16_t mod, bool repeat) {
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  // An arrow key moves the view by 160 output pixels, but by no less than one cell: at 25 pixels a
  // cell that is 6.4 cells.
  const double d = std::max(1.0, 160 / zoom);
  switch (code) {
    case SDLK_F1:
      key_sheet = true;
      key_sheet_altgr = altgr_note(presenter_.window.get(), kTypedShortcuts);
      break;
    case SDLK_ESCAPE:
      if (!edits_.dirty) return leave();
      state = kAskSave;
      break;
    case SDLK_z:
      if (ctrl && shift) edits_.redo();
      else if (ctrl) edits_.undo();
      break;
    case SDLK_y:
      if (ctrl) edits_.redo();
      break;
    case SDLK_n:
      if (ctrl) state = kAskStartAgain;
      break;
    case SDLK_s:
      if (!ctrl) break;
      // Ctrl+Shift+S asks for a name even when there is one, which makes it a save under another
      // name.
      if (shift || edits_.current_name.empty()) {
        start_typing(edits_.current_name.empty() ? kNewMapName : edits_.current_name);
      } else {
        edits_.save(edits_.current_name);
      }
      break;
    case SDLK_0:
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
      if (ctrl) break;
      edits_.brush_height = static_cast<uint8_t>(code - SDLK_0);
      edits_.say("Brush height " + std::to_string(code - SDLK_0) + ".");
      break;
    case SDLK_LEFTBRACKET:
    case SDLK_RIGHTBRACKET:
      if (pointed_tile() >= 0) edits_.step_design(pointed_tile(), code == SDLK_RIGHTBRACKET ? 1 : -1, repeat);
      break;
    case SDLK_w:
      if (!ctrl && pointed_tile() >= 0) edits_.flip_ground(pointed_tile(), repeat);
      break;
    case SDLK_g:
      if (!ctrl) grid = !grid;
      break;
    case SDLK_e:
      if (!ctrl) heights = !heights;
      break;
    case SDLK_TAB: next_type(shift ? -1 : 1); break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: zoom_about(1.25, mx, my); break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: zoom_about(0.8, mx, my); break;
    case SDLK_HOME:
      // Fits the 80 cells with one spare on each side: a picture area of 2139x1314 pixels gives
      // 1314 / 82, rounded down to 16. The centre then goes to the middle of the map, 40.
      zoom = std::max(3.0, std::floor(std::min(right - left, bottom - top) / 82));
      cx = cy = 40;
      break;
    // A page is the visible ch - 84 units less one 32 unit row, which stays in sight. The next
    // layout clamps the result.
    case SDLK_PAGEUP: scroll -= ch - 116; break;
    case SDLK_PAGEDOWN: scroll += ch - 116; break;
    case SDLK_LEFT: cx -= d; break;
    case SDLK_RIGHT: cx += d; break;
    case SDLK_UP: cy += d; break;
    case SDLK_DOWN: cy -= d; break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace zolta::ui
