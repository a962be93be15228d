/*
 * Draws filled rectangles and bitmap text into an array of colours stored row by row. reset sets
 * the size and allocates the array to match, which fill_rect relies on when it computes positions.
 * Text is drawn through fill_rect too, so clipping happens in that one place. While `text_runs` is
 * set, each drawn string is also recorded with the box around its lit pixels.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>

#include "platform/characters.h"
#include "platform/font.h"

namespace zolta {

// Negative sizes become 0, which leaves an empty array that fill_rect never touches.
void Canvas::reset(int w, int h, int s, uint32_t colour) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  scale = s;
  background = colour;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

void Canvas::fill_rect(int x, int y, int w, int h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  // Computed in 64 bits so that a far-off rectangle cannot overflow.
  const int x1 = static_cast<int>(std::min<int64_t>(width, int64_t{x} + w));
  const int y1 = static_cast<int>(std::min<int64_t>(height, int64_t{y} + h));
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row) {
    auto start = pixels.begin() + static_cast<std::ptrdiff_t>(row) * width;
    std::fill(start + x0, start + x1, colour);
  }
}

namespace {

// Measures without clipping, so the box can reach outside the canvas. Text with no lit pixels,
// such as spaces, returns early with the box as TextRun initialises it.
Canvas::TextRun text_run(int x, int y, std::string_view text, uint32_t colour, int size, bool bold) {
  int64_t left = INT64_MAX;
  int64_t right = INT64_MIN;
  int top = 8;
  int bottom = -1;
  int64_t pen = x;
  for (size_t at = 0; at < text.size();) {
    const Glyph& glyph = glyph_of(next_character(text, at));
    for (int r = 0; r < 8; ++r) {
      const uint8_t bits = glyph[static_cast<size_t>(r)];
      if (bits == 0) continue;
      top = std::min(top, r);
      bottom = std::max(bottom, r);
      // Bit 0 is the leftmost pixel. A row with bits 3 and 4 lit at size 2 spans 6 to 10 from the
      // pen, or to 11 in bold.
      left = std::min<int64_t>(left, pen + std::countr_zero(bits) * size);
      right = std::max<int64_t>(right, pen + (8 - std::countl_zero(bits)) * size + (bold ? 1 : 0));
    }
    pen += int64_t{8} * size;
  }
  Canvas::TextRun run;
  run.text = std::string(text);
  run.at_x = x;
  run.at_y = y;
  run.colour = colour;
  run.size = size;
  run.bold = bold;
  if (bottom < 0) return run;
  run.x = static_cast<int32_t>(left);
  run.y = y + top * size;
  run.w = static_cast<int32_t>(right - left);
  run.h = (bottom - top + 1) * size;
  return run;
}

}  // namespace

void Canvas::text(int x, int y, std::string_view text, uint32_t colour, int size, bool bold) {
  // Recorded before drawing, so even text wholly outside the canvas gets its run.
  if (text_runs != nullptr) text_runs->push_back(text_run(x, y, text, colour, size, bold));
  const int extra = bold ? 1 : 0;
  int64_t pen = x;
  for (size_t at = 0; at < text.size();) {
    // The pen only moves right, so nothing after this point could be visible.
    if (pen >= width) break;
    const Glyph& glyph = glyph_of(next_character(text, at));
    for (int r = 0; r < 8; ++r) {
      const uint8_t bits = glyph[static_cast<size_t>(r)];
      // One block per run of lit pixels in the row.
      for (int b = 0; b < 8;) {
        if (((bits >> b) & 1) == 0) {
          ++b;
          continue;
        }
        const int first = b;
        while (b < 8 && ((bits >> b) & 1)) ++b;
        // Bold widens each block by one pixel whatever the size, matching the extra pixel in
        // text_run's right edge.
        fill_rect(static_cast<int>(pen + first * size), y + r * size, (b - first) * size + extra, size, colour);
      }
    }
    pen += int64_t{8} * size;
  }
}

}  // namespace zolta
