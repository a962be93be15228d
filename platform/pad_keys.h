// A gamepad on screens made for the keyboard: each of the open pad's buttons stands for
// a key in a screen's table, and is handed to the screen as that key's press.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <SDL.h>

namespace zolta {

class Gamepad;

struct PadKey {
  SDL_GameControllerButton button;
  SDL_Keycode key;
  uint16_t mod = KMOD_NONE;
};

// The press, as the keyboard gives it, of the key that the button `event` presses on the
// open pad stands for in `table`; nothing for any other event or button.
std::optional<SDL_KeyboardEvent> pad_key_press(const Gamepad& gamepad, const SDL_Event& event,
                                               std::span<const PadKey> table);

}  // namespace zolta
