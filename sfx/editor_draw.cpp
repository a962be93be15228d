// The sound-bank editor's window: title, bank line, list, field columns, status and help.
#include <algorithm>
#include <utility>

#include "assets/printable.h"
#include "platform/text_fit.h"
#include "sfx/editor.h"

namespace zolta::sfx {
namespace {

// Paints one frame from the editor's state, working down the window. Drawing also writes state: it
// rebuilds the mouse hit boxes and clamps the selected field, so both match what is on the screen.
// Positions are in canvas units, 8 to a character at text size 1, and the canvas enlarges them by
// a whole factor.
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kTitle = 0xFFC23C;
constexpr uint32_t kBankLine = 0xB9BECB;
constexpr uint32_t kRowText = 0xC5CAD6;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kStatus = 0xD6DAE4;
constexpr uint32_t kHelp = 0x7C8396;
constexpr uint32_t kSeparator = 0x2E3A5C;
constexpr uint32_t kActiveBox = 0x28345A;

constexpr const char* kHelp1 = "Up/Down choose  Tab list/settings  Left/Right change (Shift: x10)";
constexpr const char* kHelp2 = "Space play  O original  S save  Ctrl+C/V copy/paste  Ctrl+R revert  Esc quit";
constexpr const char* kPadHelp = "Pad: D-pad arrows  A play  X original  B list/settings  Y save  Back quit";

}  // namespace

void Editor::draw(int w, int h) {
  // An output of 1300x1000 gives min(1000/400, 1300/640) = 2 and a canvas of 650x500. One smaller
  // than the minimum still gets 1, which the divisions below need.
  const int scale = std::max(1, std::min(h / kMinimumWindowHeight, w / kMinimumWindowWidth));
  const int W = std::max(1, w / scale);
  const int H = std::max(1, h / scale);
  canvas.reset(W, H, scale, kBackground);
  hits.clear();

  canvas.text(16, 10, "ZOLTA!", kTitle, 2, true);
  canvas.text(128, 10, "Sound Editor", kTitle, 2, false);

  const std::string mark = changed() ? "  (changed)" : "";
  std::string path = shown_path(bank_path);
  // Characters between the 16-unit margins, less the mark and 22 for the text before the path: 76
  // - 11 - 22 = 43 at W = 640 when changed. Under 4 the path stays uncut; a negative room would
  // become a huge size_t.
  const int room = (W - 32) / 8 - static_cast<int>(mark.size()) - 22;
  if (room >= 4) path = fit_left(std::move(path), static_cast<size_t>(room));
  canvas.text(16, 30, "AdLib (YM3812) bank: " + path + mark, kBankLine, 1, false);

  const int visible = std::max(1, (H - 106) / 12);
  // Scrolls just far enough to make the selected row the last one shown: with 16 visible, row 20
  // gives first = 5.
  const int first = row < visible ? 0 : row - visible + 1;
  for (int k = first; k < kRowCount && k < first + visible; ++k) {
    const int y = 43 + 12 * (k - first);
    if (k == row) canvas.fill_rect(12, y, 160, 12, in_settings ? kSeparator : kActiveBox);
    // Rows 0 and 1 have no entry, hence k - 2.
    const std::string label = k == 0 ? "Engine" : k == 1 ? "(Any other sound)" : entries[static_cast<size_t>(k - 2)].label;
    const uint32_t colour = k == row ? kTitle : k <= 1 ? kBankLine : kRowText;
    canvas.text(16, y + 3, label, colour, 1, false);
    // Keeps the row itself, not its place on the screen, so a click stays right in a scrolled
    // list.
    hits.push_back(Hit{12, y, 172, y + 12, true, k});
  }

  const std::vector<Field> list = fields();
  // Another row may have a shorter list than the one `field` was set for; an empty list gives 0.
  field = std::clamp(field, 0, std::max(0, static_cast<int>(list.size()) - 1));
  int F = 0;
  for (const Field& f : list) F += f.column == 0 ? 1 : 0;
  const int C = (W - 204) / 2;
  if (static_cast<int>(list.size()) > F) {
    canvas.text(188, 12 * F + 54, "Modulator", kBankLine, 1, false);
    canvas.text(188 + C, 12 * F + 54, "Carrier", kBankLine, 1, false);
    canvas.fill_rect(188, 12 * F + 64, W - 204, 1, kSeparator);
  }
  int lines[3] = {0, 0, 0};
  for (size_t i = 0; i < list.size(); ++i) {
    const Field& f = list[i];
    const int column = std::clamp(f.column, 0, 2);
    const int n = lines[column]++;
    // Operator columns hang below the F full-width fields: F = 10 puts the headings at 174, the
    // rule at 184 and the first operator field at 190.
    const int y = column == 0 ? 46 + 12 * n : 12 * F + 70 + 12 * n;
    const int x = column == 2 ? 188 + C : 188;
    const int width = column == 0 ? W - 204 : C - 4;
    const bool selected = in_settings && static_cast<int>(i) == field;
    if (selected) canvas.fill_rect(x - 4, y - 3, width, 12, kActiveBox);
    canvas.text(x, y, f.label, selected ? kTitle : kRowText, 1, false);
    canvas.text(x + 104, y, f.value, kValue, 1, false);
    // The same box as the highlight, 12 high like the line pitch, so neighbouring fields touch
    // without overlapping.
    hits.push_back(Hit{x - 4, y - 3, x - 4 + width, y + 9, false, static_cast<int>(i)});
  }

  canvas.fill_rect(16, H - 46, W - 32, 1, kSeparator);
  const int chars = (W - 32) / 8;
  // The bank's file keeps its name and what follows it (a failure's reason) in sight.
  const std::string line = fit_right(status, shown_path(bank_path), static_cast<size_t>(std::max(0, chars)));
  canvas.text(16, H - 40, line, kStatus, 1, false);
  canvas.text(16, H - 26, kHelp1, kHelp, 1, false);
  canvas.text(16, H - 14, pad_connected ? kPadHelp : kHelp2, kHelp, 1, false);
}

}  // namespace zolta::sfx
