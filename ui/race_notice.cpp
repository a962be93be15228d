/*
 * Places and paints the race notice in canvas units, each covering scale output pixels a side.
 * start_race_overlay sizes the canvas first, race_notice_top turns a height in the output into a
 * canvas row, and draw_race_notice takes such a row as its top.
 */
#include "ui/race_notice.h"

#include <algorithm>
#include <string>

#include "platform/presenter_geometry.h"
#include "ui/key_sheet.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kBorder = 0x2E3A5C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kHeadline = 0xFFC23C;
constexpr uint32_t kDetail = 0xD6DAE4;
constexpr int kSheetTop = 8;
constexpr float kPictureTop = 30.0f / 200.0f;  // of the picture's height
constexpr int kPadding = 10;
constexpr int kLine = 11;

}  // namespace

void start_race_overlay(Canvas& canvas, int width, int height) {
  const int s = key_sheet_scale(width, height);
  canvas.reset(std::max(1, width / s), std::max(1, height / s), s, kKeySheetKey);
}

int race_notice_top(const Canvas& canvas, int width, int height, bool key_sheet) {
  if (key_sheet) return kSheetTop;
  const SDL_FRect box = picture_box(width, height);
  const int s = std::max(1, canvas.scale);
  const int canvas_top = (height - canvas.height * s) / 2;  // the overlay is centred in the output
  // Output pixels become canvas rows: a picture at y 0 and 400 high, under a 200-row canvas at
  // scale 2, gives (60 - 0) / 2 = 30.
  return std::max(0, (static_cast<int>(box.y + box.h * kPictureTop) - canvas_top) / s);
}

void draw_race_notice(Canvas& canvas, int top, std::string_view headline, std::string_view detail) {
  // The last 2 leaves room for the border's columns: a canvas 320 wide gives 37 cells, so a panel
  // of at most 316, or 318 with its border.
  const size_t cells = static_cast<size_t>(std::max(4, (canvas.width - 2 * kPadding - 2) / 8));
  const std::string first = fit_right(std::string(headline), cells);
  const std::string under = fit_right(std::string(detail), cells);
  const int w = 8 * static_cast<int>(std::max(first.size(), under.size())) + 2 * kPadding;
  const int h = 8 + 2 * kPadding + (under.empty() ? 0 : kLine);
  const int x = (canvas.width - w) / 2;
  canvas.fill_rect(x - 1, top - 1, w + 2, h + 2, kBorder);
  canvas.fill_rect(x, top, w, h, kBackground);
  canvas.text(x + kPadding, top + kPadding, first, kHeadline, 1, false);
  if (!under.empty()) canvas.text(x + kPadding, top + kPadding + kLine, under, kDetail, 1, false);
}

}  // namespace zolta::ui
