/*
 * Turns SDL events, one at a time, into an Actions record for the loop and scan codes in key_bytes
 * for the game. handle() sends key presses to key_down(), which tries the program's chords, then
 * the key sheet, and passes on only what is left; key_up() takes the releases. Both share the
 * swallowed table, which pairs a press kept from the game with its release, and
 * invite_question_event() marks the same table. Mouse motion gathers in mouse_residue until
 * take_mouse_motion() fetches it.
 */
#include "app/race_loop_input.h"

#include <cmath>

#include "platform/key_chords.h"
#include "platform/scancode.h"

namespace zolta {
namespace {

bool alt_held(uint16_t mod) { return (mod & KMOD_ALT) != 0; }
bool ctrl_held(uint16_t mod) { return (mod & KMOD_CTRL) != 0; }

bool closes_sheet(SDL_Scancode code) {
  return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER || code == SDL_SCANCODE_ESCAPE;
}

}  // namespace

RaceInput::Actions RaceInput::handle(const SDL_Event& event, Gamepad& gamepad) {
  // The last event's bytes are lost here, so the caller has to use them up before the next call.
  key_bytes.clear();
  Actions actions;
  switch (event.type) {
    case SDL_QUIT:
      actions.quit = true;
      break;
    case SDL_KEYDOWN:
      key_down(event.key, actions);
      break;
    case SDL_KEYUP:
      // key_down() doesn't mark the fullscreen chord or the markers' Tab in swallowed, so their
      // releases are held back here instead.
      if (program_key(event.key, {}) == ProgramKey::fullscreen) break;
      if (tab_for_markers && event.key.keysym.scancode == SDL_SCANCODE_TAB) break;
      key_up(event.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // Only presses are dropped under the sheet. A release still counts, or a button held while
      // the sheet opened would stay set in mouse_buttons.
      if (down && key_sheet_shown) break;
      uint8_t bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = 0x01;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = 0x02;
      // With left held (0x01), pressing right gives 0x03 and releasing left then gives 0x02. Other
      // buttons have bit 0 and leave the mask alone.
      mouse_buttons = static_cast<uint8_t>(down ? mouse_buttons | bit : mouse_buttons & ~bit);
      actions.mouse_buttons = true;
      break;
    }
    case SDL_MOUSEMOTION:
      mouse_residue[0] += static_cast<float>(event.motion.xrel);
      mouse_residue[1] += static_cast<float>(event.motion.yrel);
      break;
    default: {
      gamepad.handle_event(event, key_bytes);
      // Y, which the race's pad mapping leaves free, is the pad's Ctrl+H.
      const SDL_GameControllerButton button = gamepad.pressed(event);
      if (button == SDL_CONTROLLER_BUTTON_Y) {
        key_sheet_shown = !key_sheet_shown;
        actions.sheet_closed = !key_sheet_shown;
      } else if (key_sheet_shown && event.type == SDL_CONTROLLERBUTTONDOWN) {
        // handle_event() has run by now and may have written bytes for this press; under the sheet
        // the game must not get them.
        key_bytes.clear();
        if (button == SDL_CONTROLLER_BUTTON_BACK || button == SDL_CONTROLLER_BUTTON_START) {
          key_sheet_shown = false;
          actions.sheet_closed = true;
        }
      }
      break;
    }
  }
  return actions;
}

void RaceInput::key_down(const SDL_KeyboardEvent& key, Actions& actions) {
  const SDL_Keysym& sym = key.keysym;
  const bool repeat = key.repeat != 0;
  // The program's chords; what the key typed tells AltGr from Alt. The game takes
  // scan codes, so the text event behind a key is not kept.
  const ProgramKey chord = program_key(key, typed_text(key, true));
  // Holding a key repeats its key-down. The chord acts on the first one only, but the repeats are
  // kept from the game too.
  if (chord == ProgramKey::quit) {
    if (!repeat) actions.push_quit = true;
    swallow(sym.scancode);
    return;
  }
  // The chord goes by the letter the layout gives, but swallow() takes the physical key, which is
  // what key_up() looks up.
  if (sym.sym == SDLK_h && ctrl_held(sym.mod) && !alt_held(sym.mod)) {
    if (!repeat) {
      key_sheet_shown = !key_sheet_shown;
      actions.sheet_closed = !key_sheet_shown;
    }
    swallow(sym.scancode);
    return;
  }
  if (chord == ProgramKey::fullscreen) {
    if (!repeat) actions.toggle_fullscreen = true;
    return;
  }
  if (tab_for_markers && sym.scancode == SDL_SCANCODE_TAB) {
    if (!repeat && !key_sheet_shown) actions.toggle_markers = true;
    return;
  }
  if (key_sheet_shown) {
    // A key already down when the sheet opened arrives here as a repeat. It isn't marked, so the
    // game, which saw the press, also gets the release.
    if (repeat) return;
    swallow(sym.scancode);
    if (closes_sheet(sym.scancode)) {
      key_sheet_shown = false;
      actions.sheet_closed = true;
    }
    return;
  }
  xt_scancode(sym.scancode, true, key_bytes, false);
}

void RaceInput::swallow(SDL_Scancode code) {
  if (static_cast<size_t>(code) < swallowed.size()) swallowed[static_cast<size_t>(code)] = true;
}

void RaceInput::key_up(const SDL_KeyboardEvent& key) {
  const auto code = static_cast<size_t>(key.keysym.scancode);
  // One mark drops one release; clearing it lets the key's next press and release through as a
  // pair.
  if (code < swallowed.size() && swallowed[code]) {
    swallowed[code] = false;
    return;
  }
  xt_scancode(key.keysym.scancode, false, key_bytes, false);
}

bool RaceInput::take_mouse_motion(int& dx, int& dy) {
  // Only whole steps are handed out: a residue of 2.7 and -0.4 gives dx 2 and dy 0 and leaves 0.7
  // and -0.4 for later calls. dx and dy are written even when the result is false.
  const float whole_x = std::trunc(mouse_residue[0]);
  const float whole_y = std::trunc(mouse_residue[1]);
  dx = static_cast<int>(whole_x);
  dy = static_cast<int>(whole_y);
  if (dx == 0 && dy == 0) return false;
  mouse_residue[0] -= whole_x;
  mouse_residue[1] -= whole_y;
  return true;
}

// answer is written only by a key or button that decides; after a move or an unbound key it still
// holds what the caller put there.
bool invite_question_event(ui::InviteQuestion& question, const SDL_Event& event, RaceInput& input,
                           ui::InviteQuestion::Answer& answer) {
  using Answer = ui::InviteQuestion::Answer;
  if (event.type == SDL_KEYDOWN) {
    const SDL_Keysym& key = event.key.keysym;
    if (alt_held(key.mod) || key.scancode == SDL_SCANCODE_F11) return false;
    // Marked by physical key, so that key_up() drops the release even if the question has gone by
    // then.
    if (static_cast<size_t>(key.scancode) < input.swallowed.size()) {
      input.swallowed[static_cast<size_t>(key.scancode)] = true;
    }
    // A held key moves or chooses once; its repeats are still taken, so they don't reach the game.
    if (event.key.repeat != 0) return true;
    switch (key.scancode) {
      case SDL_SCANCODE_LEFT:
      case SDL_SCANCODE_RIGHT:
      case SDL_SCANCODE_UP:
      case SDL_SCANCODE_DOWN:
      case SDL_SCANCODE_TAB:
        question.move();
        break;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER:
      case SDL_SCANCODE_SPACE:
        answer = question.choose();
        break;
      case SDL_SCANCODE_ESCAPE:
        answer = Answer::keep;
        break;
      default:
        // J and K, the answers' first letters, by the letter the layout puts on the key.
        if (key.sym == SDLK_j) answer = Answer::join;
        if (key.sym == SDLK_k) answer = Answer::keep;
        break;
    }
    return true;
  }
  if (event.type != SDL_CONTROLLERBUTTONDOWN) return false;
  switch (static_cast<SDL_GameControllerButton>(event.cbutton.button)) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      question.move();
      break;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START:
      answer = question.choose();
      break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
      answer = Answer::keep;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace zolta
