#include "ui/race_notice.h"

#include <algorithm>
#include <string>

#include "ui/key_sheet.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kBorder = 0x2E3A5C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kHeadline = 0xFFC23C;
constexpr uint32_t kDetail = 0xD6DAE4;
constexpr int kTop = 8;
constexpr int kPadding = 10;
constexpr int kLine = 11;

}  // namespace

void start_race_overlay(Canvas& canvas, int width, int height) {
  const int s = key_sheet_scale(width, height);
  canvas.reset(std::max(1, width / s), std::max(1, height / s), s, kKeySheetKey);
}

void draw_race_notice(Canvas& canvas, std::string_view headline, std::string_view detail) {
  const size_t cells = static_cast<size_t>(std::max(4, (canvas.width - 2 * kPadding - 2) / 8));
  const std::string top = fit_right(std::string(headline), cells);
  const std::string under = fit_right(std::string(detail), cells);
  const int w = 8 * static_cast<int>(std::max(top.size(), under.size())) + 2 * kPadding;
  const int h = 8 + 2 * kPadding + (under.empty() ? 0 : kLine);
  const int x = (canvas.width - w) / 2;
  canvas.fill_rect(x - 1, kTop - 1, w + 2, h + 2, kBorder);
  canvas.fill_rect(x, kTop, w, h, kBackground);
  canvas.text(x + kPadding, kTop + kPadding, top, kHeadline, 1, false);
  if (!under.empty()) canvas.text(x + kPadding, kTop + kPadding + kLine, under, kDetail, 1, false);
}

}  // namespace zolta::ui
