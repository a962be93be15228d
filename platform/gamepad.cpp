/*
 * Keeps at most one SDL controller open and feeds two outputs from it. handle_event turns button
 * events into key bytes through kMenuKeys, with held_ recording which of those keys are down,
 * while joystick() polls the stick, triggers and buttons afresh on each call. pad_ and pad_id_
 * belong together: open_first sets both, and a removal clears both after releasing the held keys
 * and before another controller is looked for.
 */
#include "platform/gamepad.h"

#include <algorithm>
#include <cmath>

#include "assets/printable.h"
#include "platform/scancode.h"
#include "platform/test_pad.h"

namespace zolta {
namespace {

struct MenuKey {
  SDL_GameControllerButton button;
  SDL_Scancode key;
  uint8_t bit;
};

// In the order in which held keys are released.
constexpr MenuKey kMenuKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_SCANCODE_UP, 0x01},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_SCANCODE_DOWN, 0x02},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_SCANCODE_LEFT, 0x04},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_SCANCODE_RIGHT, 0x08},
    {SDL_CONTROLLER_BUTTON_START, SDL_SCANCODE_RETURN, 0x10},
    {SDL_CONTROLLER_BUTTON_BACK, SDL_SCANCODE_ESCAPE, 0x20},
};

// SDL axes run from -32768 to 32767, so the lowest value divides to slightly less than -1; the max
// pins it there.
float unit(Sint16 raw) { return std::max(static_cast<float>(raw) / 32767.0f, -1.0f); }

}  // namespace

Gamepad::Gamepad() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No gamepad support: %s", SDL_GetError());
    return;
  }
  subsystem_ready_ = true;
  test_pad_ = TestPad::from_environment();
  open_first(kNone);
}

Gamepad::~Gamepad() {
  // The controller has to be closed while its subsystem still runs. Left to themselves, the
  // members would be destroyed only after this body, and so after the quit.
  pad_.reset();
  test_pad_.reset();
  if (subsystem_ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepad::open_first(SDL_JoystickID skip) {
  if (!subsystem_ready_) return;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count && !pad_; ++i) {
    if (!SDL_IsGameController(i)) continue;
    // `i` is a device index, which can shift as devices come and go; the instance id stays with
    // one connection, so `skip` is compared with that.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (skip != kNone && id == skip) continue;
    SdlPtr<SDL_GameController> pad(SDL_GameControllerOpen(i));
    if (!pad) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't open gamepad: %s", SDL_GetError());
      continue;
    }
    const char* name = SDL_GameControllerName(pad.get());
    // The name is the device's own word.
    SDL_Log("Gamepad: %s", name != nullptr && *name != '\0' ? shown_text(name, kQuotedBytes).c_str() : "(unnamed)");
    pad_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.get()));
    pad_ = std::move(pad);
  }
}

void Gamepad::handle_event(const SDL_Event& event, std::vector<uint8_t>& keys) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (!pad_ || event.cbutton.which != pad_id_) return;
      const bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
      for (const MenuKey& m : kMenuKeys) {
        if (m.button != event.cbutton.button) continue;
        if (((held_ & m.bit) != 0) == pressed) return;  // a repeat or a stray release
        xt_scancode(m.key, pressed, keys, false);
        // The bit is known to differ from `pressed` here, so flipping it stores the new state:
        // pressing up takes held_ from 0x00 to 0x01, letting go takes it back.
        held_ ^= m.bit;
        return;
      }
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      if (!pad_ || event.cdevice.which != pad_id_) return;
      SDL_Log("Gamepad disconnected");
      // Released here because no button-up for this controller passes the checks above once pad_
      // is reset, which would leave the keys down.
      release_menu_keys(keys);
      pad_.reset();
      {
        // Saved before pad_id_ is cleared, so that the scan can pass over the departed device
        // should SDL still list it.
        const SDL_JoystickID gone = pad_id_;
        pad_id_ = kNone;
        open_first(gone);
      }
      return;
    case SDL_CONTROLLERDEVICEADDED:
      if (!pad_) open_first(kNone);
      return;
    default:
      return;
  }
}

SDL_GameControllerButton Gamepad::pressed(const SDL_Event& event) const {
  if (event.type != SDL_CONTROLLERBUTTONDOWN || !pad_ || event.cbutton.which != pad_id_) {
    return SDL_CONTROLLER_BUTTON_INVALID;
  }
  return static_cast<SDL_GameControllerButton>(event.cbutton.button);
}

void Gamepad::release_menu_keys(std::vector<uint8_t>& keys) {
  for (const MenuKey& m : kMenuKeys) {
    if (held_ & m.bit) xt_scancode(m.key, false, keys, false);
  }
  held_ = 0;
}

Gamepad::Joystick Gamepad::joystick() const {
  Joystick j;
  if (!pad_) return j;
  SDL_GameController* pad = pad_.get();
  float x = unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  float y = unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  constexpr float kDeadZone = 0.15f;
  const float r = std::hypot(x, y);
  if (r > kDeadZone) {
    // Scales the length rather than each axis, which keeps the direction and lets the output grow
    // from 0 at the dead zone's edge: r = 0.575 becomes (0.575 - 0.15) / 0.85 = 0.5.
    const float k = std::max((r - kDeadZone) / (1.0f - kDeadZone), 0.0f) / r;
    x *= k;
    y *= k;
  } else {
    x = 0;
    y = 0;
  }
  // In a full corner, x = y = 1, r is about 1.41 and k about 1.05, so both axes would pass 1
  // without the clamp.
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  // The first 0.05 of a pull counts as none and the rest is stretched to 0..1: 0.525 gives 0.5.
  auto pull = [](float v) { return std::max((v - 0.05f) / 0.95f, 0.0f); };
  const float lt = pull(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
  const float rt = pull(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
  // A pulled trigger replaces the stick's y altogether; both pulled equally give 0.
  if (lt > 0 || rt > 0) y = lt - rt;  // right trigger: gas (up); left: brake (down)
  j.x = x;
  j.y = y;
  j.buttons = static_cast<uint8_t>((SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ? 1 : 0) |
                                   (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) ? 2 : 0));
  return j;
}

}  // namespace zolta
