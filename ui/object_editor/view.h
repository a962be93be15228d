// The camera of one object-editor view for one frame, how a model point lands on the
// screen, and where the one or four views sit in the editor's window.
#pragma once

#include <array>
#include <vector>

namespace zolta::ui {

using Point3 = std::array<double, 3>;

struct View {
  Point3 eye{0, 0, 0};
  Point3 right{1, 0, 0};
  Point3 up{0, -1, 0};
  Point3 forward{0, 0, 1};
  double focal = 1;      // perspective scale in pixels
  double centre_x = 0;   // window pixel of the view's middle
  double centre_y = 0;
  double scale = 1;      // pixels per model unit of a flat view
  bool flat = false;
  std::array<float, 4> rect{0, 0, 0, 0};  // x0, y0, x1, y1 in window pixels; x1, y1 exclusive

  // Window pixel and depth of a model point; depth is always written. False when a
  // perspective view has the point nearer than 1 unit (or behind the eye).
  bool project(const Point3& p, float& x, float& y, double& depth) const;
};

// The camera of a view looking at target from yaw and pitch (degrees) at a distance,
// laid into rect.
View make_view(double yaw, double pitch, double distance, const Point3& target, bool flat,
               const std::array<float, 4>& rect);

// A view's box in interface pixels: x0, y0, x1, y1 (x1, y1 exclusive).
using ViewBox = std::array<int, 4>;

// The boxes of the four views on a ui_w x ui_h canvas, and which are shown: all four
// when four is set, else only active, over the whole 3D area.
void lay_out_views(int ui_w, int ui_h, bool four, int active, std::array<ViewBox, 4>& boxes,
                   std::array<bool, 4>& shown);

// A box in window pixels: times the scale, moved to the canvas's corner.
std::array<float, 4> box_rect(const ViewBox& box, int ui_scale, float ui_x, float ui_y);

// One drawn face triangle on the screen, for hover and box picking.
struct ScreenTri {
  std::array<float, 3> x{0, 0, 0};
  std::array<float, 3> y{0, 0, 0};
  double depth = 0;  // the nearest corner's view depth
  int face = 0;
};

// What a view showed of the model last frame: every vertex's window pixel and depth
// (negative depth: not visible) and the face triangles drawn.
struct ScreenCache {
  std::vector<std::array<float, 3>> points;
  std::vector<ScreenTri> tris;
};

// The unit world axis along which v has its largest component (x before y before z on
// ties), with that component's sign (-1 when it is 0).
Point3 main_axis(const Point3& v);

}  // namespace zolta::ui
