/*
 * Checks how xt_scancode() turns an SDL key press or release into keyboard bytes in a caller's
 * vector. A press gives the key's code and a release the same code with bit 7 set, with a 0xE0
 * byte in front for some keys. The first test compares the bytes through a small helper, and the
 * second calls the function directly to see its return value and that the vector is left alone.
 */
#include "platform/scancode.h"

#include <gtest/gtest.h>

namespace zolta {
namespace {

// The return value is dropped here, so a key without a code would show up as an empty vector.
std::vector<uint8_t> bytes(SDL_Scancode key, bool pressed, bool extended = false) {
  std::vector<uint8_t> out;
  xt_scancode(key, pressed, out, extended);
  return out;
}

TEST(Scancode, SetOneCodes) {
  struct Case {
    SDL_Scancode key;
    bool pressed;
    bool extended;
    std::vector<uint8_t> expected;
  };
  // Escape is 0x01 pressed and 0x81 released. For the right Ctrl key the release bit goes on the
  // second byte alone: 0xE0 0x1D becomes 0xE0 0x9D. That key has its prefix without the extended
  // flag, Up gains one with it (0x48 to 0xE0 0x48), and keypad 8 stays 0x48 either way.
  const std::vector<Case> cases = {
      {SDL_SCANCODE_ESCAPE, true, false, {0x01}},      {SDL_SCANCODE_ESCAPE, false, false, {0x81}},
      {SDL_SCANCODE_A, true, false, {0x1E}},           {SDL_SCANCODE_Z, true, false, {0x2C}},
      {SDL_SCANCODE_Q, true, false, {0x10}},           {SDL_SCANCODE_M, false, false, {0xB2}},
      {SDL_SCANCODE_1, true, false, {0x02}},           {SDL_SCANCODE_0, true, false, {0x0B}},
      {SDL_SCANCODE_RETURN, true, false, {0x1C}},      {SDL_SCANCODE_SPACE, true, false, {0x39}},
      {SDL_SCANCODE_GRAVE, true, false, {0x29}},       {SDL_SCANCODE_BACKSLASH, true, false, {0x2B}},
      {SDL_SCANCODE_F1, true, false, {0x3B}},          {SDL_SCANCODE_F10, true, false, {0x44}},
      {SDL_SCANCODE_F11, true, false, {0x57}},         {SDL_SCANCODE_F12, false, false, {0xD8}},
      {SDL_SCANCODE_RCTRL, true, false, {0xE0, 0x1D}}, {SDL_SCANCODE_RCTRL, false, false, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, true, false, {0xE0, 0x38}},  {SDL_SCANCODE_KP_DIVIDE, true, false, {0xE0, 0x35}},
      {SDL_SCANCODE_KP_ENTER, false, false, {0xE0, 0x9C}},
      {SDL_SCANCODE_UP, true, false, {0x48}},          {SDL_SCANCODE_UP, true, true, {0xE0, 0x48}},
      {SDL_SCANCODE_DELETE, false, false, {0xD3}},     {SDL_SCANCODE_PAGEDOWN, true, true, {0xE0, 0x51}},
      {SDL_SCANCODE_KP_8, true, false, {0x48}},        {SDL_SCANCODE_KP_8, true, true, {0x48}},
      {SDL_SCANCODE_KP_MULTIPLY, true, false, {0x37}}, {SDL_SCANCODE_NUMLOCKCLEAR, true, false, {0x45}},
      {SDL_SCANCODE_LSHIFT, true, false, {0x2A}},      {SDL_SCANCODE_RSHIFT, true, false, {0x36}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes(c.key, c.pressed, c.extended), c.expected) << SDL_GetScancodeName(c.key);
  }
}

TEST(Scancode, KeysWithoutACode) {
  for (SDL_Scancode key : {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE, SDL_SCANCODE_LGUI, SDL_SCANCODE_APPLICATION,
                           SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_F13, SDL_SCANCODE_UNKNOWN}) {
    // The byte already in the vector shows that a refused key neither adds to the output nor
    // clears it.
    std::vector<uint8_t> out = {0x42};
    EXPECT_FALSE(xt_scancode(key, true, out, false)) << key;
    EXPECT_EQ(out, std::vector<uint8_t>{0x42});
  }
}

}  // namespace
}  // namespace zolta
