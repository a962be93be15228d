/*
 * Builds the editor's fixed menu and button tables, pairing each label or icon with a command and
 * an argument. The two menu tables share the rows made from kViewInfo, and the Create menu is
 * filled from kPanelShapes, so a change to either source shows up here by itself. Each table is
 * built the first time its accessor is called and then kept, so the returned references stay valid
 * and later calls cost no rebuilding. Nothing here runs a command or binds a key.
 */
#include "ui/object_editor/widgets.h"

#include "ui/object_editor/icons.h"
#include "ui/object_editor/viewport.h"

namespace zolta::ui {
namespace {

// The default label is null, which is what marks a separator. It is copied into each list, so one
// object serves them all.
const MenuItem kSeparator{};

// One row per preset, in table order. All of them share Cmd::SetView, so the kind's number in arg
// is what tells them apart: Top carries 2, Isometric 8. Free has no preset and so gets no row. The
// rows keep only pointers to the names and shortcut texts, which live in the constant table.
std::vector<MenuItem> view_rows() {
  std::vector<MenuItem> rows;
  for (const auto& info : kViewInfo) rows.push_back({info.name, info.keys, Cmd::SetView, static_cast<int>(info.kind)});
  return rows;
}

// Fills the menu bar from left to right in the order of the push_back calls. The shortcut column
// is text only, so changing one here doesn't change which key works. The texts aren't unique
// either: Esc stands beside both closing and picking nothing, and Tab beside both pick modes, so a
// shortcut can't serve as a key for finding a row.
std::vector<Menu> build_menus() {
  std::vector<Menu> all;
  all.push_back({"File",
                 {{"Save", "Ctrl+S", Cmd::Save, 0},
                  {"Save as...", "Ctrl+Shift+S", Cmd::SaveAs, 0},
                  kSeparator,
                  {"This object as the original's", "Ctrl+R", Cmd::RevertObject, 0},
                  {"Every object as the original's", "Ctrl+N", Cmd::RevertAll, 0},
                  kSeparator,
                  {"Close the editor", "Esc", Cmd::Close, 0}}});
  all.push_back({"Edit",
                 {{"Undo", "Ctrl+Z", Cmd::Undo, 0},
                  {"Redo", "Ctrl+Y", Cmd::Redo, 0},
                  kSeparator,
                  {"Pick all", "Ctrl+A", Cmd::PickAll, 0},
                  {"Pick nothing", "Esc", Cmd::PickNothing, 0},
                  {"Delete what's picked", "Delete", Cmd::Delete, 0},
                  kSeparator,
                  {"Pick vertices", "Tab", Cmd::PickVertices, 0},
                  {"Pick faces", "Tab", Cmd::PickFaces, 0}}});
  // The three axis rows share Cmd::Axis and differ in arg: 0 for x, 1 for y, 2 for z. Zero is a
  // real choice there, though it is also the default argument of rows that need none.
  all.push_back({"Tools",
                 {{"Move", "V", Cmd::Move, 0},
                  {"Turn", "T", Cmd::Turn, 0},
                  {"Size", "S", Cmd::Size, 0},
                  kSeparator,
                  {"Snap to vertices", "Shift+Tab", Cmd::Snap, 0},
                  {"Symmetry (east-west)", "Shift+M", Cmd::Symmetry, 0},
                  {"Along x only", "X", Cmd::Axis, 0},
                  {"Along y only", "Y", Cmd::Axis, 1},
                  {"Along z only", "Z", Cmd::Axis, 2},
                  {"Grid steps", "G", Cmd::GridSteps, 0},
                  kSeparator,
                  {"New vertex", "A", Cmd::NewVertex, 0},
                  {"New face", "F", Cmd::NewFace, 0},
                  {"Extrude faces", "E", Cmd::Extrude, 0},
                  {"Turn faces round", "R", Cmd::FlipFaces, 0},
                  {"Mirror copy", "M", Cmd::MirrorCopy, 0},
                  {"Type a vertex's place", "Enter", Cmd::VertexPlace, 0}}});
  Menu create{"Create", {}};
  // The shape's number travels in arg, as with the view presets. The row stores the pointer
  // shape_name returns, so that text has to outlive the menu.
  for (game::Shape shape : kPanelShapes)
    create.items.push_back({game::shape_name(shape), "", Cmd::AddShape, static_cast<int>(shape)});
  create.items.push_back(kSeparator);
  create.items.push_back({"Bigger shapes", "", Cmd::ShapeBigger, 0});
  create.items.push_back({"Smaller shapes", "", Cmd::ShapeSmaller, 0});
  all.push_back(std::move(create));
  // Starts with only the fixed head; the presets and then the remaining commands are appended, so
  // the order of these statements is the order on the screen.
  Menu views{"Views", {{"Four views", "Q", Cmd::FourViews, 0}, kSeparator}};
  // The loop keeps the temporary vector alive until it ends, and each row is copied out of it.
  for (const auto& row : view_rows()) views.items.push_back(row);
  views.items.insert(views.items.end(), {kSeparator,
                                         {"Flat (no perspective)", "P", Cmd::Flat, 0},
                                         {"The whole object", "Home", Cmd::WholeObject, 0},
                                         {"Zoom in", "+", Cmd::ZoomIn, 0},
                                         {"Zoom out", "-", Cmd::ZoomOut, 0},
                                         kSeparator,
                                         {"Shading", "L", Cmd::Shading, 0},
                                         {"Edges", "W", Cmd::Edges, 0}});
  all.push_back(std::move(views));
  all.push_back({"Help", {{"Keys", "F1", Cmd::Keys, 0}}});
  return all;
}

// The dropdown begins with the same preset rows as the Views menu but orders the rest differently
// and has no zoom rows. A view command meant for both places must be added in both functions.
std::vector<MenuItem> build_view_menu() {
  std::vector<MenuItem> items = view_rows();
  items.insert(items.end(), {kSeparator,
                             {"Flat (no perspective)", "P", Cmd::Flat, 0},
                             {"The whole object", "Home", Cmd::WholeObject, 0},
                             kSeparator,
                             {"Four views", "Q", Cmd::FourViews, 0},
                             {"Shading", "L", Cmd::Shading, 0},
                             {"Edges", "W", Cmd::Edges, 0}});
  return items;
}

// A null icon marks a separator among the buttons, where menu rows use a null label.
const ToolButton kBar{};

}  // namespace

const std::vector<Menu>& menus() {
  static const std::vector<Menu> all = build_menus();
  return all;
}

const std::vector<MenuItem>& view_menu_items() {
  static const std::vector<MenuItem> items = build_view_menu();
  return items;
}

const std::vector<ToolButton>& toolbar() {
  // Each entry gives command, argument, icon, mirroring and tip. Redo has no drawing of its own:
  // it shows Undo's icon with flip set. In the longer tips a line break parts the name and
  // shortcut from the explanation.
  static const std::vector<ToolButton> buttons = {
      {Cmd::Undo, 0, icons::kUndo, false, "Undo (Ctrl+Z)"},
      {Cmd::Redo, 0, icons::kUndo, true, "Redo (Ctrl+Y)"},
      kBar,
      {Cmd::Move, 0, icons::kMove, false, "Move (V)\nDrag what's picked; drag empty space to pick with a box"},
      {Cmd::Turn, 0, icons::kTurn, false, "Turn (T)\nDrag round what's picked (Ctrl: 15 degree steps)"},
      {Cmd::Size, 0, icons::kScale, false, "Size (S)\nDrag out from what's picked (Ctrl: quarter steps)"},
      kBar,
      {Cmd::Snap, 0, icons::kSnap, false,
       "Snap to vertices (Shift+Tab)\nA dragged point lands on vertices and lines up with them"},
      {Cmd::Symmetry, 0, icons::kSymmetry, false, "Symmetry (Shift+M)\nWhat's done on one side is done on the other"},
      kBar,
      {Cmd::PickVertices, 0, icons::kVertices, false, "Pick vertices (Tab)"},
      {Cmd::PickFaces, 0, icons::kFaces, false, "Pick faces (Tab)"},
      kBar,
      {Cmd::NewVertex, 0, icons::kNewVertex, false, "New vertex (A)\nIn the middle of what's picked"},
      {Cmd::NewFace, 0, icons::kNewFace, false, "New face (F)\nThrough the picked vertices, in the order picked"},
      {Cmd::Extrude, 0, icons::kExtrude, false, "Extrude (E)\nPull the picked faces out, with sides"},
      {Cmd::FlipFaces, 0, icons::kFlip, false, "Turn round (R)\nThe picked faces show their other side"},
      {Cmd::MirrorCopy, 0, icons::kMirror, false, "Mirror copy (M)\nA copy of what's picked, across east-west"},
      {Cmd::Delete, 0, icons::kDelete, false, "Delete (Delete)"},
      kBar,
      {Cmd::FourViews, 0, icons::kQuad, false, "Four views (Q)\nTop, front, left and perspective at once"},
  };
  return buttons;
}

const std::vector<ToolButton>& view_controls() {
  // Pan and Orbit are offered here but in neither menu table nor the toolbar. Four views appears
  // both here and on the toolbar, with the same command and icon but a different tip.
  static const std::vector<ToolButton> buttons = {
      {Cmd::WholeObject, 0, icons::kFrame, false, "The whole object (Home)"},
      {Cmd::ZoomIn, 0, icons::kZoomIn, false, "Zoom in (+ or the wheel)"},
      {Cmd::ZoomOut, 0, icons::kZoomOut, false, "Zoom out (- or the wheel)"},
      {Cmd::Pan, 0, icons::kPan, false, "Slide the view\nLeft-drag slides (or middle-drag any time)"},
      {Cmd::Orbit, 0, icons::kOrbit, false, "Turn the view\nLeft-drag turns it (or right-drag any time)"},
      {Cmd::FourViews, 0, icons::kQuad, false, "Four views, or one (Q)"},
  };
  return buttons;
}

}  // namespace zolta::ui
