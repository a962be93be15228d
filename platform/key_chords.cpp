/*
 * Judges a key event by its keycode, its modifiers and the text it typed. take_program_key peeks
 * at that text, has program_key name the chord, and for a key-down that is one removes the text
 * and acts. shortcut_key makes a similar judgement for a screen's own keys. Text has to be asked
 * for before further events are taken, because typed_text looks only at the queue's head.
 */
#include "platform/key_chords.h"

#include <cstring>

#include "platform/presenter.h"

namespace zolta {
namespace {

bool is_letter(SDL_Keycode code) { return code >= SDLK_a && code <= SDLK_z; }

// The key typed exactly its own letter (either case): Alt added nothing to it.
bool typed_own_letter(SDL_Keycode code, std::string_view typed) {
  if (typed.size() != 1 || !is_letter(code)) return false;
  const char c = typed[0];
  // SDL's letter keycodes are the lowercase ASCII codes, so SDLK_q matches a typed "q" directly
  // and "Q" by its offset from 'A'.
  return c == static_cast<char>(code) || c == static_cast<char>(code - SDLK_a + 'A');
}

}  // namespace

std::string typed_text(const SDL_KeyboardEvent& key, bool take) {
  SDL_Event next{};
  if (key.windowID == 0) return {};
  // Peeks at events of every type: asking for text events alone could find a later key's text
  // further back in the queue.
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT) {
    return {};
  }
  std::string text(next.text.text, strnlen(next.text.text, sizeof next.text.text));
  if (take) SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
  return text;
}

ProgramKey program_key(const SDL_KeyboardEvent& key, std::string_view typed) {
  const SDL_Keycode code = key.keysym.sym;
  const uint16_t mod = key.keysym.mod;
  const bool alt = (mod & KMOD_ALT) != 0;
  if (code == SDLK_F11) return ProgramKey::fullscreen;
  if ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && alt) return ProgramKey::fullscreen;
  if (code == SDLK_q && alt && (mod & KMOD_CTRL) == 0) {
    if ((mod & KMOD_LALT) != 0 || typed.empty() || typed_own_letter(code, typed)) return ProgramKey::quit;
  }
  return ProgramKey::none;
}

void post_quit_event() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

ProgramKey take_program_key(const SDL_Event& event, Presenter& presenter) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return ProgramKey::none;
  const bool down = event.type == SDL_KEYDOWN;
  const ProgramKey chord = program_key(event.key, down ? typed_text(event.key, false) : std::string());
  if (chord == ProgramKey::none || !down) return chord;
  // Comes before the repeat check, so that holding the chord down types nothing either.
  typed_text(event.key, true);
  if (event.key.repeat != 0) return chord;
  if (chord == ProgramKey::quit) post_quit_event();
  else presenter.toggle_fullscreen();
  return chord;
}

SDL_Keycode shortcut_key(const SDL_Keysym& key, std::string_view typed, std::string_view typed_keys) {
  if (typed.size() == 1 && typed_keys.find(typed[0]) != std::string_view::npos) {
    return static_cast<SDL_Keycode>(static_cast<unsigned char>(typed[0]));
  }
  // Typed text is UTF-8, so "€" is three bytes long and fails typed_own_letter by its size alone.
  if (is_letter(key.sym) && !typed.empty() && !typed_own_letter(key.sym, typed)) return SDLK_UNKNOWN;
  return key.sym;
}

}  // namespace zolta
