// The object editor's commands: every menu item, toolbar and panel button, check box,
// list row and shortcut runs one of these with one int argument.
#pragma once

namespace zolta::ui {

// The numbers are stored in menus, toolbar tables and hits; they never change.
enum class Cmd : int {
  None = 0,
  Save = 1,
  SaveAs = 2,
  RevertObject = 3,
  RevertAll = 4,
  Close = 5,
  Undo = 6,
  Redo = 7,
  PickAll = 8,
  PickNothing = 9,
  Delete = 10,
  PickVertices = 11,
  PickFaces = 12,
  Move = 13,
  Turn = 14,
  Size = 15,
  Snap = 16,
  Symmetry = 17,
  MirrorCopy = 18,
  Extrude = 19,
  NewVertex = 20,
  NewFace = 21,
  FlipFaces = 22,
  VertexPlace = 23,
  Axis = 24,         // 0 x, 1 y, 2 z
  GridSteps = 25,
  AddShape = 26,     // game::Shape 0-7
  ShapeSmaller = 27,
  ShapeBigger = 28,
  FourViews = 29,
  SetView = 30,      // ViewKind
  Flat = 31,
  WholeObject = 32,
  Shading = 33,
  Edges = 34,
  ZoomIn = 35,
  ZoomOut = 36,
  Pan = 37,
  Orbit = 38,
  HidesBack = 39,
  Outlined = 40,
  Hidden = 41,
  SetColour = 42,    // colour 0-15
  Keys = 43,
  ChooseItem = 44,   // item id
  PanelTab = 45,     // 0 Create, 1 Modify
  OpenMenu = 46,     // menu index
  ViewMenu = 47,     // view index
};

inline constexpr int kCmdCount = 48;

}  // namespace zolta::ui
