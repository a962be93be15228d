// The kept settings of one object-editor view (kind, projection, angles, zoom, target)
// and the table of the preset views that the view menus offer.
#pragma once

#include <array>

namespace zolta::ui {

// The values are compared, stored and used as table indices. Free is a view turned by
// hand or made flat by the Flat command; it has no preset.
enum class ViewKind : int {
  Perspective = 0,
  Free = 1,
  Top = 2,
  Bottom = 3,
  Front = 4,
  Back = 5,
  Left = 6,
  Right = 7,
  Isometric = 8,
};

struct ViewInfo {
  ViewKind kind;
  const char* name;
  const char* keys;  // the shortcut text shown in the menu
  double yaw_deg;
  double pitch_deg;
  bool flat;
};

// In the view menus' order.
inline constexpr std::array<ViewInfo, 8> kViewInfo = {{
    {ViewKind::Perspective, "Perspective", "Num 0", 215, 22, false},
    {ViewKind::Isometric, "Isometric", "I", 225, 35.264, true},
    {ViewKind::Top, "Top", "Num 7", 180, 90, true},
    {ViewKind::Bottom, "Bottom", "Ctrl+Num 7", 180, -90, true},
    {ViewKind::Front, "Front", "Num 1", 180, 0, true},
    {ViewKind::Back, "Back", "Ctrl+Num 1", 0, 0, true},
    {ViewKind::Left, "Left", "Ctrl+Num 3", 90, 0, true},
    {ViewKind::Right, "Right", "Num 3", 270, 0, true},
}};

// The preset of a kind; null for Free and values that are no kind.
const ViewInfo* view_info(ViewKind kind);

struct Viewport {
  ViewKind kind = ViewKind::Perspective;
  bool flat = false;         // orthographic
  double yaw = 215;          // degrees
  double pitch = 22;         // degrees, -90 to 90
  double distance = 600;     // eye to target, 30 to 80000
  std::array<double, 3> target{0, 0, 0};

  // Stores the kind and, unless it is Free or no kind, takes yaw, pitch and flat from
  // its preset.
  void set(ViewKind new_kind);
};

}  // namespace zolta::ui
