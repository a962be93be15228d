/*
 * Shows a name tag and arrow, and a short banner after each toggle, along two paths. One draws
 * straight into a 320-pixel-wide paletted frame, the other only adds to scenes that the caller
 * passes in. Both read the on/off state, the name and the banner's end time from the same
 * PlayerMarkers.
 */
#include "app/player_markers.h"

#include <SDL.h>

#include "enhanced/scene_paletted.h"

namespace zolta {
namespace {

constexpr uint64_t kBannerNs = 2'000'000'000;

void clear(enhanced::Scene& scene) {
  scene.vertices.clear();
  scene.indices.clear();
}

}  // namespace

PlayerMarkers::PlayerMarkers(host::Machine& machine, bool shown_at_start)
    : shown(shown_at_start), shown_frame(std::make_unique<enhanced::ShownFrame>(machine)) {}

const char* PlayerMarkers::banner_text() const {
  return shown ? "Name tag and arrow: on" : "Name tag and arrow: off";
}

void PlayerMarkers::toggle(uint64_t now_ticks_ns) {
  shown = !shown;
  // Toggled at 5 s, the banner lasts until just before 7 s; another toggle at 6 s moves the end to
  // 8 s.
  banner_until_ns = now_ticks_ns + kBannerNs;
  SDL_Log("Name tag and arrow: %s", shown ? "on" : "off");
}

void PlayerMarkers::draw_pixels(const uint8_t* data_segment, bool mirror_shown, Framebuffer& frame,
                                uint64_t now_ticks_ns) {
  const bool banner = now_ticks_ns < banner_until_ns;
  // With the markers off, drawing goes on only while the banner lasts, so switching off is
  // announced too.
  if (frame.width != 320 || (!shown && !banner)) return;
  std::array<uint32_t, 16> palette{};
  for (size_t i = 0; i < 16; ++i) {
    // Packs the three components into one number, the first one highest: 255, 128, 0 becomes
    // 0xFF8000.
    palette[i] = static_cast<uint32_t>(frame.palette[i][0]) << 16 | static_cast<uint32_t>(frame.palette[i][1]) << 8 |
                 frame.palette[i][2];
  }
  enhanced::MarkerOptions options;
  options.name = other_name;
  options.pixel = true;
  uint8_t* pixels = frame.pixels.data();
  const std::array<int, 4> none = {0, 0, 0, 0};
  if (shown) {
    // The mirror pass runs first because the main scene's draw needs its clip; this stays all zero
    // when the mirror is hidden or the pass adds nothing.
    std::array<int, 4> mirror_clip = none;
    if (mirror_shown) {
      clear(mirror_scene);
      options.mirror_pass = true;
      if (enhanced::add_player_markers(data_segment, options, mirror_scene)) {
        enhanced::draw_scene_paletted(mirror_scene, pixels, frame.width, frame.height, palette, none);
        mirror_clip = mirror_scene.clip;
      }
      // The same options serve the main pass, so the flag must be off again.
      options.mirror_pass = false;
    }
    clear(scene);
    clear(arrow_scene);
    options.overlay = &arrow_scene;
    options.mirror_shown = mirror_shown;
    if (enhanced::add_player_markers(data_segment, options, scene)) {
      enhanced::draw_scene_paletted(scene, pixels, frame.width, frame.height, palette, mirror_clip);
    }
    // Drawn last and without the mirror's clip, whatever the call above returned; the scene was
    // cleared beforehand, so nothing from an earlier frame can show.
    enhanced::draw_scene_paletted(arrow_scene, pixels, frame.width, frame.height, palette, none);
  }
  if (banner) {
    // Reusing the scene is possible because the markers are already in the frame's pixels.
    clear(scene);
    options.overlay = nullptr;
    options.mirror_shown = false;
    enhanced::add_banner(data_segment, banner_text(), options, scene);
    enhanced::draw_scene_paletted(scene, pixels, frame.width, frame.height, palette, none);
  }
}

std::unique_ptr<PlayerMarkers> make_player_markers(host::Machine& machine, bool shown, bool linked) {
  // Without a link the result is null, so callers must check it before use.
  if (!linked) return nullptr;
  auto markers = std::make_unique<PlayerMarkers>(machine, shown);
  SDL_Log("Name tag and arrow: %s (Tab)", shown ? "on" : "off");
  return markers;
}

void draw_plain_markers(PlayerMarkers& markers, const uint8_t* replayed_ds, uint64_t emulated_ns, Framebuffer& picture,
                        uint64_t now_ticks_ns) {
  bool mirror = false;
  const uint8_t* ds = markers.shown_frame->ds(emulated_ns, mirror);
  // Without a data segment nothing is drawn, the banner included.
  if (ds == nullptr) return;
  // Replayed data takes precedence, but the mirror flag still comes from the shown frame.
  markers.draw_pixels(replayed_ds != nullptr ? replayed_ds : ds, mirror, picture, now_ticks_ns);
}

void add_layered_markers(PlayerMarkers& markers, const uint8_t* data_segment, bool mirror_shown, float scale_x,
                         float scale_y, bool depth_buffer, enhanced::Scene& scene, enhanced::Scene& mirror_scene,
                         enhanced::Scene& marker_scene, uint64_t now_ticks_ns) {
  // Cleared even with the markers off, so no old arrow remains; the other two scenes are only
  // added to.
  clear(marker_scene);
  enhanced::MarkerOptions options;
  options.name = markers.other_name;
  options.scale_x = scale_x;
  options.scale_y = scale_y;
  options.depth_buffer = depth_buffer;
  if (markers.shown) {
    options.mirror_shown = mirror_shown;
    options.overlay = &marker_scene;
    enhanced::add_player_markers(data_segment, options, scene);
    if (mirror_shown) {
      enhanced::MarkerOptions mirror = options;
      mirror.mirror_pass = true;
      mirror.mirror_shown = false;
      // The mirror copy gets no overlay, so marker_scene is filled by the main pass alone.
      mirror.overlay = nullptr;
      enhanced::add_player_markers(data_segment, mirror, mirror_scene);
    }
  }
  if (now_ticks_ns < markers.banner_until_ns) {
    options.overlay = nullptr;
    enhanced::add_banner(data_segment, markers.banner_text(), options, scene);
  }
}

}  // namespace zolta
