// The PICT player shared by the opcode reader and the drawing operations: a
// bounds-checked reader of the picture's bytes and the QuickDraw drawing state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/pict.h"

namespace zolta::assets::pict_internal {

struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

enum class Shape { kRect = 0, kRoundRect = 1, kOval = 2 };
enum Verb { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

inline constexpr int kMaxSide = 8192;
inline constexpr int64_t kMaxPixels = 0x2000000;
inline constexpr int64_t kFar = 1 << 24;

// Reads big-endian numbers; a short read clears ok and yields 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const uint8_t* here() const { return data_ + pos_; }
  bool has(uint64_t n) const { return ok_ && pos_ <= size_ && size_ - pos_ >= n; }
  void seek(size_t pos) { pos_ = pos; }
  void fail() {
    ok_ = false;
    pos_ = size_;
  }

  uint8_t u8() { return has(1) ? data_[pos_++] : (fail(), 0); }
  uint16_t u16() {
    if (!has(2)) return fail(), 0;
    const uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    const uint32_t high = u16();
    return (high << 16) | u16();
  }
  Rect rect() {
    Rect r;
    r.top = s16();
    r.left = s16();
    r.bottom = s16();
    r.right = s16();
    return r;
  }
  // Passes n bytes over; a shortage clears ok.
  bool skip(uint64_t n) {
    if (!has(n)) return fail(), false;
    pos_ += static_cast<size_t>(n);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A region read from the picture: its bounds and, when asked for, a mask of
// one byte per raster pixel.
struct Region {
  Rect bounds;
  int size = 0;
  std::vector<uint8_t> mask;
};

enum class RegionRead { kFailed, kIgnored, kRead };

class Player {
 public:
  Player(Reader reader, Pict& out, bool version2) : in(reader), pict(out), v2(version2) {}

  // Plays the opcodes from the reader's position; false with error set on failure.
  bool play(std::string& error);

  // Drawing operations (pict_draw.cpp).
  void op_line(int x0, int y0, int x1, int y1);
  void op_shape(Shape shape, int verb, const Rect& rect);
  void op_poly(int verb);
  void op_region(int verb);
  void op_bits(uint16_t opcode);
  // A mask is built when the region's size word is at least min_mask_size.
  RegionRead read_region(int min_mask_size, Region& region);
  // Reads rows of pixel data into out (or drops them when out is null).
  bool read_rows(int rows, int row_bytes, int row_length, bool packed, int unit, std::vector<uint8_t>* out);
  void skip_pixpat();
  // The raster position of a picture coordinate. Positions farther off than
  // kFar are held there: no drawing that far off reaches the raster.
  int rx(int64_t h) const { return to_raster(h - frame_left); }
  int ry(int64_t v) const { return to_raster(v - frame_top); }
  static int to_raster(int64_t p) { return static_cast<int>(std::clamp<int64_t>(p, -kFar, kFar)); }

  // Ends the opcode in hand with a text of its own.
  void fail(const char* text) {
    reason = text;
    in.fail();
  }

  Reader in;
  Pict& pict;
  bool v2;
  // An operation that fails clears the reader's ok flag and, when it has a text
  // of its own, leaves it here.
  std::string reason;

  // Drawing state.
  int64_t frame_left = 0;  // Origin opcodes may move it far
  int64_t frame_top = 0;
  int clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
  std::vector<uint8_t> clip_mask;  // empty: none
  const std::vector<uint8_t>* bits_mask = nullptr;
  uint32_t fg = 0x000000;
  uint32_t bg = 0xFFFFFF;
  std::array<uint8_t, 8> pen_pat{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::array<uint8_t, 8> fill_pat{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::array<uint8_t, 8> bk_pat{};
  int pen_w = 1;
  int pen_h = 1;
  int pen_mode = 8;
  int pen_x = 0;
  int pen_y = 0;
  int text_x = 0;
  int text_y = 0;
  int text_font = 0;
  int text_size = 0;
  int text_face = 0;
  int oval_w = 0;
  int oval_h = 0;
  std::array<Rect, 4> last_rect{};  // rectangles, rounded rectangles, ovals, arcs

 private:
  bool step(uint16_t opcode, std::string& error);
  bool text(int dx, int dy, bool absolute);
  void plot(int x, int y, uint32_t color);
  void pat_plot(int x, int y, const std::array<uint8_t, 8>& pattern, int mode);
  void verb_plot(int x, int y, int verb);
};

}  // namespace zolta::assets::pict_internal
