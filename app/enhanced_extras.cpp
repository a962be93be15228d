/*
 * Adds to the Enhanced view's pictures what its scene builder doesn't make: the hills, the player
 * markers and the menu car. The first two work on the layered picture, so they belong between
 * building and presenting it; the menu car replaces the plain picture and presents itself. Lane
 * centering also gets its map here, from the view's city where possible.
 */
#include "app/enhanced_extras.h"

#include <algorithm>

#include "enhanced/lane_lines.h"

namespace zolta {
namespace {

constexpr size_t kDataSegmentLinear = 0x224A0;
constexpr uint16_t kMenuPage = 0x8000;  // where the game keeps the menu's clean picture
constexpr int kCarLeft = 104;
constexpr int kCarTop = 101;
constexpr int kCarBottom = 199;

}  // namespace

void apply_backdrop(EnhancedView& view, const host::Ega& ega) {
  if (!view.hills_skyline || !view.scene.city || view.layers.rows < 1) return;
  Framebuffer& back = view.back_frame;
  view.backdrop.apply(ega, view.layers.rows, view.layers.src, view.layers.dst, back.pixels.data(), back.width,
                      back.height);
}

void lanes_step(DrivingAids& aids, host::Machine& machine, const EnhancedView* view) {
  // Without a usable view no city will come from it, so lane_step extracts one itself.
  if (view == nullptr || view->given_up) {
    lane_step(aids, machine);
    return;
  }
  // The builder exists only once the extraction has succeeded, so view->world isn't read before
  // that.
  if (view->builder == nullptr || !aids.driving.options().lane_centering || aids.driving.lanes || aids.given_up) {
    return;
  }
  aids.set_lanes(enhanced::lane_map(view->world));
}

void layered_markers(PlayerMarkers& markers, EnhancedView& view, const Presenter& presenter, uint64_t now_ticks_ns) {
  const uint8_t* ds = view.layers.memory.data() + kDataSegmentLinear;
  // Cleared before the branch, so markers drawn as pixels leave no older marker scene to be
  // presented as well.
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

bool present_menu_car(EnhancedView& view, Presenter& presenter, host::Machine& machine, const Framebuffer& plain) {
  if (view.menu_car == nullptr || plain.width != 320) return false;
  float sx = 1.0f;
  float sy = 1.0f;
  presenter.frame_scale(plain.width, plain.height, sx, sy);
  // The width shrinks as the picture is scaled up: 0.5 at a scale of 3, and never more than 1.5.
  if (!view.menu_car->build(machine.emulated_ns(), 1.5f / std::max(1.0f, sx), view.smooth, view.dither,
                            view.menu_scene)) {
    return false;
  }
  machine.ega.render_page(kMenuPage, view.menu_page);
  // The copy below uses one row offset for both pictures, which holds only when their widths
  // match.
  if (view.menu_page.width != plain.width) return false;
  view.menu_back = plain;
  const int bottom = std::min(plain.height, view.menu_page.height);
  // Copies columns 104 to 319 of rows 101 to 199, or fewer rows in a shorter picture. The first
  // pixel is at 101 * 320 + 104 = 32424.
  for (int y = kCarTop; y < bottom && y <= kCarBottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(plain.width);
    std::copy_n(view.menu_page.pixels.begin() + static_cast<std::ptrdiff_t>(row + kCarLeft), plain.width - kCarLeft,
                view.menu_back.pixels.begin() + static_cast<std::ptrdiff_t>(row + kCarLeft));
  }
  view.menu_front = plain;
  // Sets the whole front picture, not just the car's window. The copy before it supplies the size
  // and palette.
  std::fill(view.menu_front.pixels.begin(), view.menu_front.pixels.end(), uint8_t{0xFF});
  presenter.present(view.menu_back, view.menu_scene, view.menu_front, nullptr, nullptr);
  return true;
}

}  // namespace zolta
