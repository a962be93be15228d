// The race's window input: the program's own keys (Alt+Q, Ctrl+H, F11, Alt+Enter; the
// pad's Y for Ctrl+H), the key sheet's swallowed keys, every other key as PC/XT scan
// codes, the mouse and the gamepad.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/gamepad.h"
#include "ui/invite_question.h"

namespace zolta {

class RaceInput {
 public:
  // What an event asks of the loop besides the scan codes left in key_bytes.
  struct Actions {
    bool quit = false;               // the quit event: the loop ends at once
    bool push_quit = false;          // Alt+Q: a quit event is to be pushed
    bool toggle_fullscreen = false;  // F11 or Alt+Enter
    bool sheet_closed = false;       // the presenter's overlay is to be cleared
    bool mouse_buttons = false;      // mouse_buttons changed
    bool toggle_markers = false;     // Tab in a two-player race
  };

  // Empties key_bytes, then handles one event.
  Actions handle(const SDL_Event& event, Gamepad& gamepad);
  // The whole parts of the mouse motion gathered so far, taken out of the residue.
  bool take_mouse_motion(int& dx, int& dy);

  bool key_sheet_shown = false;
  bool tab_for_markers = false;  // Tab toggles the two-player markers and never reaches the game
  std::array<bool, SDL_NUM_SCANCODES> swallowed{};  // key-downs whose key-up is dropped
  std::vector<uint8_t> key_bytes;
  std::array<float, 2> mouse_residue = {0.0f, 0.0f};
  uint8_t mouse_buttons = 0;  // bit 0 left, bit 1 right

 private:
  void key_down(const SDL_KeyboardEvent& key, Actions& actions);
  void key_up(const SDL_KeyboardEvent& key);
  void swallow(SDL_Scancode code);
};

// A key or pad button while the invite question shows. Left, Right, Up, Down, Tab and the
// D-pad move the selection; Enter, Space, A and Start choose it; Esc, K, B and Back keep
// playing; J joins. True when the event was the question's: every key press but the
// program's own (Alt with a key, F11), whose release then stays out of the game too, and
// every pad button press; releases and everything else go on as at any time.
bool invite_question_event(ui::InviteQuestion& question, const SDL_Event& event, RaceInput& input,
                           ui::InviteQuestion::Answer& answer);

}  // namespace zolta
