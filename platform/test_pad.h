// A virtual gamepad for end-to-end tests of both programs: with ZOLTA_TEST_PAD set, a
// game controller is plugged in through SDL's virtual joystick, and each line of standard
// input names a button it presses and lets go ("a", "back", "up", ...), answered with
// "Test pad: <name>" on standard output once the program has seen the press (before it
// lets go).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <SDL.h>

namespace zolta {

// A game controller with every axis and button plugged in through SDL's virtual joystick
// and opened; null when SDL refuses (SDL_GetError says why), nothing left attached then.
SDL_Joystick* open_virtual_pad();

class TestPad {
 public:
  // The pad when ZOLTA_TEST_PAD is set and SDL's joysticks are running, else null.
  static std::unique_ptr<TestPad> from_environment();
  ~TestPad();
  TestPad(const TestPad&) = delete;
  TestPad& operator=(const TestPad&) = delete;

  // The button a line names, or SDL_CONTROLLER_BUTTON_INVALID.
  static SDL_GameControllerButton button_named(const std::string& name);

 private:
  explicit TestPad(SDL_Joystick* pad);
  void read_lines();
  bool press(SDL_GameControllerButton button, bool down);

  SDL_Joystick* pad_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace zolta
