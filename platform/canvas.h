// The CPU-side pixel surface of every 2D screen: filled rectangles and text in the
// built-in 8x8 font, shown by the presenter whole or as an overlay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolta {

struct Canvas {
  // One text() call: what it was asked to draw, and where its lit pixels went, unclipped:
  // the box from its leftmost to its rightmost lit column and from its top to its bottom
  // lit row (all 0 for a text that lights none).
  struct TextRun {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    std::string text;
    int32_t at_x = 0;
    int32_t at_y = 0;
    uint32_t colour = 0;
    int32_t size = 1;
    bool bold = false;
  };

  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;         // integer enlargement on the screen
  uint32_t background = 0;   // 0xRRGGBB of the last reset: margin, or transparent as an overlay
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row-major, top byte 0
  // When set, every text() adds its run here, whether or not it fits: what a check of a
  // screen's layout reads (reset keeps it).
  std::vector<TextRun>* text_runs = nullptr;

  void reset(int w, int h, int s, uint32_t colour);
  // Clipped to the canvas; empty or negative sizes fill nothing.
  void fill_rect(int x, int y, int w, int h, uint32_t colour);
  // UTF-8 text, one glyph a character (glyph_of), top-left corner at (x, y); each glyph
  // advances 8 x size; bold widens lit pixels by one.
  void text(int x, int y, std::string_view text, uint32_t colour, int size, bool bold);
};

}  // namespace zolta
