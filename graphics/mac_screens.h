// The Macintosh screens' handlers (dashboard and course map), which load their pictures
// once with the art, and the guest-memory readers and drawing helpers they share.
//
// Guest addresses (linear; the game's data segment 224Ah starts at 224A0h):
//   25F41h (224A:3AA1)  u16 speed           4591Fh (outside it)  u16 engine speed
//   251E5h (224A:2D45)  u16 gear            251E7h (224A:2D47)  u8 gear count
//   251F0h, 24F77h, 251F1h (224A:2D50, 2AD7, 2D51)  flags, read and not shown
//   25024h (224A:2B84)  i16 side state      25027h (224A:2B87)  i16 aux state
//   321B0h (224A:FD10)  u16 course 1-4      3187Eh (224A:F3DE)  the DOS font, 96 glyphs x 10 rows
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/art_files.h"
#include "graphics/image.h"
#include "graphics/screen_handler.h"

namespace zolta::graphics {

inline constexpr uint32_t kSpeedAddress = 0x25F41;
inline constexpr uint32_t kRevsAddress = 0x4591F;
inline constexpr uint32_t kGearAddress = 0x251E5;
inline constexpr uint32_t kGearCountAddress = 0x251E7;
inline constexpr uint32_t kFlagAAddress = 0x251F0;
inline constexpr uint32_t kFlagBAddress = 0x24F77;
inline constexpr uint32_t kFlagCAddress = 0x251F1;
inline constexpr uint32_t kSideAddress = 0x25024;
inline constexpr uint32_t kAuxAddress = 0x25027;
inline constexpr uint32_t kCourseAddress = 0x321B0;
inline constexpr uint32_t kFontAddress = 0x3187E;

// A gauge's lit pixels beyond this many give no dashboard handler ("gauge too large").
inline constexpr int kMaxGaugePixels = 65536;
// Inset maps larger than this on a side are shown without their labels.
inline constexpr int kMaxLabelledMapSide = 512;

// The dashboard's values in guest memory.
struct DashState {
  int32_t speed = 0;
  int32_t revs = 0;
  int32_t gear = 0;
  int32_t gear_count = 4;
  bool flag_a = false;
  bool flag_b = false;
  bool flag_c = false;
  int32_t side_state = 0;
  int32_t aux_state = 0;
};
// The defaults without memory.
DashState read_dash_state(const uint8_t* memory);

// 65 fill levels (0 to 64) of the lit gauge's pixels that differ from `base`, filling
// from the gauge's foot outward.
std::vector<Image> gauge_steps(const Image& lit, const Image& base);

// The gauge bar's level 0-64 for a speed or an engine speed.
int speed_level(int speed);
int revs_level(int revs);
// The gear picture (0-20) for a gear and the car's gear count.
int gear_picture(int gear, int gear_count);

// The course chosen in the game: the word at kCourseAddress when it is 1 to 4, else 0;
// 0 without memory.
int read_map_course(const uint8_t* memory);

// The DOS game's text font: characters 32-127, 10 rows each, bit 7 leftmost.
struct DosFont {
  std::array<uint8_t, 960> glyphs{};
  bool valid = false;
};
// Valid when the space glyph is empty and more than 200 glyph rows are not.
DosFont read_dos_font(const uint8_t* memory);
// Draws `text` at (x, y), each glyph pixel a scale x scale block of `colour`; returns
// the x after the text. Bytes below 33 and from 128 on only advance.
int draw_text(Image& image, const DosFont& font, const std::string& text, int x, int y, int scale, uint32_t colour);
// Moves the frame pixels of `src` whose colour bit is set in `colours` into `out.moved`
// (others become transparent there) and appends the piece {src clipped, dst}.
void move_pixels(const FrameView& frame, IRect src, uint16_t colours, FRect dst, Composite& out);

// Each returns null when a picture it needs is missing (its warning appended).
std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles& files, std::vector<std::string>& warnings);
std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles& files, std::vector<std::string>& warnings);

}  // namespace zolta::graphics
