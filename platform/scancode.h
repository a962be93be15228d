// Turns a key of the host keyboard into the PC/XT scan-code set-1 bytes that the
// emulated keyboard takes.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

namespace zolta {

// Appends the key's make (pressed) or break bytes and returns true; false, appending
// nothing, for keys without a code. Without `extended` the navigation keys are sent as
// the matching keypad keys, as an 83-key keyboard sends them.
bool xt_scancode(SDL_Scancode key, bool pressed, std::vector<uint8_t>& out, bool extended);

}  // namespace zolta
