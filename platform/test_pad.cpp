/*
 * Turns lines of standard input into presses on a virtual SDL gamepad. A reader thread collects a
 * line, looks its button up, sets it and waits until the joystick state shows it, then lets go the
 * same way. SDL takes over a virtual button's value only when joysticks are updated, so another
 * thread has to keep pumping events while a press waits. The destructor ends the reader through
 * stop_ before it closes the pad.
 */
#include "platform/test_pad.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/printable.h"

namespace zolta {
namespace {

struct Named {
  const char* name;
  SDL_GameControllerButton button;
};

constexpr Named kButtons[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"guide", SDL_CONTROLLER_BUTTON_GUIDE},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

// How long a press waits for the program to see it: only a hang is that slow.
constexpr auto kSeenBound = std::chrono::seconds(120);

}  // namespace

SDL_Joystick* open_virtual_pad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  // A device that was attached but couldn't be opened would stay plugged in, so it goes again.
  if (pad == nullptr) SDL_JoystickDetachVirtual(index);
  return pad;
}

SDL_GameControllerButton TestPad::button_named(const std::string& name) {
  for (const Named& n : kButtons) {
    if (name == n.name) return n.button;
  }
  return SDL_CONTROLLER_BUTTON_INVALID;
}

std::unique_ptr<TestPad> TestPad::from_environment() {
  const char* wanted = std::getenv("ZOLTA_TEST_PAD");
  if (wanted == nullptr || *wanted == '\0' || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return nullptr;
  SDL_Joystick* pad = open_virtual_pad();
  if (pad == nullptr) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No test pad: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<TestPad>(new TestPad(pad));
}

TestPad::TestPad(SDL_Joystick* pad) : pad_(pad) {
  reader_ = std::thread([this] { read_lines(); });
}

TestPad::~TestPad() {
  // The reader looks at stop_ after each 100 ms poll and each 5 ms wait in press(), so the join is
  // short. It has to come before the close, because press() uses pad_.
  stop_ = true;
  reader_.join();
  // Device indices shift as controllers come and go, so the one to detach is looked up by this id,
  // read while the pad is still open.
  const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
  SDL_JoystickClose(pad_);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
}

// Sets the button and waits until the program's event pump has taken it.
bool TestPad::press(SDL_GameControllerButton button, bool down) {
  const Uint8 value = down ? 1 : 0;
  SDL_JoystickSetVirtualButton(pad_, button, value);
  const auto end = std::chrono::steady_clock::now() + kSeenBound;
  for (;;) {
    // Looked at once more when the program ends: the press may be what ended it.
    const bool ending = stop_ || std::chrono::steady_clock::now() >= end;
    SDL_LockJoysticks();
    const bool seen = SDL_JoystickGetButton(pad_, button) == value;
    SDL_UnlockJoysticks();
    if (seen) return true;
    if (ending) return false;
    SDL_Delay(5);
  }
}

void TestPad::read_lines() {
  std::string line;
  while (!stop_) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // The timeout lets the loop look at stop_ again when no input comes; a plain read would hold
    // up the join.
    if (::poll(&in, 1, 100) <= 0) continue;
    char c = 0;
    // One byte at a time, straight from the descriptor: poll() wouldn't see bytes waiting in a
    // stdio buffer.
    if (::read(STDIN_FILENO, &c, 1) != 1) return;  // the end of the input
    if (c != '\n') {
      // The rest of a line over 32 bytes is dropped up to its newline; the longest button name has
      // 5 letters, so a cut line names none.
      if (line.size() < 32) line += c;
      continue;
    }
    const SDL_GameControllerButton button = button_named(line);
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
      std::printf("Test pad: no button \"%s\"\n", printable_text(line, 32).c_str());
    } else if (press(button, true)) {
      // Said once the press is seen: it may end the program before the release is.
      std::printf("Test pad: %s\n", line.c_str());
      std::fflush(stdout);
      press(button, false);
    }
    std::fflush(stdout);
    line.clear();
  }
}

}  // namespace zolta
