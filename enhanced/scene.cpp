/*
 * Turns the game's colour bytes and EGA indexes into float colours from 0 to 1 for emitted
 * geometry. Two-colour bytes become a dithered pair or a single average.
 */
#include "enhanced/scene.h"

namespace zolta::enhanced {
namespace {

constexpr uint32_t kEga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void set_rgb(float (&out)[3], uint32_t rgb) {
  out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
}

}  // namespace

SceneColour scene_colour(uint8_t colour, bool dither) {
  const int first = colour & 0x0F;
  const int second = colour >> 4;
  // Bytes below 16 are solid, not mixed with black: 0x0E is plain colour 14. Equal nibbles such as
  // 0x44 are solid too, while 0x4E pairs 14 with 4.
  if (colour < 16 || first == second) return ega_colour(first);
  SceneColour c;
  set_rgb(c.color, kEga[first]);
  set_rgb(c.color2, kEga[second]);
  if (dither) {
    c.dither = 1;
    return c;
  }
  for (int i = 0; i < 3; ++i) {
    c.color[i] = (c.color[i] + c.color2[i]) * 0.5f;
    c.color2[i] = 0;
  }
  return c;
}

SceneColour ega_colour(int index) {
  SceneColour c;
  set_rgb(c.color, kEga[index & 15]);
  return c;
}

}  // namespace zolta::enhanced
