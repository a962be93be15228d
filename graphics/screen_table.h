// The art substitution's fixed knowledge of the DOS screens: which screens and sprites
// can be replaced, where their DOS pictures come from and appear, and the art of each version.
//
// Coordinates: frame pixels (the 640x200 or 320x200 emulated frame), DOS-picture
// pixels (the row's DOS picture, origin at its top-left corner) and art pixels (the
// replacing Image). DOS pictures without a file and without fills live in the game's
// program image, their offset counted from linear 10000h where ZOLTA.EXE is loaded.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/composite.h"

namespace zolta::graphics {

enum class Screen : int {
  none = 0,
  title,
  garage,
  opponents,
  high_scores,
  winner,
  dashboard,
  crash0,
  crash1,
  loser0,
  loser1,
  loser2,
  loser3,
  course_map,
  dashboard_left,
  dashboard_right,
  title_logo,
  title_presents,
  title_car,
  ticket,
  officer,
  excuses,
  penalty,
};

// Which version's art replaces the DOS screens; dos means none.
enum class Art : int { dos = 0, pc98, mac };

// How art is placed over the frame rectangle where its DOS picture was found, on a
// 4:3 display: stretch fills it; contain and cover keep square art pixels inside or
// over it, centred; width fills its width, bottom edges together; sprite uses the
// parent's art scale, centred (or bottom-aligned), and keeps the PICT's transparency.
enum class Fit : int { stretch = 0, contain, cover, width, sprite };

// "DOS", "PC-98", "Mac"; "?" for any other value.
const char* art_name(Art art);
// The screen's name for diagnostics ("none", "title", ..., "penalty"); "?" above 22.
const char* screen_name(Screen screen);

// A piece of the frame moved onto the art.
struct Remap {
  IRect src;  // frame pixels
  IRect dst;  // art pixels
  bool from_frame = false;  // all frame pixels, not only the game's own
  int32_t drop_colour = -1;  // this colour index is left out; -1 none
  uint16_t colours = 0;      // when not 0, only indices whose bit is set
};

// A highlight drawn on the art while the frame shows a selection.
struct Indicator {
  IRect dos_rect;  // frame pixels
  int32_t colour = 0;
  int32_t min_count = 0;  // active with at least this many pixels of `colour` in dos_rect
  int32_t art_x = 0;
  int32_t art_y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t frame_colour = 0;  // 0xAARRGGBB of a drawn frame
  int32_t pict = 0;           // when not 0, this PICT at its own size instead of a frame
};

// One step of composing a Macintosh canvas: a PICT at (x, y), or `rect` filled with `colour`.
struct Paint {
  int32_t pict = 0;
  int32_t x = 0;
  int32_t y = 0;
  IRect rect;
  uint32_t colour = 0;
};

// The art of one version for one row.
struct ArtSpec {
  const char* pc98_file = nullptr;
  int32_t pict = 0;
  Fit fit = Fit::stretch;
  bool close_gaps = false;
  std::vector<IRect> keep;             // frame pixels always shown over the art
  std::vector<IRect> hide;             // frame pixels never shown in place
  std::vector<Remap> remaps;
  std::vector<Indicator> indicators;
  std::vector<IRect> keep_in_picture;  // DOS-picture pixels, with use_keep_in_picture
  std::vector<std::pair<int32_t, IRect>> keep_for_course;
  int32_t pc98_offset = 0;  // pc98_width > 0: raw picture at this offset of pc98_file
  int32_t pc98_width = 0;
  int32_t pc98_height = 0;
  int32_t canvas_width = 0;  // > 0: the art is a canvas made from `paints`
  int32_t canvas_height = 0;
  std::vector<Paint> paints;
  IRect content;  // art pixels standing for the DOS picture; empty: all
  bool list_mode = false;
  uint32_t list_address = 0;
  int32_t list_base = 0;
  int32_t list_step = 1;
  int32_t handler = 0;  // 1 the Macintosh dashboard, 2 the Macintosh course map
  int32_t mask_pict = 0;
  bool bottom = false;
};

// One row of the table.
struct ScreenSpec {
  Screen screen = Screen::none;
  const char* dos_file = nullptr;  // none: fills, or else program memory
  int32_t dos_offset = 0;
  int32_t dos_width = 0;
  int32_t dos_height = 0;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  int32_t dos_x = 0;  // < 0: searched anywhere in the frame
  int32_t dos_y = 0;
  float threshold = 0;
  bool whole_screen = false;
  ArtSpec pc98;
  ArtSpec mac;
  IRect match_rect;  // DOS-picture pixels compared; empty: all
  int32_t match_xor = 0;
  bool dos_sprite = false;
  Screen parent = Screen::none;
  std::vector<std::pair<IRect, uint8_t>> dos_fills;
};

// The 26 rows, in order.
std::vector<ScreenSpec> make_table();

}  // namespace zolta::graphics
