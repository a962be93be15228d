/*
 * Drives a Gamepad with virtual SDL controllers and checks what a screen gets from it: scan codes
 * for the menu buttons, and a joystick position with buttons. A test plugs in a controller,
 * changes its buttons or axes through the returned joystick handle, and pumps SDL's queue into the
 * Gamepad, which appends key bytes as it handles the events. Virtual changes take effect when SDL
 * updates its joysticks, so a change needs a pump before its result is read. The fixture starts
 * and stops SDL's controller subsystem around each test and keeps the open handles for closing.
 */
#include "platform/gamepad.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

// Virtual game controllers, and the event loop that a screen runs.
class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL ignores joystick presses while the program has windows but none of them has the focus;
    // the hint lifts that, so the results don't depend on focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    // unplug() takes its handle out of this list, so no handle is closed twice.
    for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Plugs in a controller; returns a joystick handle through which the test moves it.
  SDL_Joystick* plug(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    // SDL refuses a description whose version isn't set to this.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full set of axes and buttons, the SDL_CONTROLLER_ values serve directly as the
    // virtual joystick's own indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    handles_.push_back(j);
    return j;
  }

  void unplug(SDL_Joystick* j) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    // Detaching takes a device index, which shifts as devices come and go, so it is looked up by
    // the instance ID, which stays with the device.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    std::erase(handles_, j);
    SDL_JoystickClose(j);
  }

  std::vector<uint8_t> pump(Gamepad& pad) {
    std::vector<uint8_t> keys;
    // Besides button and axis changes, this queues controllers added or removed. The loop then
    // empties the queue, so the next call returns just the keys of what happens after this one.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) pad.handle_event(event, keys);
    return keys;
  }

  std::vector<uint8_t> button(Gamepad& pad, SDL_Joystick* j, SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(j, b, down ? 1 : 0);
    return pump(pad);
  }

  Gamepad::Joystick stick(Gamepad& pad, SDL_Joystick* j, Sint16 x, Sint16 y, Sint16 lt = 0, Sint16 rt = 0) {
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, x);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, y);
    // The controller reads a virtual trigger's full axis range as 0 to 32767.
    const auto trigger = [](Sint16 t) { return static_cast<Sint16>(2 * t - 32767); };
    // At rest trigger(0) is -32767 and fully pulled trigger(32767) is 32767; trigger(1000) is
    // -30767, which reads back as about 1000. A negative value would leave the range of Sint16.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(lt));
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, trigger(rt));
    pump(pad);
    return pad.joystick();
  }

  std::vector<SDL_Joystick*> handles_;
};

using Bytes = std::vector<uint8_t>;

TEST_F(GamepadTest, MenuButtonsBecomeKeys) {
  SDL_Joystick* j = plug("Pad one");
  const testing::LogCapture log;
  Gamepad pad;
  ASSERT_TRUE(pad.connected());
  EXPECT_EQ(log.count("INFO: Gamepad: Pad one"), 1u);
  // Clears the plug-in events first, so that each button() below returns the bytes of its own
  // change.
  pump(pad);

  // A release is the press code with the high bit set: 0x1C + 0x80 = 0x9C.
  EXPECT_EQ(button(pad, j, SDL_CONTROLLER_BUTTON_START, true), Bytes{0x1C});
  EXPECT_EQ(button(pad, j, SDL_CONTROLLER_BUTTON_START, false), Bytes{0x9C});
  EXPECT_EQ(button(pad, j, SDL_CONTROLLER_BUTTON_BACK, true), Bytes{0x01});
  EXPECT_EQ(button(pad, j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x4B});
  EXPECT_EQ(button(pad, j, SDL_CONTROLLER_BUTTON_A, true), Bytes{});  // not a menu key

  // Repeated or stray events send nothing.
  std::vector<uint8_t> keys;
  // Back is still down, so this press is a repeat; the D-pad release has no press before it, and
  // the third event carries another controller's ID.
  SDL_Event press{};
  press.type = SDL_CONTROLLERBUTTONDOWN;
  press.cbutton.which = SDL_JoystickInstanceID(j);
  press.cbutton.button = SDL_CONTROLLER_BUTTON_BACK;
  pad.handle_event(press, keys);
  SDL_Event stray = press;
  stray.type = SDL_CONTROLLERBUTTONUP;
  stray.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  pad.handle_event(stray, keys);
  SDL_Event other = press;
  other.cbutton.which = SDL_JoystickInstanceID(j) + 100;
  other.cbutton.button = SDL_CONTROLLER_BUTTON_START;
  pad.handle_event(other, keys);
  EXPECT_EQ(keys, Bytes{});

  // Left and Back are still held: 0x4B + 0x80 = 0xCB and 0x01 + 0x80 = 0x81. Start was let go and
  // adds nothing.
  pad.release_menu_keys(keys);
  EXPECT_EQ(keys, (Bytes{0xCB, 0x81}));  // left, then Esc
  keys.clear();
  pad.release_menu_keys(keys);
  EXPECT_EQ(keys, Bytes{});
}

TEST_F(GamepadTest, UnpluggingReleasesHeldKeysAndHotPlugging) {
  SDL_Joystick* first = plug("Pad one");
  const testing::LogCapture log;
  Gamepad pad;
  pump(pad);
  SDL_Joystick* second = plug("Pad two");
  pump(pad);
  EXPECT_EQ(log.count("Gamepad: Pad two"), 0u);  // the first stays the active one

  EXPECT_EQ(button(pad, first, SDL_CONTROLLER_BUTTON_DPAD_UP, true), Bytes{0x48});
  unplug(first);
  EXPECT_EQ(pump(pad), Bytes{0xC8});
  EXPECT_EQ(log.count("INFO: Gamepad disconnected"), 1u);
  EXPECT_EQ(log.count("INFO: Gamepad: Pad two"), 1u);  // the other one takes over
  EXPECT_EQ(button(pad, second, SDL_CONTROLLER_BUTTON_START, true), Bytes{0x1C});

  unplug(second);
  // Start was left down on the second pad, so losing it releases 0x1C as 0x9C.
  EXPECT_EQ(pump(pad), Bytes{0x9C});
  EXPECT_FALSE(pad.connected());
  EXPECT_EQ(pad.joystick().buttons, 0);

  plug("Pad three");
  pump(pad);
  EXPECT_TRUE(pad.connected());
  EXPECT_EQ(log.count("INFO: Gamepad: Pad three"), 1u);
}

TEST_F(GamepadTest, StickTriggersAndButtonsAsTheJoystick) {
  SDL_Joystick* j = plug("Pad");
  Gamepad pad;
  pump(pad);
  struct Case {
    Sint16 x, y, lt, rt;
    float jx, jy;
  };
  // The dead zone is taken off and the rest stretched to full range: 16384 / 32767 is about 0.5,
  // and (0.5 - 0.15) / 0.85 gives about 0.41.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {3277, 3277, 0, 0, 0, 0},            // inside the dead zone
      {32767, 0, 0, 0, 1, 0},
      {-32768, 0, 0, 0, -1, 0},
      {0, 32767, 0, 0, 0, 1},
      {0, 16384, 0, 0, 0, (16384.0f / 32767 - 0.15f) / 0.85f},
      {0, 0, 0, 32767, 0, -1},             // gas
      {0, 0, 32767, 0, 0, 1},              // brake
      {0, 0, 32767, 32767, 0, 0},
      {0, 32767, 1000, 0, 0, 1},           // a trigger below 5% leaves the stick
      {32767, 16384, 0, 32767, 1, -1},     // a trigger replaces the stick's y only
  };
  for (const Case& c : cases) {
    const Gamepad::Joystick js = stick(pad, j, c.x, c.y, c.lt, c.rt);
    EXPECT_NEAR(js.x, c.jx, 1e-4) << c.x << "," << c.y << " " << c.lt << "/" << c.rt;
    EXPECT_NEAR(js.y, c.jy, 1e-4) << c.x << "," << c.y << " " << c.lt << "/" << c.rt;
  }
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  pump(pad);
  EXPECT_EQ(pad.joystick().buttons, 1);
  // A is still down, so the two add up as bits: 1 for A and 2 for B.
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  pump(pad);
  EXPECT_EQ(pad.joystick().buttons, 3);
}

}  // namespace
}  // namespace zolta
