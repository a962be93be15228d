// The object editor's clickable rectangles and the fixed tables its screen is built
// from: the menu bar, a view's dropdown, the toolbar, the view buttons and the shapes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/models/shapes.h"
#include "ui/object_editor/cmd.h"
#include "ui/object_editor/hit.h"

namespace zolta::ui {

struct MenuItem {
  const char* label = nullptr;  // null: a separator
  const char* shortcut = "";
  Cmd cmd = Cmd::None;
  int arg = 0;
};

struct Menu {
  const char* title = "";
  std::vector<MenuItem> items;
};

struct ToolButton {
  Cmd cmd = Cmd::None;
  int arg = 0;
  const char* const* icon = nullptr;  // 16 rows of 16 characters; null: a separator
  bool flip = false;                  // mirrored left to right
  const char* tip = "";
};

// The shapes in the order the Create menu and panel offer them.
inline constexpr std::array<game::Shape, 8> kPanelShapes = {
    game::Shape::Cube,    game::Shape::Cone,  game::Shape::Sphere, game::Shape::Cylinder,
    game::Shape::Pyramid, game::Shape::Plane, game::Shape::Wedge,  game::Shape::Roof};

const std::vector<Menu>& menus();
const std::vector<MenuItem>& view_menu_items();
const std::vector<ToolButton>& toolbar();
const std::vector<ToolButton>& view_controls();

}  // namespace zolta::ui
