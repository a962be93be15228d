// The object editor's widgets: hits, icon and text buttons, check boxes, dropdowns,
// the prompt box with the key sheet and questions, and which commands show as on.
#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/printable.h"
#include "platform/gamepad.h"
#include "ui/object_editor/colours.h"
#include "ui/object_editor/editor.h"
#include "ui/object_editor/icons.h"
#include "ui/object_editor/widgets.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

using namespace editor_colours;

// A colour faded toward the panel colour, for a button that can't be used now.
uint32_t dimmed(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double c = (rgb >> shift) & 0xFF, b = (kPanel >> shift) & 0xFF;
    // Each channel is 35% of the colour and 65% of the panel: 200 over a panel channel of 40 gives
    // 70 + 26 = 96. The weights add up to 1, so a channel can't spill into the next one.
    out |= static_cast<uint32_t>(std::lround(0.35 * c + 0.65 * b)) << shift;
  }
  return out;
}

}  // namespace

void Editor::add_hit(int x, int y, int w, int h, Cmd cmd, int arg, std::string tip) {
  hits.push_back(Hit{x, y, w, h, cmd, arg, std::move(tip)});
}

// Draws a 16 by 16 picture inset by 3 in a cell of 22. Being on takes precedence over hovering,
// and a command that can't be used doesn't light up under the pointer.
void Editor::icon_button(int x, int y, const ToolButton& b) {
  const bool on = checked(b.cmd, b.arg);
  const bool avail = enabled(b.cmd);
  int px = 0, py = 0;
  pointer_cell(px, py);
  const bool hovered = avail && px >= x && px < x + 22 && py >= y && py < y + 22;
  if (on)
    canvas.fill_rect(x, y, 22, 22, kOpen);
  else if (hovered)
    canvas.fill_rect(x, y, 22, 22, kHover);
  if (on) frame_box(x, y, 22, 22, kAccent);
  if (b.icon != nullptr) {
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) {
        // A flipped button reads each row from right to left, so one picture serves both
        // directions. Clear pixels are skipped, which lets the fill for on or hovered show
        // through.
        const int64_t colour = icons::colour_of(b.icon[i][b.flip ? 15 - j : j]);
        if (colour < 0) continue;
        const auto rgb = static_cast<uint32_t>(colour);
        canvas.fill_rect(x + 3 + j, y + 3 + i, 1, 1, avail ? rgb : dimmed(rgb));
      }
  }
  // Added even when the command can't be used, so the button still has a rectangle with its
  // tooltip; only the drawing tells the two states apart here.
  add_hit(x, y, 22, 22, b.cmd, b.arg, b.tip);
}

void Editor::text_button(int x, int y, int w, const std::string& label, Cmd cmd, int arg, std::string tip) {
  const bool on = checked(cmd, arg);
  const bool avail = enabled(cmd);
  int px = 0, py = 0;
  pointer_cell(px, py);
  const bool hovered = avail && px >= x && px < x + w && py >= y && py < y + 14;
  canvas.fill_rect(x, y, w, 14, on ? kOpen : hovered ? kHover : kButton);
  frame_box(x, y, w, 14, on ? kAccent : kRule);
  // Whole characters that fit inside the frame: a width of 60 takes 58 / 8 = 7, so a label of 10
  // is cut to 7 and starts (60 - 56) / 2 = 2 pixels in. The floor of 0 keeps a very narrow button
  // from giving substr() a huge length.
  const int n = std::min(static_cast<int>(label.size()), std::max(0, (w - 2) / 8));
  canvas.text(x + (w - 8 * n) / 2, y + 3, label.substr(0, static_cast<size_t>(n)),
              !avail ? kDisabled : on ? kAccent : kBright, 1, false);
  add_hit(x, y, w, 14, cmd, arg, std::move(tip));
}

// The four thin fills form the outline of an 8 by 8 box that starts one pixel below y. The hit
// spans the full width w, so a click on the label works like one on the box.
void Editor::check_box(int x, int y, int w, const std::string& label, Cmd cmd) {
  const bool on = checked(cmd, 0);
  const bool avail = enabled(cmd);
  const uint32_t k = avail ? kHeading : kDisabled;
  canvas.fill_rect(x, y + 1, 8, 1, k);
  canvas.fill_rect(x, y + 8, 8, 1, k);
  canvas.fill_rect(x, y + 1, 1, 8, k);
  canvas.fill_rect(x + 7, y + 1, 1, 8, k);
  if (on) canvas.fill_rect(x + 2, y + 3, 4, 4, kAccent);
  canvas.text(x + 12, y, label.substr(0, 15), avail ? kText : kDisabled, 1, false);
  add_hit(x, y, w, 10, cmd, 0, "");
}

// Runs through the items twice, first to measure the box and then to draw it. A null label stands
// for a dividing rule. Both passes must use the same heights, 12 for a command and 5 for a rule,
// or the rows no longer fit the frame; the 4 to begin with is the padding, 2 above and 2 below.
void Editor::draw_dropdown(int x, int y, const std::vector<MenuItem>& items) {
  size_t longest_label = 0, longest_key = 0;
  int h = 4;
  for (const MenuItem& item : items) {
    if (item.label == nullptr) {
      h += 5;
      continue;
    }
    h += 12;
    longest_label = std::max(longest_label, std::string(item.label).size());
    longest_key = std::max(longest_key, std::string(item.shortcut).size());
  }
  // The longest label and the longest shortcut are added even when they belong to different rows,
  // so the two columns can't overlap: 10 and 6 characters give 8 * 16 + 40 = 168.
  const int w = 8 * static_cast<int>(longest_label + longest_key) + 40;
  // Moves the box left when it would pass the right edge, leaving 2 pixels free there.
  const int left = std::min(x, ui_w - w - 2);
  // Covers the whole box and goes in before the rows, which lie on top of it and so rely on later
  // hits being preferred. Clicks on rules, padding and commands that can't be used are swallowed
  // here instead of reaching what's underneath.
  add_hit(left, y, w, h, Cmd::None, 0, "");
  canvas.fill_rect(left, y, w, h, kPanel);
  frame_box(left, y, w, h, kRule);
  int px = 0, py = 0;
  pointer_cell(px, py);
  int r = y + 2;
  for (const MenuItem& item : items) {
    if (item.label == nullptr) {
      canvas.fill_rect(left + 4, r + 2, w - 8, 1, kRule);
      r += 5;
      continue;
    }
    const bool avail = enabled(item.cmd);
    const bool on = checked(item.cmd, item.arg);
    // The same rectangle as the row's hit below, without the frame's columns; change both
    // together, or the lit row and the clickable one will differ.
    if (avail && px > left && px < left + w - 1 && py >= r && py < r + 12)
      canvas.fill_rect(left + 1, r, w - 2, 12, kHover);
    if (on) canvas.fill_rect(left + 6, r + 4, 4, 4, kAccent);
    canvas.text(left + 16, r + 2, item.label, !avail ? kDisabled : on ? kAccent : kText, 1, false);
    const int key_len = static_cast<int>(std::string(item.shortcut).size());
    canvas.text(left + w - 6 - 8 * key_len, r + 2, item.shortcut, kDim, 1, false);
    if (avail) add_hit(left + 1, r, w - 2, 12, item.cmd, item.arg, "");
    r += 12;
  }
}

void Editor::prompt_box(const std::vector<std::pair<std::string, uint32_t>>& lines) {
  const int n = static_cast<int>(lines.size());
  int m = 0;
  for (const auto& line : lines) m = std::max(m, static_cast<int>(line.first.size()));
  // As wide as the longest line plus 12 pixels on either side, but within 8 of each screen edge:
  // 30 characters give 264, while 60 characters on a screen 320 wide get 304.
  const int w = n == 0 ? 24 : std::min(8 * m + 24, ui_w - 16);
  const int h = 12 * n + 18;
  const int x = (ui_w - w) / 2, y = (ui_h - h) / 2;
  canvas.fill_rect(x, y, w, h, kPanel);
  frame_box(x, y, w, h, kRule);
  // Counted from the final width, so lines are shortened only when the screen limited the box: at
  // 304 wide, 35 characters fit.
  const size_t fit = static_cast<size_t>(std::max(0, (w - 24) / 8));
  for (int k = 0; k < n; ++k)
    canvas.text(x + 12, y + 10 + 12 * k, fit_left(lines[k].first, fit), lines[k].second, 1, false);
}

// Draws the key sheet or the current question, never both: the sheet comes first and returns, so a
// question still pending appears once show_keys is off.
void Editor::draw_prompts() {
  if (show_keys) {
    std::vector<std::pair<std::string, uint32_t>> lines = {{"Object editor keys", kAccent}};
    static const char* const kSheet[] = {
        "Left: pick (Shift: add or take away); drag: the tool; empty space: a box",
        "V: move   T: turn   S: size   X, Y, Z: along or round one axis only",
        "Shift+Tab: snap to vertices (hold Alt while dragging: not now)",
        "Shift+M: symmetry across east-west   M: a mirror copy",
        "Right-drag: turn the view   Shift+right or middle drag: slide",
        ", and .: turn the view   ; and ': tilt it",
        "Wheel, + and -: zoom   Home: the whole object   Q: four views",
        "Num 7, 1, 3 (Ctrl: the other side), I, Num 0: views   P: flat",
        "[ and ]: the previous, next object (or pick it from the list)",
        "Arrows, Page Up/Down: move, turn or size what's picked",
        "G: grid steps   Enter: type the picked vertex's x, y, z",
        "Tab: vertices or faces   Ctrl+A: all   Esc: pick nothing",
        "A or Insert: a new vertex   F: a face through the picked ones",
        "E: extrude the picked faces   Delete: what's picked",
        "Faces: 0-9, Shift+0-5 or the palette: colour   C: next",
        "R: turn round   B: hides its back   O: outlined   H: hidden",
        "L: shading   W: edges   Ctrl+Z, Ctrl+Y: undo, redo",
        "Ctrl+S: save   Ctrl+Shift+S: save as   Esc: back",
        "Ctrl+R: this object as the original's   Ctrl+N: all of them",
    };
    for (const char* line : kSheet) lines.emplace_back(line, kText);
    if (gamepad.connected()) lines.emplace_back("Pad: D-pad turn the view  A, B zoom  LB, RB objects  X whole", kText);
    lines.emplace_back("[ ] + - , . ; ': the character you type, wherever your layout has it", kText);
    if (!keys_altgr.empty()) lines.emplace_back(keys_altgr, kText);
    lines.emplace_back("The game takes 124 vertices, 16 corners a face, at most.", kDim);
    prompt_box(lines);
    return;
  }
  // With a pad, each box that asks says how the pad answers too.
  const auto with_pad = [this](std::vector<std::pair<std::string, uint32_t>> lines, const char* pad) {
    if (gamepad.connected()) lines.emplace_back(pad, kDim);
    prompt_box(lines);
  };
  switch (prompt) {
    case Prompt::None:
      return;
    case Prompt::SaveAsName:
      with_pad({{"Save the objects as:", kHeading}, {prompt_text + "_", kBright}, {"Enter: save   Esc: cancel", kDim}},
               "Pad: A save   Back cancel");
      return;
    case Prompt::SaveChanges:
      with_pad({{"Save your changes" + (pack_name.empty() ? std::string() : " to " + quoted_text(pack_name)) + "?", kHeading},
                {"Y: save   N: don't save   Esc: keep editing", kDim}},
               "Pad: A save   B don't save   Back keep editing");
      return;
    case Prompt::RevertObject:
      with_pad({{item_name(current) + " back to the original's?", kHeading}, {"Y: yes   Esc: keep it", kDim}},
               "Pad: A yes   Back keep it");
      return;
    case Prompt::RevertAll:
      with_pad({{"Every object back to the original's? Your unsaved changes go.", kHeading},
                {"Y: start again   Esc: keep editing", kDim}},
               "Pad: A start again   Back keep editing");
      return;
    case Prompt::VertexPlace:
      // The box names the first picked vertex. The empty test is needed because front() on an
      // empty vector is undefined.
      with_pad({{"Vertex " + (picked_vertices.empty() ? std::string() : std::to_string(picked_vertices.front())) +
                     ": x (east) y (down) z (north)",
                 kHeading},
                {prompt_text + "_", kBright},
                {"Enter: move it there   Esc: cancel", kDim}},
               "Pad: A move it there   Back cancel");
      return;
  }
}

// Tells the buttons, check boxes and dropdown rows whether to draw a command as on, so they all
// agree. It reads the editor's state and changes nothing.
bool Editor::checked(Cmd cmd, int arg) const {
  // The view that the view commands describe: the one whose menu is open, else the one under the
  // pointer, else the active one, with -1 for none. With no menu open, the pointer over view 2 and
  // view 3 active, it is 2.
  const int v = view_menu != -1 ? view_menu : hover_view != -1 ? hover_view : active_view;
  switch (cmd) {
    case Cmd::PickVertices: return mode == Mode::Vertices;
    case Cmd::PickFaces: return mode == Mode::Faces;
    // Move, Turn and Size show as on only while no view tool is chosen, so at most one of these
    // three, Pan and Orbit is lit.
    case Cmd::Move: return view_tool == ViewTool::None && tool == Tool::Move;
    case Cmd::Turn: return view_tool == ViewTool::None && tool == Tool::Turn;
    case Cmd::Size: return view_tool == ViewTool::None && tool == Tool::Size;
    case Cmd::Snap: return snap;
    case Cmd::Symmetry: return symmetry;
    // arg 0, 1 and 2 stand for 'x', 'y' and 'z'; an axis of 0 means none is set, and then no axis
    // button is lit.
    case Cmd::Axis: return axis != 0 && axis == 'x' + arg;
    case Cmd::FourViews: return four_views;
    case Cmd::SetView: return v >= 0 && v < 4 && arg == static_cast<int>(viewports[v].kind);
    case Cmd::Flat: return v >= 0 && v < 4 && viewports[v].flat;
    case Cmd::Shading: return shading;
    case Cmd::Edges: return edges;
    case Cmd::Pan: return view_tool == ViewTool::Pan;
    case Cmd::Orbit: return view_tool == ViewTool::Orbit;
    case Cmd::HidesBack:
    case Cmd::Outlined:
    case Cmd::Hidden: {
      // The first picked face answers for the whole pick, even if the others have different flags.
      if (picked_faces.empty()) return false;
      const game::ModelData& m = shown();
      const uint16_t f = picked_faces.front();
      // A face number past the end of the model shown counts as off instead of being read out of
      // range.
      if (f >= m.faces.size()) return false;
      // Each command tests its own bit of the face's flags: with 0x2001, HidesBack and Outlined
      // are on and Hidden is off.
      const uint16_t bit = cmd == Cmd::HidesBack ? 0x0001 : cmd == Cmd::Outlined ? 0x2000 : 0x4000;
      return (m.faces[f].flags & bit) != 0;
    }
    case Cmd::PanelTab: return panel_tab == arg;
    default: return false;
  }
}

}  // namespace zolta::ui
