#include "app/enhanced_extras.h"

#include "enhanced/lane_lines.h"

namespace zolta {

void apply_backdrop(EnhancedView& view, const host::Ega& ega) {
  if (!view.hills_skyline || !view.scene.city || view.layers.rows < 1) return;
  Framebuffer& back = view.back_frame;
  view.backdrop.apply(ega, view.layers.rows, view.layers.src, view.layers.dst, back.pixels.data(), back.width,
                      back.height);
}

void lanes_step(DrivingAids& aids, host::Machine& machine, const EnhancedView* view) {
  if (view == nullptr || view->given_up) {
    lane_step(aids, machine);
    return;
  }
  if (view->builder == nullptr || !aids.driving.options().lane_centering || aids.driving.lanes || aids.given_up) {
    return;
  }
  aids.set_lanes(enhanced::lane_map(view->world));
}

}  // namespace zolta
