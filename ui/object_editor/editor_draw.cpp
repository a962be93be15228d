// The object editor's 2D interface over the views: title, menu bar, toolbar, model
// list, view labels, the box pick, status bar, view buttons, dropdowns and tooltips.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL.h>

#include "assets/printable.h"
#include "platform/characters.h"
#include "platform/run_ticks.h"
#include "game/models/model_names.h"
#include "ui/object_editor/colours.h"
#include "ui/object_editor/editor.h"
#include "ui/object_editor/widgets.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

using namespace editor_colours;

constexpr uint32_t kViewLabel = 0xA8AFC0;
constexpr uint32_t kActiveFrame = 0xE0B030;
constexpr uint32_t kFresh = 0x62D96B;
constexpr uint32_t kTooltip = 0x0C1020;

// The first n characters (a name may hold letters beyond ASCII, one cell each).
std::string first(const std::string& text, int n) {
  // Callers work out n from the space left, which can be negative in a narrow window; cast to
  // size_t unclamped, it would become a huge count.
  return std::string(first_characters(text, static_cast<size_t>(std::max(0, n))));
}

const char* view_name(ViewKind kind) {
  for (const auto& info : kViewInfo)
    if (info.kind == kind) return info.name;
  // A kind with no entry in kViewInfo gets this label.
  return "User";
}

}  // namespace

// Turns the pointer's window place into interface units. With a scale of 2 and ui_x at 10, a mouse
// at 25 is in column 7. Floor matters left of the origin: 9 gives -1, where a plain cast would
// give 0 and seem to be inside.
void Editor::pointer_cell(int& px, int& py) const {
  const auto s = static_cast<float>(ui_scale);
  px = static_cast<int>(std::floor((mouse_x - ui_x) / s));
  py = static_cast<int>(std::floor((mouse_y - ui_y) / s));
}

// The border lies within the w by h area, one unit thick.
void Editor::frame_box(int x, int y, int w, int h, uint32_t colour) {
  canvas.fill_rect(x, y, w, 1, colour);
  canvas.fill_rect(x, y + h - 1, w, 1, colour);
  canvas.fill_rect(x, y, 1, h, colour);
  canvas.fill_rect(x + w - 1, y, 1, h, colour);
}

// Draws from back to front, so the order of the steps decides what covers what. Controls add their
// click areas to hits as they are drawn, and the tooltip step relies on that order to find the
// topmost. Places are in interface units, with 8 to a character's width.
void Editor::draw_ui() {
  const int W = ui_w, H = ui_h;
  int px = 0, py = 0;
  pointer_cell(px, py);
  auto inside = [&](int x, int y, int w, int h) { return px >= x && px < x + w && py >= y && py < y + h; };

  // 1. Title bar.
  canvas.fill_rect(0, 0, W, 14, kPanel);
  std::string title =
      "Object editor: " + (pack_name.empty() ? std::string("a new set") : shown_text(pack_name, kNameBytes));
  if (unsaved) title += " (changed)";
  title += "  -  " + item_name(current);
  canvas.text(6, 3, fit_left(title, static_cast<size_t>(std::max(0, (W - 12) / 8))), kAccent, 1, false);

  // 2. Menu bar.
  canvas.fill_rect(0, 14, W, 13, kBar);
  {
    int x = 4;
    const auto& all = menus();
    for (size_t i = 0; i < all.size(); ++i) {
      const std::string name = all[i].title;
      // Six units of margin on each side of the name, so "File" takes 44.
      const int w = 8 * static_cast<int>(name.size()) + 12;
      const bool open = open_menu == static_cast<int>(i);
      if (open)
        canvas.fill_rect(x, 14, w, 13, kOpen);
      else if (inside(x, 14, w, 13))
        canvas.fill_rect(x, 14, w, 13, kHover);
      canvas.text(x + 6, 17, name, open ? kAccent : kText, 1, false);
      add_hit(x, 14, w, 13, Cmd::OpenMenu, static_cast<int>(i), "");
      // Kept for the dropdown step below, which hangs the open menu under its title.
      if (i < menu_x.size()) menu_x[i] = x;
      x += w;
    }
  }

  // 3. Toolbar.
  canvas.fill_rect(0, 27, W, 26, kPanel);
  canvas.fill_rect(0, 52, W, 1, kRule);
  {
    int x = 4;
    for (const ToolButton& b : toolbar()) {
      // An entry without an icon is a divider, 6 units wide against a button's 23.
      if (b.icon == nullptr) {
        canvas.fill_rect(x + 2, 31, 1, 18, kRule);
        x += 6;
      } else {
        icon_button(x, 29, b);
        x += 23;
      }
    }
    std::string line;
    if (view_tool == ViewTool::Pan)
      line = "Sliding the view";
    else if (view_tool == ViewTool::Orbit)
      line = "Turning the view";
    else
      line = std::string(tool == Tool::Move ? "Move" : tool == Tool::Turn ? "Turn" : "Size") +
             (mode == Mode::Vertices ? " vertices" : " faces");
    // Left out altogether when the window is too narrow for the whole phrase.
    if (x + 8 * static_cast<int>(line.size()) + 12 < W) canvas.text(x + 8, 36, line, kDim, 1, false);
  }

  // 4. Model list.
  canvas.fill_rect(0, 53, 166, H - 83, kPanel);
  // The list runs from the toolbar's end at 53 to the status bar, which takes the last 30 units;
  // hence H - 83.
  canvas.fill_rect(165, 53, 1, H - 83, kRule);
  canvas.text(6, 57, "Models", kHeading, 1, false);
  {
    const int n = static_cast<int>(list_rows.size());
    // Done once per request, so that the user can scroll away afterwards. Rows are 11 high, and
    // the last place drawn is H - 110 below the first, so the scroll is moved just enough to bring
    // the row within that span. A current item not in the list scrolls to the end.
    if (scroll_to_current) {
      const auto it = std::find(list_rows.begin(), list_rows.end(), current);
      const int p = 11 * (it == list_rows.end() ? n : static_cast<int>(it - list_rows.begin()));
      list_scroll = std::max(p - H + 110, std::min(p, list_scroll));
      scroll_to_current = false;
    }
    // At the largest scroll the last row sits in the last drawn place: with H at 400 and 100 rows,
    // the limit is 799 and the last row's offset 1089 - 799 = 290.
    list_scroll = std::clamp(list_scroll, 0, std::max(0, 11 * n - H + 99));
    for (int k = 0; k < n; ++k) {
      const int off = 11 * k - list_scroll;
      // A row that would stick out at the top or bottom is skipped whole, since nothing clips the
      // list.
      if (off < 0 || off + 80 > H - 30) continue;
      const int y = 69 + off;
      const int id = list_rows[k];
      // The row marked -2 is a heading; it adds no click area and so can't be chosen.
      if (id == -2) {
        canvas.fill_rect(4, y + 1, 156, 1, kRule);
        canvas.text(6, y + 3, "City objects", kHeading, 1, false);
        continue;
      }
      const bool hovered = inside(1, y - 1, 163, 11);
      if (id == current) canvas.fill_rect(1, y - 1, 163, 11, kOpen);
      // A star marks an edited item; the space keeps the other names in line with it.
      std::string text = edited(pack, id) != nullptr ? "*" : " ";
      // Ids below 0x10000 are model numbers. Above that, the low 16 bits are matched against the
      // city objects' routines and shown in hex: 0x11A2C reads "1A2C", followed by the kind if one
      // matches.
      if (id < 0x10000) {
        text += std::to_string(id) + " " + game::model_name(id);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", id & 0xFFFF);
        text += std::string(hex) + " ";
        for (const auto& object : city_objects)
          if (object.routine == (id & 0xFFFF)) {
            text += object.kind;
            break;
          }
      }
      // Nineteen characters from 4 end at 156, short of the panel's rule at 165.
      canvas.text(4, y, first(text, 19), id == current ? kAccent : hovered ? kBright : kText, 1, false);
      add_hit(1, y - 1, 163, 11, Cmd::ChooseItem, id, "");
    }
  }

  // 5. Gaps between four views.
  if (four_views) {
    // The views span 166 to W - 150 across and 53 to H - 30 down, and the two strips are centred
    // on the middles of those spans.
    canvas.fill_rect((W + 16) / 2 - 1, 53, 2, H - 83, kPanel);
    canvas.fill_rect(166, (H + 23) / 2 - 1, W - 316, 2, kPanel);
  }

  // 6. View labels and axis letters.
  for (int i = 0; i < 4; ++i) {
    if (!view_shown[i]) continue;
    const auto [x0, y0, x1, y1] = view_boxes[i];
    // The frame shows which view is active, which needs telling only when there are four.
    if (four_views && i == active_view) frame_box(x0, y0, x1 - x0, y1 - y0, kActiveFrame);
    const std::string label = view_name(viewports[i].kind);
    const int n = static_cast<int>(label.size());
    const bool hovered = px >= x0 + 3 && px < x0 + 11 + 8 * n && py >= y0 + 3 && py < y0 + 14;
    if (hovered || view_menu == i) {
      canvas.text(x0 + 7, y0 + 5, label, kBright, 1, false);
      frame_box(x0 + 3, y0 + 3, 8 * n + 8, 12, kRule);
    } else {
      canvas.text(x0 + 7, y0 + 5, label, kViewLabel, 1, false);
    }
    add_hit(x0 + 3, y0 + 3, 8 * n + 8, 12, Cmd::ViewMenu, i, "Click for the views");
    static const char* const kLetters[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
      // These are the axis's parts along the screen's right and up. An axis pointing nearly at or
      // away from the viewer has little of either, and its letter is left out, as it would sit in
      // the middle of the others.
      const double ra = views[i].right[a], ua = views[i].up[a];
      if (std::hypot(ra, ua) < 0.3) continue;
      // Round the triad, whose centre is far enough up that a letter pointing down ends
      // above the view's edge.
      canvas.text(x0 + 17 + static_cast<int>(std::lround(17 * ra)), y1 - 26 + static_cast<int>(std::lround(-17 * ua)),
                  kLetters[a], kAxisColour[a], 1, false);
    }
  }

  // 7. Box pick.
  if (drag.box) {
    const auto s = static_cast<float>(ui_scale);
    // The box may be dragged in any direction, so the corners are sorted before they're turned
    // into interface units in the same way as pointer_cell does.
    const int left = static_cast<int>(std::floor((std::min(drag.box_from[0], drag.box_to[0]) - ui_x) / s));
    const int right = static_cast<int>(std::floor((std::max(drag.box_from[0], drag.box_to[0]) - ui_x) / s));
    const int top = static_cast<int>(std::floor((std::min(drag.box_from[1], drag.box_to[1]) - ui_y) / s));
    const int bottom = static_cast<int>(std::floor((std::max(drag.box_from[1], drag.box_to[1]) - ui_y) / s));
    int w = right - left, h = bottom - top;
    // A box with no width or height still shows as a line one unit thick.
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    frame_box(left, top, w, h, kAccent);
  }

  // 8. Side panel.
  draw_panel();

  // 9. Status bar.
  const int k = static_cast<int>(view_controls().size());
  canvas.fill_rect(0, H - 30, W, 30, kPanel);
  canvas.fill_rect(0, H - 30, W, 1, kRule);
  {
    const auto selection = selected_vertices();
    Point3 c{0, 0, 0};
    if (!selection.empty()) c = selection_centre();
    // Shows the pick's centre for any selection, but the fields can be clicked only for a single
    // picked vertex, the same condition as enabled sets for VertexPlace.
    const bool one = mode == Mode::Vertices && picked_vertices.size() == 1;
    static const char* const kNames[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      const int bx = 16 + 68 * a;
      canvas.text(6 + 68 * a, H - 25, kNames[a], kAxisColour[a], 1, false);
      canvas.fill_rect(bx, H - 27, 52, 11, kBar);
      frame_box(bx, H - 27, 52, 11, kRule);
      if (!selection.empty()) {
        const std::string value = std::to_string(std::lround(c[a]));
        // Aligned to the right, ending 3 units inside the field: "-120" starts at bx + 17.
        canvas.text(bx + 49 - 8 * static_cast<int>(value.size()), H - 25, value, one ? kBright : kText, 1, false);
      }
      if (one) add_hit(bx, H - 27, 52, 11, Cmd::VertexPlace, 0, "Type the vertex's place (Enter)");
    }
  }
  {
    std::string line = "Grid " + std::to_string(grid);
    if (snap) line += "  Snap";
    if (symmetry) line += "  Symmetry";
    if (axis != 0) line += std::string("  Along ") + axis;
    if (hover_vertex != -1) line += "  Vertex " + std::to_string(hover_vertex);
    if (hover_face != -1) line += "  Face " + std::to_string(hover_face);
    // Starts past the third field, which ends at 204. With W at 640 and 6 buttons there's room for
    // 34 characters.
    canvas.text(214, H - 25, first(line, (W - 23 * k - 224) / 8), kDim, 1, false);
  }
  {
    std::string text;
    std::string_view path;
    uint32_t colour = kDim;
    // A recent message comes first, then the drag's note, then a hint for the view tool or the
    // editing tool. Only the message carries a path, and it gives way once kStatusNs has passed.
    if (!status.empty() && ticks_ns() - status_ns < kStatusNs) {
      text = status;
      path = status_path;
      colour = kFresh;
    } else if (!drag.note.empty()) {
      text = drag.note;
    } else if (view_tool == ViewTool::Orbit) {
      text = "Drag: turn the view (right-click or Esc: done)";
    } else if (view_tool == ViewTool::Pan) {
      text = "Drag: slide the view (right-click or Esc: done)";
    } else if (tool == Tool::Turn) {
      text = "Drag round what's picked: turn it (Ctrl: 15 degrees)";
    } else if (tool == Tool::Size) {
      text = "Drag out from what's picked: size it (Ctrl: quarters)";
    } else {
      text = "Click: pick  Drag: move  Empty space: a box  F1: keys";
    }
    // A sentence: cut at its end with "...", so that what it says first still shows; a
    // file it names loses its folders first.
    const int n = (W - 23 * k - 18) / 8;
    // A negative n is raised to 0 before the cast, and first() holds the result to n characters.
    canvas.text(6, H - 13, first(fit_right(text, path, static_cast<size_t>(std::max(0, n))), n), colour, 1, false);
  }

  // 10. View buttons.
  for (int i = 0; i < k; ++i) icon_button(W - 23 * k - 4 + 23 * i, H - 26, view_controls()[i]);

  // 11. Dropdowns.
  if (open_menu >= 0 && open_menu < static_cast<int>(menus().size()))
    draw_dropdown(menu_x[open_menu], 27, menus()[open_menu].items);
  // Opens just under the view's label, whose box ends 15 units below the view's top.
  if (view_menu >= 0 && view_menu < 4)
    draw_dropdown(view_boxes[view_menu][0] + 3, view_boxes[view_menu][1] + 16, view_menu_items());

  // 12. Tooltip.
  if (open_menu == -1 && view_menu == -1) {
    // Searched from the last area added, which is the one drawn on top. The search stops at the
    // first match even if it has no tip, so an area never shows the tip of something it covers.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (!(px >= it->x && px < it->x + it->w && py >= it->y && py < it->y + it->h)) continue;
      if (!it->tip.empty()) draw_tooltip(it->tip, px, py);
      break;
    }
  }

  // 13. Key sheet or question.
  draw_prompts();
}

// Each newline in the tip starts a new line. The first line is drawn bright as a heading and the
// rest dim.
void Editor::draw_tooltip(const std::string& tip, int px, int py) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = tip.find('\n', start);
    lines.push_back(tip.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const int n = static_cast<int>(lines.size());
  int m = 0;
  for (const auto& line : lines) m = std::max(m, static_cast<int>(line.size()));
  const int w = 8 * m + 10, h = 11 * n + 6;
  // Sits 12 units right of the pointer but is pulled back to stay 2 units from the edge: at px
  // 300, a tip 100 wide in a 320 interface starts at 218. One too wide to fit starts at 2.
  int x = std::min(px + 12, ui_w - w < 5 ? 2 : ui_w - w - 2);
  if (px < -10) x = 2;
  int y = py + 16;
  // If its bottom would come within 2 units of the lower edge, the tip goes above the pointer
  // instead and ends 6 units over it.
  if (py + 11 * n + 22 > ui_h - 2) y = py - 11 * n - 12;
  canvas.fill_rect(x, y, w, h, kTooltip);
  canvas.fill_rect(x, y, w, 1, kRule);
  canvas.fill_rect(x, y + 11 * n + 5, w, 1, kRule);
  canvas.fill_rect(x, y, 1, h, kRule);
  canvas.fill_rect(x + 8 * m + 9, y, 1, h, kRule);
  for (int j = 0; j < n; ++j) canvas.text(x + 5, y + 4 + 11 * j, lines[j], j == 0 ? kBright : kDim, 1, false);
}

}  // namespace zolta::ui
