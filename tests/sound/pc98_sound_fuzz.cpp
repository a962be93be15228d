// Fuzz target: any bytes as the PC-98 version's ZOLTA.EXE; a driver that is accepted
// plays a song for a short render, whatever its code does.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sound/pc98_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto sound = zolta::sound::Pc98Sound::create(std::span<const uint8_t>(data, size), 48000, error);
  if (!sound) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  sound->play(static_cast<zolta::sound::Pc98Song>(size % 6));
  float out[1200];
  sound->render(out, 1200);
  for (const float v : out) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  return 0;
}
