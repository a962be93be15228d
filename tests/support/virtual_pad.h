// A virtual game controller for screen tests: plugged in through SDL's virtual joystick,
// its buttons pressed one by one and every event that follows handed to the screen.
#pragma once

#include <SDL.h>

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
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  SDL_Joystick* pad = SDL_JoystickOpen(index);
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
