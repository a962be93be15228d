// A virtual game controller for screen tests: plugged in through SDL's virtual joystick,
// its buttons pressed one by one and every event that follows handed to the screen.
#pragma once

#include <SDL.h>

#include "platform/test_pad.h"

namespace zolta::testing {

// Hands every pending SDL event to `send`.
template <typename Send>
void pass_pending_events(Send&& send) {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) send(e);
}

// Attaches and opens a virtual game controller with every axis and button; the events of its
// arrival go to `send` (a screen's translator opens the pad on them). Null when SDL refuses:
// SDL_GetError says why.
template <typename Send>
SDL_Joystick* plug_virtual_pad(Send&& send) {
  SDL_Joystick* pad = open_virtual_pad();
  pass_pending_events(send);
  return pad;
}

// Presses and releases `button`, handing the events of each to `send`.
template <typename Send>
void press_pad_button(SDL_Joystick* pad, SDL_GameControllerButton button, Send&& send) {
  for (const Uint8 down : {Uint8{1}, Uint8{0}}) {
    SDL_JoystickSetVirtualButton(pad, button, down);
    pass_pending_events(send);
  }
}

}  // namespace zolta::testing
