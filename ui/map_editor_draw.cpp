// The map editor's drawing: marks on the picture, heights, bars, the type list, boxes,
// and the plain notice screen.
#include <algorithm>
#include <cstdio>

#include "assets/printable.h"
#include "platform/gamepad.h"
#include "platform/paced_screen.h"
#include "ui/map_editor_screen.h"
#include "ui/text_fit.h"

namespace zolta::ui {

namespace {

constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kPanel = 0x161C30;
constexpr uint32_t kBorder = 0x2E3A5C;
constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kLabel = 0xC5CAD6;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kHelp = 0xD6DAE4;
constexpr uint32_t kHint = 0x7C8396;
constexpr uint32_t kConfirm = 0x62D96B;
constexpr uint32_t kGridColour = 0x3A4256;
constexpr uint32_t kSharedOutline = 0x8FA0C0;
constexpr uint32_t kPictureBackground = 0x10131C;
// A message shows for four seconds from its message_ns. Both draw and message_left_ns measure
// against this, and they must agree: the editor's loop redraws when message_left_ns has run out,
// and that redraw has to find the message too old.
constexpr uint64_t kMessageNs = 4'000'000'000;
constexpr uint64_t kNoticeRestNs = 1'000'000'000;  // a notice waits for a key and nothing else

// Only the low byte is printed, always as two digits: 10 gives 0A and 300 gives 2C.
std::string hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// The lines lie inside the box, one unit thick, so the far edges are at w - 1 and h - 1 and an
// outlined box takes no more room than a filled one.
void outline(Canvas& canvas, int x, int y, int w, int h, uint32_t colour) {
  canvas.fill_rect(x, y, w, 1, colour);
  canvas.fill_rect(x, y + h - 1, w, 1, colour);
  canvas.fill_rect(x, y, 1, h, colour);
  canvas.fill_rect(x + w - 1, y, 1, h, colour);
}

// A character is 8 units wide, so 100 units hold 12. A negative width becomes 0 before the
// conversion, which would otherwise turn it into a huge unsigned count.
size_t cells_for(int width) { return static_cast<size_t>(std::max(width, 0) / 8); }

}  // namespace

// Collects the lines and boxes that go over the picture, measured with zoom like the picture's own
// target and not in canvas units. The grid needs a zoom of at least 6. A negative pointer_row
// means no cell is pointed at, and then the grid is all there is. Otherwise the big tiles with the
// same design as the pointed one are outlined, because an edit to one changes them all.
Presenter::PictureMarks MapEditorScreen::marks() const {
  Presenter::PictureMarks marks;
  if (grid && zoom >= 6) {
    marks.grid = static_cast<float>(zoom);
    marks.grid_colour = kGridColour;
  }
  if (pointer_row < 0) return marks;
  const int pointed = pointed_tile();
  const int design = edits_.working.layout[pointed];
  // Big tiles are 16 cells wide and stand five to a row, with row 0 at the bottom of the picture.
  // Tile 7 is column 2 of row 1: 32 cells from the left and 64 - 16 = 48 cells from the top.
  const auto tile_box = [&](int t) {
    return SDL_FRect{static_cast<float>(x0() + 16 * zoom * (t % 5)), static_cast<float>(y0() + zoom * (64 - 16 * (t / 5))),
                     static_cast<float>(16 * zoom), static_cast<float>(16 * zoom)};
  };
  for (int t = 0; t < game::kBigTiles; ++t) {
    if (t != pointed && edits_.working.layout[t] == design) marks.boxes.push_back({tile_box(t), kSharedOutline, 1});
  }
  marks.boxes.push_back({tile_box(pointed), kGold, 2});
  // Cell rows count upwards as well, so row 79 is at the top and row 0 is 79 cells down.
  marks.boxes.push_back({SDL_FRect{static_cast<float>(x0() + zoom * pointer_column),
                                   static_cast<float>(y0() + zoom * (79 - pointer_row)), static_cast<float>(zoom),
                                   static_cast<float>(zoom)},
                         0xFFFFFF, 2});
  return marks;
}

// Below a zoom of 18 nothing is drawn. Unlike the marks, the numbers go on the canvas, so each
// cell's centre is worked out at the picture's scale and then divided by scale to get canvas
// units.
void MapEditorScreen::draw_heights(Canvas& canvas) const {
  if (!heights || zoom < 18) return;
  for (int row = 0; row < game::kCityCells; ++row) {
    for (int column = 0; column < game::kCityCells; ++column) {
      const int height = edits_.working.cell(row, column).elevation;
      // Height 0 gets no number, so a cell without one is flat ground and the raised cells stand
      // out.
      if (height == 0) continue;
      const int x = static_cast<int>((x0() + zoom * column + zoom / 2 - ox) / scale);
      const int y = static_cast<int>((y0() + zoom * (79 - row) + zoom / 2 - oy) / scale);
      // The centre must stay 4 units clear of the bars: 14 + 4 at the top, 140 + 4 at the right,
      // 28 + 4 at the bottom. These numbers follow the bar sizes in draw and must change with
      // them.
      if (x < 4 || y < 18 || x > cw - 144 || y > ch - 32) continue;
      canvas.fill_rect(x - 5, y - 5, 10, 10, kPanel);
      canvas.text(x - 4, y - 4, std::to_string(height), kGold, 1, false);
    }
  }
}

// Lays the types out four to a row in boxes of 32 units and moves them up by scroll. With scroll
// at 0, item 5 is in column 1 of row 1, so its top is at 56 + 32 = 88. The thumbnails are written
// straight into the canvas's pixels, which is why this method does all the clipping itself.
void MapEditorScreen::draw_list(Canvas& canvas) const {
  const int band_top = 56;
  const int band_bottom = ch - 28;
  for (size_t k = 0; k < types_.size(); ++k) {
    const int bx = cw - 134 + 32 * static_cast<int>(k % 4);
    const int by = 56 + 32 * static_cast<int>(k / 4) - scroll;
    if (by + 32 <= band_top || by >= band_bottom) continue;
    const std::vector<uint32_t>& thumb = types_[k].thumbnail;
    for (int r = 0; r < kThumbnail; ++r) {
      const int y = by + 2 + r;
      // The band keeps a half-scrolled thumbnail off the brush texts above and the status bar
      // below. The test against the canvas is needed as well, because in a very low window the
      // band can lie outside it.
      if (y < band_top || y >= band_bottom || y < 0 || y >= canvas.height) continue;
      for (int c = 0; c < kThumbnail; ++c) {
        const int x = bx + 2 + c;
        const size_t from = static_cast<size_t>(r) * kThumbnail + c;
        // A thumbnail with fewer pixels than expected is drawn as far as it goes instead of being
        // read past its end.
        if (x < 0 || x >= canvas.width || from >= thumb.size()) continue;
        canvas.pixels[static_cast<size_t>(y) * canvas.width + x] = thumb[from];
      }
    }
    // An item cut by the band gets no outline, since outline knows nothing of the band and would
    // draw over its edge. For whole items the brush's gold goes before the pointer's colour, so
    // the chosen type stays marked while it is pointed at.
    if (by < band_top || by + 32 > band_bottom) continue;
    if (types_[k].type == edits_.brush_type) {
      outline(canvas, bx, by, 32, 32, kGold);
    } else if (static_cast<int>(k) == pointer_item) {
      outline(canvas, bx, by, 32, 32, kValue);
    }
  }
}

// A cell under the pointer comes first, then an item of the type list; with neither the line is
// empty.
std::string MapEditorScreen::status_line() const {
  if (pointer_row >= 0) {
    const game::CityMap& map = edits_.working;
    const game::CityMap::Cell& cell = map.cell(pointer_row, pointer_column);
    const int tile = pointed_tile();
    const int design = map.layout[tile];
    // At most 78 characters, the line of the smallest window: the key sheet says what
    // a design shared by big tiles means.
    std::string line = "Cell " + std::to_string(pointer_row) + "," + std::to_string(pointer_column) + ": type " +
                       hex2(cell.type) + ", height " + std::to_string(cell.elevation) + ". Big tile " +
                       std::to_string(tile / 5) + "," + std::to_string(tile % 5) +
                       (map.ground[tile] == 9 ? ", water" : ", land") + ", design " + std::to_string(design);
    // The count is added only from two tiles up, when an edit in this tile would show elsewhere
    // too. Above, the tile's number is split by five into row and column: tile 13 reads 2,3.
    const int n = map.sharing(design);
    if (n >= 2) line += " (in " + std::to_string(n) + " tiles)";
    return line;
  }
  if (pointer_item >= 0) {
    const uint8_t type = types_[pointer_item].type;
    return "Type " + hex2(type) + ": " + std::to_string(counts_[type]) + " cells on the original map.";
  }
  return {};
}

// The box is as wide as its longest line, with 12 units on either side, and is centred. Three
// lines of at most 40 characters make it 8 * 40 + 24 = 344 wide and 12 * 3 + 18 = 54 high. In a
// narrow window the width stops 16 units short of the canvas, and the lines are then fitted to
// what is left, not wrapped.
void MapEditorScreen::panel(Canvas& canvas, const std::vector<PanelLine>& lines) const {
  size_t longest = 0;
  for (const PanelLine& line : lines) longest = std::max(longest, line.text.size());
  const int width = std::min(static_cast<int>(8 * longest + 24), cw - 16);
  const int height = 12 * static_cast<int>(lines.size()) + 18;
  const int x = (cw - width) / 2;
  const int y = (ch - height) / 2;
  canvas.fill_rect(x, y, width, height, kPanel);
  outline(canvas, x, y, width, height, kBorder);
  const size_t n = cells_for(width - 24);
  for (size_t i = 0; i < lines.size(); ++i) {
    const PanelLine& line = lines[i];
    canvas.text(x + 12, y + 10 + 12 * static_cast<int>(i), line.typed ? fit_left(line.text, n) : fit_right(line.text, n),
                line.colour, 1, false);
  }
}

// Zero means there is nothing to wait for, whether there is no message or its time is up. The age
// is compared before it is subtracted, because the numbers are unsigned and an old message would
// otherwise give an enormous rest. After 1.5 seconds the result is 2.5 seconds.
uint64_t MapEditorScreen::message_left_ns() const {
  if (edits_.message.empty()) return 0;
  const uint64_t age_ns = monotonic_ns() - edits_.message_ns;
  return age_ns < kMessageNs ? kMessageNs - age_ns : 0;
}

// Paints from the back to the front: heights, bars and type list, then at most one box, and
// finally hands the canvas and the picture to the presenter. It doesn't size or clear the canvas
// itself, so layout has to run first, as the editor's loop does before each draw.
void MapEditorScreen::draw(Canvas& canvas) {
  cx = std::clamp(cx, 0.0, 80.0);
  cy = std::clamp(cy, 0.0, 80.0);
  // The heights come before the bars, so that a number's plate reaching over an edge is covered by
  // the bar.
  draw_heights(canvas);
  const size_t n = cells_for(cw - 12);

  canvas.fill_rect(0, 0, cw, 14, kPanel);
  std::string title = "Map editor: " + (edits_.current_name.empty() ? std::string("a copy of the original")
                                                                     : shown_text(edits_.current_name, kNameBytes));
  if (edits_.dirty) title += " (changed)";
  canvas.text(6, 3, fit_left(title, n), kGold, 1, false);

  canvas.fill_rect(cw - 140, 14, 140, ch - 42, kPanel);
  canvas.fill_rect(cw - 140, 14, 1, ch - 42, kBorder);
  canvas.text(cw - 134, 18, "Cell types", kLabel, 1, false);
  canvas.text(cw - 134, 30, "Brush: type " + hex2(edits_.brush_type), kValue, 1, false);
  canvas.text(cw - 134, 41, "height " + std::to_string(edits_.brush_height) + " (0-3)", kValue, 1, false);
  draw_list(canvas);

  canvas.fill_rect(0, ch - 28, cw, 28, kPanel);
  canvas.fill_rect(0, ch - 28, cw, 1, kBorder);
  canvas.text(6, ch - 24, fit_right(status_line(), n), kValue, 1, false);
  if (!edits_.message.empty() && monotonic_ns() - edits_.message_ns < kMessageNs) {
    canvas.text(6, ch - 12, fit_right(edits_.message, edits_.message_path, n), kConfirm, 1, false);
  } else {
    canvas.text(6, ch - 12,
                fit_right(gamepad_.connected()
                              ? "Pad: D-pad move  A/B zoom  X next type  Start whole map  Y keys  Back: back"
                              : "Left: paint  Right: pick  Right-drag: move  Wheel: zoom  F1: keys  Esc: back",
                          n),
                kHint, 1, false);
  }

  // With a pad, each box that asks says how the pad answers too.
  const bool pad = gamepad_.connected();
  // One box shows at a time, and the key sheet goes before the questions: while it is open a
  // waiting question isn't drawn, though state still holds it.
  if (key_sheet) {
    std::vector<PanelLine> lines = {
        {"Map editor keys", kGold},
        {"Left button: paint the brush (drag for a line)", kHelp},
        {"Right button: pick a cell's type and height as the brush", kHelp},
        {"Right or middle drag, arrow keys: move   Wheel, + and -: zoom", kHelp},
        {"Home: the whole map   Tab: the next type   Page Up/Down: the list", kHelp},
        {"0-3: the brush's height (224 units a step)", kHelp},
        {"[ and ]: the design of the big tile under the pointer", kHelp},
        {"W: the big tile under the pointer is water or land", kHelp},
        {"G: the cell grid   E: the cells' heights", kHelp},
        {"Ctrl+Z, Ctrl+Y: undo, redo   Ctrl+S: save   Ctrl+Shift+S: save as", kHelp},
        {"Ctrl+N: start again from the original map   Esc: back", kHelp},
        {"[, ], + and -: the character you type, wherever your layout has it", kHelp},
        {"Big tiles sharing a design change together: pointing at one outlines them.", kHint}};
    // Inserted before the last line so that the hint about shared designs stays at the bottom; the
    // pad's line goes in the same way and so lands below this one.
    if (!key_sheet_altgr.empty()) lines.insert(lines.end() - 1, PanelLine{key_sheet_altgr, kHelp});
    if (pad) {
      lines.insert(lines.end() - 1, {"Pad: D-pad move  A, B zoom  X next type  Start whole map  Back: back", kHelp});
    }
    panel(canvas, lines);
  } else if (state == kAskStartAgain) {
    std::vector<PanelLine> lines = {{"Start again from the original map? Your unsaved changes go.", kLabel},
                                    {"Y: start again   Esc: keep editing", kHint}};
    if (pad) lines.push_back({"Pad: A start again   Back keep editing", kHint});
    panel(canvas, lines);
  } else if (state == kAskSave) {
    std::string question = "Save your changes";
    if (!edits_.current_name.empty()) question += " to " + quoted_text(edits_.current_name);
    std::vector<PanelLine> lines = {{question + "?", kLabel}, {"Y: save   N: don't save   Esc: keep editing", kHint}};
    if (pad) lines.push_back({"Pad: A save   B don't save   Back keep editing", kHint});
    panel(canvas, lines);
  } else if (state == kTyping) {
    // The third field marks the line as typed, which makes panel fit it with fit_left instead of
    // fit_right. The underscore stands for the cursor.
    std::vector<PanelLine> lines = {
        {"Save the map as:", kLabel}, {typed + "_", kValue, true}, {"Enter: save   Esc: cancel", kHint}};
    if (pad) lines.push_back({"Pad: A save   Back cancel", kHint});
    panel(canvas, lines);
  }

  // The overlay is handed over before the picture is presented, so that the bars and boxes belong
  // to the same frame as the map and its marks.
  presenter_.show_overlay(canvas, false);
  const auto side = static_cast<float>(edits_.picture.width);
  const SDL_FRect source{0, 0, side, static_cast<float>(edits_.picture.height)};
  // The whole picture is stretched over 80 by 80 cells, whatever its own size in pixels: at a zoom
  // of 6 it covers a square of 480.
  const SDL_FRect target{static_cast<float>(x0()), static_cast<float>(y0()), static_cast<float>(80 * zoom),
                         static_cast<float>(80 * zoom)};
  presenter_.present_picture(source, target, kPictureBackground, marks());
}

// Without wait it draws once and returns, for a text that stands while the caller works. With wait
// it stays, redrawing when the pacer says so, until a key, a mouse button, a pad button or a quit.
void notice(Presenter& presenter, Gamepad& gamepad, const std::vector<std::string>& lines, bool wait) {
  Canvas canvas;
  FramePacer pacer(display_refresh_ns(presenter.window.get()));
  while (true) {
    const uint64_t now_ns = ticks_ns();
    // A notice that doesn't wait has just this one pass, so it is drawn even if the pacer isn't
    // due; otherwise the function could return with nothing shown.
    if (pacer.due(now_ns, presenter.visible()) || !wait) {
      int w = 0;
      int h = 0;
      presenter.output_size(w, h);
      // The scale is a whole number that leaves at least 640 by 400 units where the output allows
      // it: 1920 by 1080 gives min(2, 3) = 2 and a canvas of 960 by 540. Smaller outputs stay at
      // 1.
      const int s = std::max(1, std::min(h / 400, w / 640));
      const int cw = std::max(1, w / s);
      const int ch = std::max(1, h / s);
      canvas.reset(cw, ch, s, kBackground);
      canvas.text(16, 12, "ZOLTA!", kGold, 3, true);
      canvas.text(192, 14, "Map editor", 0xB9BECB, 1, false);
      int y = 64;
      for (const std::string& line : lines) {
        for (const std::string& part : wrap(line, cells_for(cw - 32))) {
          canvas.text(16, y, part, kHelp, 1, false);
          y += 12;
        }
      }
      if (wait) canvas.text(16, ch - 14, "Press a key", kHint, 1, false);
      // The notice fills the screen by itself, so the overlay that the editor's draw may have left
      // on is switched off first.
      presenter.overlay_shown = false;
      presenter.present(canvas);
      pacer.drew(now_ns);
    }
    if (!wait) return;
    SDL_Event event;
    for (bool first = true; paced_event(pacer, presenter, event, kNoticeRestNs, first); first = false) {
      std::vector<uint8_t> keys;
      // The pad's handler sees every event, but the keys it makes of them are dropped, since here
      // a press only closes the notice.
      gamepad.handle_event(event, keys);
      if (event.type == SDL_QUIT) {
        // The quit goes back into the queue because the notice has no result to report it with;
        // the next loop to read events finds it there.
        SDL_PushEvent(&event);
        return;
      }
      if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONDOWN) {
        return;
      }
    }
  }
}

}  // namespace zolta::ui
