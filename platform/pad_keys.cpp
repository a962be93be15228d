/*
 * Turns a button press on the open pad into an SDL key press built by hand, from the first table
 * entry for that button; the scancode follows the current keyboard layout, and fields not set here
 * stay zero.
 */
#include "platform/pad_keys.h"

#include "platform/gamepad.h"

namespace zolta {

std::optional<SDL_KeyboardEvent> pad_key_press(const Gamepad& gamepad, const SDL_Event& event,
                                               std::span<const PadKey> table) {
  const SDL_GameControllerButton button = gamepad.pressed(event);
  if (button == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
  for (const PadKey& entry : table) {
    if (entry.button != button) continue;
    SDL_KeyboardEvent key{};
    key.type = SDL_KEYDOWN;
    key.timestamp = event.cbutton.timestamp;
    key.state = SDL_PRESSED;
    key.keysym.sym = entry.key;
    key.keysym.scancode = SDL_GetScancodeFromKey(entry.key);
    key.keysym.mod = entry.mod;
    return key;
  }
  return std::nullopt;
}

}  // namespace zolta
