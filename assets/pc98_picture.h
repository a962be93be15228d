// The PC-98 version's ".PIC" pictures and its palette: the table of known pictures,
// the planar decoder, the palette search in the PC-98 executable and 24-bit colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::assets {

// A decoded picture: width x height colour indices 0 to 15, row by row.
struct Pc98Pic {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// One palette entry: the PC-98's 4-bit analog levels, 0 to 15 each.
struct Pc98Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// One known picture: its file name, size and a description for people.
struct Pc98PicInfo {
  std::string_view name;
  int width;
  int height;
  std::string_view text;
};

// The palette of the PC-98 version 1.02J, used when an executable's palette is not found.
inline constexpr std::array<Pc98Color, 16> kPc98Palette = {{
    {0, 0, 0},  {0, 0, 11},  {0, 11, 0},  {0, 11, 11},  {11, 0, 0},  {11, 0, 11},  {11, 11, 0},  {11, 11, 11},
    {4, 4, 4},  {4, 4, 15},  {4, 15, 4},  {4, 15, 15},  {15, 4, 4},  {15, 4, 15},  {15, 15, 4},  {15, 15, 15},
}};

// The first known picture whose name equals `name` ignoring case; null when none.
const Pc98PicInfo* pc98_pic_info(std::string_view name);

// The 18 known pictures.
std::span<const Pc98PicInfo> pc98_pics();

// Decodes a picture of the given size. On failure `out` is unchanged and, when
// `error` is not null, it receives the reason.
bool decode_pc98_pic(std::span<const uint8_t> data, int width, int height, Pc98Pic& out,
                     std::string* error);

// Decodes a known picture by its name.
bool decode_pc98_pic(std::string_view name, std::span<const uint8_t> data, Pc98Pic& out,
                     std::string* error);

// Finds the 16-colour palette behind the palette-loading routine in a PC-98 executable.
bool read_pc98_palette(std::span<const uint8_t> exe, std::array<Pc98Color, 16>& out);

// 0xRRGGBB of a palette entry, each level times 0x11.
uint32_t pc98_rgb(Pc98Color c);

}  // namespace zolta::assets
