// A per-pixel shadow of the 64 KB EGA page that follows the game's own 2D drawing
// (texts, fills, copies, sprites, picture unpacks) through watches on its routines.
//
// The shadow covers A000:0000-A000:FFFF. A page offset is linear - A0000h for a
// guest address inside that range and 10000h (outside: ignored) otherwise; areas
// wrap at the page's end. Each page byte holds 8 pixels, the leftmost in bit 7.
// Tags, one per pixel: 0-15 drawn by a tracked routine in that EGA colour; 0xFE the
// game's pixel stays whatever it shows (sprites, unrevealed transition bytes);
// 0xFF nothing tracked. Glyph marks, one per page byte: 0 none; row r of a glyph of
// `count` rows holds the low byte of ((count x 16 + 240) OR (r + 1)), so a 10-row
// glyph marks 0x91-0x9A and a 7-row glyph 0x61-0x67.
//
// The watched routines and variables are those of ZOLTA.EXE 1.1 after it unpacked
// itself, with its code segment at 4009h (linear 40090h + offset); see kWatches in
// the source for the table of addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/machine.h"

namespace zolta::graphics {

class DrawTracker {
 public:
  // An area of the page: `width` bytes per row, `stride` bytes from row to row.
  struct Rect {
    int offset = 0x10000;  // page offset of the top-left byte; 0x10000 or more: outside
    int width = 0;
    int height = 0;
    int stride = 0;
  };

  static constexpr uint8_t kNone = 0xFF;
  static constexpr uint8_t kKeep = 0xFE;
  static constexpr int kOutside = 0x10000;
  static constexpr int kRevealBytes = 0x4000;  // the transition map: one 640x200 or 320x200 picture

  // The watched code: the linear address of each watch, in the order they are added.
  static constexpr int kWatchCount = 19;
  static const uint32_t kWatchAddresses[kWatchCount];

  // Adds the watches to the machine's CPU. The machine must outlive the tracker.
  explicit DrawTracker(host::Machine& machine);
  // Removes every watch by its id.
  ~DrawTracker();
  DrawTracker(const DrawTracker&) = delete;
  DrawTracker& operator=(const DrawTracker&) = delete;

  // The page offset of segment:offset (kOutside when it is not in A0000h-AFFFFh).
  static int page_offset(uint32_t segment, uint32_t offset);

  void log(const std::string& line) const;

  // The shadow of the page on display projected onto a frame of width x height
  // palette indices: `tags` gets a tag per pixel (kNone where no tracked pixel
  // still shows), `marks` the glyph mark of each pixel's page byte. False, with
  // both untouched, for a null frame, no tracked drawing since the last mode
  // set, a width other than 640 or 320, or no rows; else true when some tag or
  // mark was set.
  bool overlay(const uint8_t* frame, int width, int height, std::vector<uint8_t>& tags,
               std::vector<uint8_t>& marks);

  // The shadow operations the watches perform.
  void clear(Rect area, const char* name);
  void fill(Rect area, uint8_t colour);
  void copy(Rect from, Rect to, bool logged);
  void xor_colour(Rect area, uint8_t colour);
  void glyph(uint32_t offset, int stride, const uint8_t* rows, int count, uint8_t colour);
  void text_88eb(const host::Cpu& cpu);
  void text_f3e1(const host::Cpu& cpu);
  void text_5d55(const host::Cpu& cpu);
  void sprite_mask(const host::Cpu& cpu);
  void transition_start(const host::Cpu& cpu);
  void transition_step(const host::Cpu& cpu);
  void transition_end();
  void mode_set();

  host::Machine& machine;
  std::vector<uint64_t> watch_ids;
  std::vector<uint8_t> tags;   // 0x80000: page byte x 8 + pixel
  std::vector<uint8_t> marks;  // 0x10000: one per page byte
  bool drawn = false;
  int transition_page = kOutside;
  std::vector<uint8_t> revealed;  // kRevealBytes, per byte from the transition page's start
  std::function<void(const std::string&)> draw_log;

 private:
  uint8_t mem8(uint32_t linear) const;
  uint16_t mem16(uint32_t linear) const;
  bool logging() const { return static_cast<bool>(draw_log); }
};

}  // namespace zolta::graphics
