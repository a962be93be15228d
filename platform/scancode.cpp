/*
 * Looks an SDL key up in code_of and appends the bytes of its press or release to the caller's
 * vector. A make code of 0 stands for a key without a code, and xt_scancode tests for it before
 * appending, so a refused key leaves the vector as it was. Nothing is remembered between calls: a
 * release carries the same prefix as its press only when `extended` is the same for both.
 */
#include "platform/scancode.h"

namespace zolta {
namespace {

// How a key is sent: its make code, and whether the E0 prefix goes before it always or
// only on an enhanced keyboard.
enum class Prefix { none, always, enhanced };

// Entries that give only the make code in braces get no prefix.
struct Code {
  uint8_t make = 0;
  Prefix prefix = Prefix::none;
};

Code code_of(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // The table runs from A to Z, but the codes follow the rows of the keyboard, so they can't be
    // computed: Q, index 16, gives 0x10.
    return {kLetters[key - SDL_SCANCODE_A]};
  }
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {  // 1..9 then 0
    // SDL puts 0 after 9, as the codes do: 1 gives 0x02 and 0 gives 0x0B.
    return {static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1))};
  }
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    // F10 ends this run at 0x44; F11 and F12 don't continue it, so the switch holds them.
    return {static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1))};
  }
  switch (key) {
    case SDL_SCANCODE_RETURN: return {0x1C};
    case SDL_SCANCODE_ESCAPE: return {0x01};
    case SDL_SCANCODE_BACKSPACE: return {0x0E};
    case SDL_SCANCODE_TAB: return {0x0F};
    case SDL_SCANCODE_SPACE: return {0x39};
    case SDL_SCANCODE_MINUS: return {0x0C};
    case SDL_SCANCODE_EQUALS: return {0x0D};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B};
    case SDL_SCANCODE_BACKSLASH: return {0x2B};
    case SDL_SCANCODE_SEMICOLON: return {0x27};
    case SDL_SCANCODE_APOSTROPHE: return {0x28};
    case SDL_SCANCODE_GRAVE: return {0x29};
    case SDL_SCANCODE_COMMA: return {0x33};
    case SDL_SCANCODE_PERIOD: return {0x34};
    case SDL_SCANCODE_SLASH: return {0x35};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A};
    case SDL_SCANCODE_F11: return {0x57};
    case SDL_SCANCODE_F12: return {0x58};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45};
    // Each enhanced key shares its make code with a keypad key, here 0x52 with keypad 0; only the
    // prefix tells them apart.
    case SDL_SCANCODE_INSERT: return {0x52, Prefix::enhanced};
    case SDL_SCANCODE_DELETE: return {0x53, Prefix::enhanced};
    case SDL_SCANCODE_HOME: return {0x47, Prefix::enhanced};
    case SDL_SCANCODE_END: return {0x4F, Prefix::enhanced};
    case SDL_SCANCODE_PAGEUP: return {0x49, Prefix::enhanced};
    case SDL_SCANCODE_PAGEDOWN: return {0x51, Prefix::enhanced};
    case SDL_SCANCODE_UP: return {0x48, Prefix::enhanced};
    case SDL_SCANCODE_DOWN: return {0x50, Prefix::enhanced};
    case SDL_SCANCODE_LEFT: return {0x4B, Prefix::enhanced};
    case SDL_SCANCODE_RIGHT: return {0x4D, Prefix::enhanced};
    case SDL_SCANCODE_KP_7: return {0x47};
    case SDL_SCANCODE_KP_8: return {0x48};
    case SDL_SCANCODE_KP_9: return {0x49};
    case SDL_SCANCODE_KP_MINUS: return {0x4A};
    case SDL_SCANCODE_KP_4: return {0x4B};
    case SDL_SCANCODE_KP_5: return {0x4C};
    case SDL_SCANCODE_KP_6: return {0x4D};
    case SDL_SCANCODE_KP_PLUS: return {0x4E};
    case SDL_SCANCODE_KP_1: return {0x4F};
    case SDL_SCANCODE_KP_2: return {0x50};
    case SDL_SCANCODE_KP_3: return {0x51};
    case SDL_SCANCODE_KP_0: return {0x52};
    case SDL_SCANCODE_KP_PERIOD: return {0x53};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37};
    // Without its prefix this would be the slash key, 0x35.
    case SDL_SCANCODE_KP_DIVIDE: return {0x35, Prefix::always};
    case SDL_SCANCODE_KP_ENTER: return {0x1C, Prefix::always};
    case SDL_SCANCODE_LSHIFT: return {0x2A};
    case SDL_SCANCODE_RSHIFT: return {0x36};
    case SDL_SCANCODE_LCTRL: return {0x1D};
    case SDL_SCANCODE_RCTRL: return {0x1D, Prefix::always};
    case SDL_SCANCODE_LALT: return {0x38};
    case SDL_SCANCODE_RALT: return {0x38, Prefix::always};
    default: return {};
  }
}

}  // namespace

bool xt_scancode(SDL_Scancode key, bool pressed, std::vector<uint8_t>& out, bool extended) {
  const Code code = code_of(key);
  if (code.make == 0) return false;
  if (code.prefix == Prefix::always || (code.prefix == Prefix::enhanced && extended)) out.push_back(0xE0);
  // A break code is the make code with the top bit set, which no code in the table uses. Up
  // released with `extended` appends E0 C8, without it C8 alone.
  out.push_back(pressed ? code.make : static_cast<uint8_t>(code.make | 0x80));
  return true;
}

}  // namespace zolta
