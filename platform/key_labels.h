// What the player's keyboard layout prints on a key: the label of a key named by its
// position, and the keys that type a character where it takes AltGr.
#pragma once

#include <string>
#include <string_view>

#include <SDL.h>

namespace zolta {

// The label of the key at `code`'s position in the current layout, as a key sheet names
// it: a letter in capitals ("Q" for the A position on a French keyboard), another
// character as it is ("ß", and a dead key's accent, "´"), else the key's own name.
std::string key_label(SDL_Window* window, SDL_Scancode code);

// The keys that type `c` (a printable ASCII character) in the current layout when it takes
// AltGr, as "AltGr+8" ("[" on a German keyboard); empty when a key types it alone or with
// Shift, or when the layout can't be asked (a display other than X11's).
std::string altgr_keys(SDL_Window* window, char c);

// A key sheet's line on the characters of `characters` that this layout types with AltGr,
// as "On this keyboard: [ is AltGr+8, ] is AltGr+9."; empty when none takes AltGr.
std::string altgr_note(SDL_Window* window, std::string_view characters);

}  // namespace zolta
