// The first connected game controller, kept open across hot-plugging: its menu buttons
// become PC key bytes and its stick and triggers the emulated analog joystick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sdl_error.h"

namespace zolta {

class TestPad;

class Gamepad {
 public:
  // What the emulated game port gets each pass.
  struct Joystick {
    float x = 0;          // -1 left to 1 right
    float y = 0;          // -1 up to 1 down
    uint8_t buttons = 0;  // bit 0 first button, bit 1 second
  };

  Gamepad();
  ~Gamepad();
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;

  // SDL2 counts joystick instances from 0, so "no controller" is -1.
  static constexpr SDL_JoystickID kNone = -1;

  // Opens the first connected controller other than `skip` (kNone: skip none), if none
  // is open.
  void open_first(SDL_JoystickID skip);
  // Follows hot-plugging and appends the make or break byte of a menu button.
  void handle_event(const SDL_Event& event, std::vector<uint8_t>& keys);
  // Appends the break byte of every held menu key and forgets them.
  void release_menu_keys(std::vector<uint8_t>& keys);
  Joystick joystick() const;

  bool connected() const { return pad_ != nullptr; }
  // The button of the open controller that `event` presses, else
  // SDL_CONTROLLER_BUTTON_INVALID (a release, another controller, another event).
  SDL_GameControllerButton pressed(const SDL_Event& event) const;

 private:
  bool subsystem_ready_ = false;
  std::unique_ptr<TestPad> test_pad_;  // the tests' virtual pad, when they ask for one
  SdlPtr<SDL_GameController> pad_;
  SDL_JoystickID pad_id_ = kNone;
  uint8_t held_ = 0;  // 0x01 up, 0x02 down, 0x04 left, 0x08 right, 0x10 Enter, 0x20 Esc
};

}  // namespace zolta
