// Fuzz target: the PC-98 picture decoder and the palette search.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "assets/pc98_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  const std::span<const uint8_t> input(data, size);
  std::array<Pc98Color, 16> palette = kPc98Palette;
  read_pc98_palette(input, palette);
  for (const Pc98Color& c : palette) {
    if (c.r > 15 || c.g > 15 || c.b > 15) __builtin_trap();
  }
  Pc98Pic pic;
  std::string error;
  if (size >= 4) {
    // The width runs from -8 to 65527 and the height from 0 to 8999, so zero, negative and
    // oversized values reach the decoder too.
    const int width = static_cast<int>(data[0] | (data[1] << 8)) - 8;
    const int height = static_cast<int>(data[2] | (data[3] << 8)) % 9000;
    if (decode_pc98_pic(input.subspan(4), width, height, pic, &error) &&
        pic.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
      __builtin_trap();
    }
    // Byte 0 serves again to pick a known picture; here the whole input is pixel data, and pic
    // still holds what the first decode left.
    const auto& info = pc98_pics()[data[0] % pc98_pics().size()];
    decode_pc98_pic(info.name, input, pic, &error);
  }
  return 0;
}
