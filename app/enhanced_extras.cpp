#include "app/enhanced_extras.h"

#include "enhanced/lane_lines.h"

namespace zolta {
namespace {

constexpr size_t kDataSegmentLinear = 0x224A0;

}  // namespace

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

void layered_markers(PlayerMarkers& markers, EnhancedView& view, const Presenter& presenter, uint64_t now_ticks_ns) {
  const uint8_t* ds = view.layers.memory.data() + kDataSegmentLinear;
  view.marker_scene.vertices.clear();
  view.marker_scene.indices.clear();
  if (presenter.frame_resolution) {
    markers.draw_pixels(ds, view.layers.mirror, view.front_frame, now_ticks_ns);
    return;
  }
  float sx = 1.0f;
  float sy = 1.0f;
  presenter.frame_scale(view.layers.back.width, view.layers.back.height, sx, sy);
  add_layered_markers(markers, ds, view.layers.mirror, sx, sy, presenter.gpu != nullptr && presenter.depth_buffer,
                      view.scene, view.mirror_scene, view.marker_scene, now_ticks_ns);
}

}  // namespace zolta
