/*
 * Turns four-plane picture data into one colour index per pixel and pulls the 16-colour palette
 * out of an executable. The decoder takes no size from the data itself, so decoding by name looks
 * it up in a fixed table and passes it to the sized decode, which does the checks and the
 * unpacking. The palette path is separate: it searches for known machine code and reads the levels
 * behind it. Results are stored only once every check has passed, so a failed call leaves out as
 * it was.
 */
#include "assets/pc98_picture.h"

#include <algorithm>
#include <cctype>

#include "assets/dos_picture.h"

namespace zolta::assets {

namespace {

// Each width must be a multiple of 8, or decode_pc98_pic refuses the picture. Names must be unique
// without case, since the lookup returns the first match.
constexpr std::array<Pc98PicInfo, 18> kPics = {{
    {"TITLE.PIC", 640, 200, "title screen (same pixels as DOS TITLE.BIN)"},
    {"GARAGE.PIC", 640, 200,
     "garage (DOS GARAGE.BIN with \"NORMAL\" for \"STOCK\" and the graph grid drawn in)"},
    {"HIGHSC.PIC", 640, 200, "high scores (same as DOS)"},
    {"MAPPIC.PIC", 640, 200, "course map (same as DOS)"},
    {"WINNER.PIC", 640, 200, "winner (same as DOS)"},
    {"EGAPIC.PIC", 640, 200, "opponent selection, at twice the DOS EGAPIC.BIN's 320 width"},
    {"DASH.PIC", 640, 80, "race dashboard, twice the DOS dash's width"},
    {"CRASH0.PIC", 352, 128, "crash picture (DOS 176x128)"},
    {"CRASH1.PIC", 352, 128, "crash picture (DOS 176x128)"},
    {"LOSER0.PIC", 352, 128, "lost to the Porsche (DOS 176x128)"},
    {"LOSER1.PIC", 352, 128, "lost to the Lamborghini (DOS 176x128)"},
    {"LOSER2.PIC", 352, 128, "lost to the Testarossa (DOS 176x128)"},
    {"LOSER3.PIC", 352, 128, "lost to the F40 (DOS 176x128)"},
    {"PENALTY.PIC", 208, 121, "notice to appear (same as DOS)"},
    {"EGASKILL.PIC", 160, 99, "skill level licence plates (same as DOS)"},
    {"HORIZON0.PIC", 3200, 24, "horizon panorama (same as DOS)"},
    {"HORIZON1.PIC", 3200, 24, "horizon panorama (same as DOS)"},
    {"HORIZON2.PIC", 3200, 24, "horizon panorama (same as DOS)"},
}};

// The palette-loading routine: mov al,ah; out 0A8h,al; lodsb; out 0ACh,al; lodsb;
// out 0AAh,al; lodsb; out 0AEh,al; inc ah; loop; ret. The 16 entries follow it.
constexpr std::array<uint8_t, 18> kPaletteRoutine = {0x8A, 0xC4, 0xE6, 0xA8, 0xAC, 0xE6,
                                                     0xAC, 0xAC, 0xE6, 0xAA, 0xAC, 0xE6,
                                                     0xAE, 0xFE, 0xC4, 0xE2, 0xEF, 0xC3};

void fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

}  // namespace

const Pc98PicInfo* pc98_pic_info(std::string_view name) {
  for (const Pc98PicInfo& info : kPics) {
    if (info.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      // The cast matters: toupper is undefined for the negative values a plain char may hold.
      same = std::toupper(static_cast<unsigned char>(name[i])) ==
             std::toupper(static_cast<unsigned char>(info.name[i]));
    }
    if (same) return &info;
  }
  return nullptr;
}

std::span<const Pc98PicInfo> pc98_pics() { return kPics; }

bool decode_pc98_pic(std::span<const uint8_t> data, int width, int height, Pc98Pic& out,
                     std::string* error) {
  if (width < 1 || width > 8192 || height < 1 || height > 8192 || width % 8 != 0) {
    fail(error, "invalid picture size");
    return false;
  }
  // Bytes in one plane, at eight pixels a byte: 640 by 200 gives 16000, so the file needs 64000
  // bytes. Extra bytes at the end are accepted.
  const size_t n = static_cast<size_t>(height) * static_cast<size_t>(width / 8);
  if (data.size() < 4 * n) {
    fail(error, "picture needs " + std::to_string(4 * n) + " bytes, got " + std::to_string(data.size()));
    return false;
  }
  std::vector<uint8_t> pixels(8 * n, 0);
  planes_to_indices(data.data(), n, pixels.data());
  out.width = width;
  out.height = height;
  out.pixels = std::move(pixels);
  return true;
}

bool decode_pc98_pic(std::string_view name, std::span<const uint8_t> data, Pc98Pic& out,
                     std::string* error) {
  const Pc98PicInfo* info = pc98_pic_info(name);
  if (!info) {
    fail(error, "unknown picture " + std::string(name));
    return false;
  }
  return decode_pc98_pic(data, info->width, info->height, out, error);
}

bool read_pc98_palette(std::span<const uint8_t> exe, std::array<Pc98Color, 16>& out) {
  if (exe.size() < kPaletteRoutine.size()) return false;
  const auto at = std::search(exe.begin(), exe.end(), kPaletteRoutine.begin(), kPaletteRoutine.end());
  if (at == exe.end()) return false;
  const size_t start = static_cast<size_t>(at - exe.begin()) + kPaletteRoutine.size();
  if (exe.size() - start < 48) return false;
  std::array<Pc98Color, 16> palette{};
  for (size_t i = 0; i < 16; ++i) {
    // The order is the one in which the routine sends the bytes out: red to 0ACh, green to 0AAh,
    // blue to 0AEh.
    const uint8_t r = exe[start + 3 * i], g = exe[start + 3 * i + 1], b = exe[start + 3 * i + 2];
    // A level above 15 can't be a palette entry. Only the first match of the routine is tried.
    if (r > 15 || g > 15 || b > 15) return false;
    palette[i] = {r, g, b};
  }
  out = palette;
  return true;
}

uint32_t pc98_rgb(Pc98Color c) {
  // 0x11 repeats the 4-bit level in both halves of a byte: 11 becomes 0xBB and 15 becomes 0xFF. A
  // level above 15 would spill out of its byte.
  return (static_cast<uint32_t>(c.r) * 0x11u) << 16 | (static_cast<uint32_t>(c.g) * 0x11u) << 8 |
         static_cast<uint32_t>(c.b) * 0x11u;
}

}  // namespace zolta::assets
