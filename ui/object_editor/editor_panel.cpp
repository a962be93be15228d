// The object editor's side panel: the Create and Modify tabs, the palette and the facts
// of the current model, with why the game can't take it yet.
#include <string>

#include "enhanced/scene.h"
#include "game/models/model_data.h"
#include "ui/object_editor/colours.h"
#include "ui/object_editor/editor.h"
#include "ui/object_editor/widgets.h"
#include "ui/text_fit.h"

namespace zolta::ui {

using namespace editor_colours;

// Characters are 8 wide, so the rule starts just after the text and ends 6 short of the window's
// right edge. "Pick" has four letters: the rule starts at ui_w - 108 and is 102 wide. Above 16
// characters no width is left for it.
void Editor::panel_heading(const std::string& text, int y) {
  const int n = static_cast<int>(text.size());
  canvas.text(ui_w - 144, y, text, kHeading, 1, false);
  canvas.fill_rect(ui_w - 140 + 8 * n, y + 4, 134 - 8 * n, 1, kRule);
}

// Draws the panel from top to bottom and registers the tabs and swatches with add_hit as it draws
// them, so the place that is clicked comes from the same numbers as the place that is seen.
void Editor::draw_panel() {
  const int W = ui_w, H = ui_h;
  const int left = W - 144, right = W - 73;
  canvas.fill_rect(W - 150, 53, 150, H - 83, kPanel);
  canvas.fill_rect(W - 150, 53, 1, H - 83, kRule);

  int px = 0, py = 0;
  pointer_cell(px, py);
  static const char* const kTabs[2] = {"Create", "Modify"};
  for (int arg = 0; arg < 2; ++arg) {
    const int x = arg == 0 ? W - 147 : W - 75;
    if (panel_tab == arg) {
      canvas.fill_rect(x, 56, 71, 14, kOpen);
      canvas.fill_rect(x, 69, 71, 1, kAccent);
    } else {
      // The bounds take in the left and top edge and leave out the right and bottom one, matching
      // the 71 by 14 cells that fill_rect covers.
      canvas.fill_rect(x, 56, 71, 14, px >= x && px < x + 71 && py >= 56 && py < 70 ? kHover : kBar);
    }
    canvas.text(x + 11, 59, kTabs[arg], panel_tab == arg ? kAccent : kText, 1, false);
    add_hit(x, 56, 71, 14, Cmd::PanelTab, arg, "");
  }

  // The height at which the palette starts, and with it the facts below: 173 on the Create tab,
  // 192 on Modify, and 239 when the face boxes are shown. A row added above the palette means
  // raising it.
  int c = 173;
  if (panel_tab == 1) {
    panel_heading("Pick", 75);
    text_button(left, 87, 67, "Vertices", Cmd::PickVertices, 0, "Pick vertices (Tab)");
    text_button(right, 87, 67, "Faces", Cmd::PickFaces, 0, "Pick faces (Tab)");
    const size_t count = mode == Mode::Vertices ? picked_vertices.size() : picked_faces.size();
    if (count == 0)
      canvas.text(left, 104, "Nothing picked", kDim, 1, false);
    else
      canvas.text(left, 104, std::to_string(count) + " picked", kBright, 1, false);
    panel_heading("Add", 116);
    text_button(left, 128, 67, "Vertex", Cmd::NewVertex, 0, "New vertex (A)\nIn the middle of what's picked");
    text_button(right, 128, 67, "Face", Cmd::NewFace, 0, "New face (F)\nThrough the picked vertices, in order");
    panel_heading("Change", 146);
    text_button(left, 158, 67, "Extrude", Cmd::Extrude, 0, "Extrude (E)\nPull the picked faces out, with sides");
    text_button(right, 158, 67, "Flip", Cmd::FlipFaces, 0, "Turn round (R)\nThe picked faces show their other side");
    text_button(left, 174, 67, "Mirror", Cmd::MirrorCopy, 0, "Mirror copy (M)\nA copy across east-west");
    text_button(right, 174, 67, "Delete", Cmd::Delete, 0, "Delete (Delete)");
    c = 192;
    // These three boxes act on picked faces, so they appear in face mode alone and push the
    // palette down.
    if (mode == Mode::Faces) {
      panel_heading("Faces", 192);
      check_box(left, 204, 138, "Hides its back (B)", Cmd::HidesBack);
      check_box(left, 215, 138, "Outlined (O)", Cmd::Outlined);
      check_box(left, 226, 138, "Hidden (H)", Cmd::Hidden);
      c = 239;
    }
  } else {
    panel_heading("Shapes", 75);
    // Shapes fill two columns, row by row, 16 apart. For k = 3 the button goes in the right column
    // at 87 + 16 = 103. The size row at 153 limits how many rows fit.
    for (size_t k = 0; k < kPanelShapes.size(); ++k) {
      const game::Shape shape = kPanelShapes[k];
      const std::string name = game::shape_name(shape);
      text_button(k % 2 == 0 ? left : right, 87 + 16 * static_cast<int>(k / 2), 67, name, Cmd::AddShape,
                  static_cast<int>(shape), "Add a " + name + "\nIn the middle of the view, on the ground");
    }
    canvas.text(left, 156, "Size " + std::to_string(shape_size), kText, 1, false);
    text_button(W - 40, 153, 16, "-", Cmd::ShapeSmaller, 0, "Smaller shapes");
    text_button(W - 22, 153, 16, "+", Cmd::ShapeBigger, 0, "Bigger shapes");
    c = 173;
  }

  // Palette.
  panel_heading("Colour " + std::to_string(colour), c);
  // Two rows of eight swatches, each 16 wide at a spacing of 17. Colour 10 is in column 2 of row
  // 1, at left + 34 and c + 29.
  for (int i = 0; i < 16; ++i) {
    const int x = left + 17 * (i % 8), y = c + 12 + 17 * (i / 8);
    const auto ega = enhanced::ega_colour(i);
    // Each channel runs from 0 to 1 and is scaled to 0 to 255, then packed with red in the top
    // byte, as fill_rect takes it.
    const uint32_t rgb = (static_cast<uint32_t>(ega.color[0] * 255) << 16) |
                         (static_cast<uint32_t>(ega.color[1] * 255) << 8) | static_cast<uint32_t>(ega.color[2] * 255);
    canvas.fill_rect(x, y, 16, 16, rgb);
    // The frame lies in the one-wide gap round the swatch, so the neighbours drawn later don't
    // cover it.
    if (i == colour) {
      canvas.fill_rect(x - 1, y - 1, 18, 1, kAccent);
      canvas.fill_rect(x - 1, y + 16, 18, 1, kAccent);
      canvas.fill_rect(x - 1, y - 1, 1, 18, kAccent);
      canvas.fill_rect(x + 16, y - 1, 1, 18, kAccent);
    }
    add_hit(x, y, 16, 16, Cmd::SetColour, i, "");
  }

  // Facts of the current model.
  const game::ModelData& m = shown();
  int y = c + 52;
  // Writes one line and moves y down. Lines that would reach into the bottom 30 are dropped, and
  // text is cut at 17 characters, 136 wide, which the column holds.
  auto fact = [&](const std::string& line, uint32_t colour_of_line) {
    if (y + 10 > H - 30) return;
    canvas.text(left, y, line.substr(0, 17), colour_of_line, 1, false);
    y += 11;
  };
  // The four reference vertices are left out of the count. The cast to int comes before the
  // subtraction, so that a model with fewer than four can't wrap to a huge unsigned number.
  fact(std::to_string(static_cast<int>(m.vertices.size()) - 4) + " vertices", kBright);
  fact(std::to_string(m.faces.size()) + " faces", kBright);
  // A fault takes the place of the tip on the Create tab, as both use the space below the counts.
  const std::string fault = game::check_model(m);
  if (!fault.empty()) {
    for (const auto& line : wrap("Not for the game yet: " + fault, 17)) fact(line, kWarning);
  } else if (panel_tab == 0) {
    for (const auto& line : wrap("A shape goes in the middle of the view, picked, to move, turn or size.", 17))
      fact(line, kDim);
  }
}

}  // namespace zolta::ui
