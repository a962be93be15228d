// The pad's buttons in an editor's boxes: the answers where a box asks, Enter and Esc
// where a name is typed, and Back as Esc in both, the way out.
#pragma once

#include <span>

#include "platform/pad_keys.h"

namespace zolta::ui {

// What an editor's screen is doing, for which of its pad tables stands.
enum class PadMode { editing, asking, typing };

inline constexpr PadKey kAskingPad[] = {
    {SDL_CONTROLLER_BUTTON_A, SDLK_y},
    {SDL_CONTROLLER_BUTTON_START, SDLK_y},
    {SDL_CONTROLLER_BUTTON_B, SDLK_n},
    {SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
};
inline constexpr PadKey kTypingPad[] = {
    {SDL_CONTROLLER_BUTTON_A, SDLK_RETURN},
    {SDL_CONTROLLER_BUTTON_START, SDLK_RETURN},
    {SDL_CONTROLLER_BUTTON_B, SDLK_ESCAPE},
    {SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
};

// The table for `mode`: the editor's own `editing` one while it edits.
inline std::span<const PadKey> prompt_pad(PadMode mode, std::span<const PadKey> editing) {
  switch (mode) {
    case PadMode::asking: return kAskingPad;
    case PadMode::typing: return kTypingPad;
    case PadMode::editing: break;
  }
  return editing;
}

}  // namespace zolta::ui
