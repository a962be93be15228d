// The keys every screen of both programs reads the same way: the program-wide chords (Alt+Q
// quits, F11 and Alt+Enter switch full screen) and the character a key-down typed.
#pragma once

#include <string>
#include <string_view>

#include <SDL.h>

namespace zolta {

class Presenter;

enum class ProgramKey { none, quit, fullscreen };

// The text that `key`, the key-down just taken from SDL's queue, typed: SDL queues a key's
// text event right behind its key-down, so it is the text event at the head of the queue,
// or empty (the key types nothing, text input is off, or the program made the event itself:
// a gamepad button or a script, which come for no window). With `take` the text event is
// taken out of the queue.
std::string typed_text(const SDL_KeyboardEvent& key, bool take);

// Which program-wide chord a key event is, given the text its key-down typed:
// - F11, and Return or keypad Enter with either Alt: full screen;
// - the layout's letter Q with Alt and no Ctrl: quit, when the left Alt is held or the
//   key typed nothing but its own letter. A right Alt that types characters (AltGr: "@"
//   on a German Q) is text, never the quit chord.
// Key-ups are named the same way (their text is empty), so that a screen can drop them.
ProgramKey program_key(const SDL_KeyboardEvent& key, std::string_view typed);

// Acts on a program-wide chord: quit posts the platform's quit event, full screen switches
// the presenter, neither on a key repeat; the chord's own text event is taken out of the
// queue so that no field types it. Returns what the event was: none for every event that
// isn't such a key, which the screen then handles itself.
ProgramKey take_program_key(const SDL_Event& event, Presenter& presenter);

// The key a screen's shortcut is matched on. A key that typed a character is the character
// the player typed when it is one of `typed_keys` (the screen's punctuation shortcuts, which
// layouts put on different keys and levels: "[" is AltGr+8 on a German keyboard); a letter
// key that typed another character than its letter (AltGr+E, "€") matches no letter; every
// other key is its keycode (the layout's letter, the digit row's digit, a named key).
SDL_Keycode shortcut_key(const SDL_Keysym& key, std::string_view typed, std::string_view typed_keys);

// Posts the platform's quit event.
void post_quit_event();

}  // namespace zolta
