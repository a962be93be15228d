/*
 * Draws the key help over a race and can rename its keys for the player's keyboard layout.
 * key_sheet_keys builds the renamed texts row for row from the two tables, and draw_key_sheet
 * takes them by pointer or falls back on the tables' own. The scale is chosen first; the panel is
 * then centred in a canvas of the scaled-down size.
 */
#include "ui/key_sheet.h"

#include <algorithm>

namespace zolta::ui {
namespace {

constexpr int kPanelW = 488;
constexpr int kPanelH = 298;
// The rows above the panel that the link's notice takes (see race_notice_top).
constexpr int kNoticeRoom = 50;
constexpr uint32_t kBorder = 0x2E3A5C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kTitle = 0xFFC23C;
constexpr uint32_t kKeyText = 0xEEF0F4;
constexpr uint32_t kAction = 0xC5CAD6;
constexpr uint32_t kFooter = 0xD6DAE4;
constexpr uint32_t kHint = 0x7C8396;

template <size_t N>
void draw_column(Canvas& canvas, const std::array<KeyRow, N>& rows, const std::array<std::string, N>* keys, int x,
                 int y) {
  for (size_t i = 0; i < N; ++i) {
    const KeyRow& row = rows[i];
    // The table's own key decides what is a heading, so a renamed text that comes back empty
    // doesn't turn its row into one.
    if (row.key.empty()) canvas.text(x, y, row.action, kTitle, 1, false);
    else {
      canvas.text(x, y, keys != nullptr ? std::string_view((*keys)[i]) : row.key, kKeyText, 1, false);
      canvas.text(x + 96, y, row.action, kAction, 1, false);
    }
    y += 11;
  }
}

// One key of a table's text: a single character names a key by its position.
std::string layout_key(std::string_view key, const KeyLabel& label) {
  if (key.size() == 1) return label(key);
  // "1-6" asks for the labels of "1" and "6"; a lone "-" was already taken as a single key above.
  if (key.size() == 3 && key[1] == '-') return label(key.substr(0, 1)) + "-" + label(key.substr(2, 1));
  return std::string(key);
}

template <size_t N>
std::array<std::string, N> layout_keys(const std::array<KeyRow, N>& rows, const KeyLabel& label) {
  std::array<std::string, N> keys;
  for (size_t i = 0; i < N; ++i) keys[i] = layout_key_text(rows[i].key, label);
  return keys;
}

}  // namespace

std::string layout_key_text(std::string_view keys, const KeyLabel& label) {
  std::string out;
  for (size_t at = 0; at <= keys.size();) {
    // Two spaces part the keys: "1-6  0" gives "1-6", then "0". After the last key find gives
    // npos, which min turns into the size, and `at` then lands past the end and stops the loop.
    const size_t gap = std::min(keys.find("  ", at), keys.size());
    if (!out.empty()) out += "  ";
    out += layout_key(keys.substr(at, gap - at), label);
    at = gap + 2;
  }
  return out;
}

KeySheetKeys key_sheet_keys(const KeyLabel& label) { return {layout_keys(kLeft, label), layout_keys(kRight, label)}; }

int key_sheet_scale(int width, int height, bool notice) {
  // 1920 x 1080 gives min(1080 / 322, 1920 / 512) = 3. A small output divides to 0, which becomes
  // 1 because draw_key_sheet divides by the scale.
  const int s = std::min(height / (notice ? kNoticeRoom + kPanelH + 12 : kPanelH + 24), width / 512);
  return s < 2 ? 1 : s;
}

void draw_key_sheet(Canvas& canvas, int width, int height, bool paused, bool notice, const KeySheetKeys* keys,
                    bool pad) {
  const int s = key_sheet_scale(width, height, notice);
  canvas.reset(std::max(1, width / s), std::max(1, height / s), s, kKeySheetKey);
  const int x0 = (canvas.width - kPanelW) / 2;
  // With a notice at 1080 rows and scale 3 the canvas is 360 high: centring gives 31, which moves
  // down to 50 and leaves 12 rows below the panel.
  const int y0 = std::max((canvas.height - kPanelH) / 2, notice ? kNoticeRoom : 0);
  canvas.fill_rect(x0 - 1, y0 - 1, kPanelW + 2, kPanelH + 2, kBorder);
  canvas.fill_rect(x0, y0, kPanelW, kPanelH, kBackground);
  canvas.text(x0 + 12, y0 + 12, "Keys", kTitle, 2, true);
  draw_column(canvas, kLeft, keys != nullptr ? &keys->left : nullptr, x0 + 12, y0 + 36);
  draw_column(canvas, kRight, keys != nullptr ? &keys->right : nullptr, x0 + 252, y0 + 36);
  canvas.text(x0 + 12, y0 + 264,
              paused ? "Paused. Esc, Enter or Ctrl+H: back to the game."
                     : "The race goes on. Esc, Enter or Ctrl+H: back to it.",
              kFooter, 1, false);
  if (pad) canvas.text(x0 + 12, y0 + 275, "Gamepad: Y opens and closes this; Start or Back closes it.", kHint, 1, false);
}

}  // namespace zolta::ui
