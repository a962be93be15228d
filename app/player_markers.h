// The other player's name tag and arrow in a two-player race: whether they are shown
// (Tab toggles it), the name, the shown-frame tracker and the scenes they are built in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framebuffer.h"
#include "enhanced/player_markers.h"
#include "enhanced/scene.h"
#include "enhanced/shown_frame.h"
#include "host/machine.h"

namespace zolta {

class PlayerMarkers {
 public:
  PlayerMarkers(host::Machine& machine, bool shown);
  PlayerMarkers(const PlayerMarkers&) = delete;
  PlayerMarkers& operator=(const PlayerMarkers&) = delete;

  // Draws the markers (and the banner while it shows) into a 320-wide picture from the
  // data segment of the frame it shows; nothing for another width.
  void draw_pixels(const uint8_t* data_segment, bool mirror_shown, Framebuffer& frame, uint64_t now_ticks_ns);

  // The Tab key: toggles the markers, shows the banner for two seconds and logs it.
  void toggle(uint64_t now_ticks_ns);

  // The banner's text after `shown`.
  const char* banner_text() const;

  bool shown = true;
  std::string other_name;
  std::unique_ptr<enhanced::ShownFrame> shown_frame;
  uint64_t banner_until_ns = 0;  // platform ticks
  enhanced::Scene scene;
  enhanced::Scene mirror_scene;
  enhanced::Scene arrow_scene;
};

// The markers for a race with a two-player link (null without one), with the
// "Name tag and arrow: ..." log line.
std::unique_ptr<PlayerMarkers> make_player_markers(host::Machine& machine, bool shown, bool linked);

// The markers on the plain picture: from the frame on screen, whose data segment is
// the smooth renderer's replayed one (`replayed_ds`) when it drew the frame; nothing
// while the frame on screen has no copy.
void draw_plain_markers(PlayerMarkers& markers, const uint8_t* replayed_ds, uint64_t emulated_ns, Framebuffer& picture,
                        uint64_t now_ticks_ns);

// The markers' part of the layered picture at a view resolution other than the game's:
// the arrow into the marker scene, the tag into the main scene (and into the mirror's
// when it shows), the banner while it shows.
void add_layered_markers(PlayerMarkers& markers, const uint8_t* data_segment, bool mirror_shown, float scale_x,
                         float scale_y, bool depth_buffer, enhanced::Scene& scene, enhanced::Scene& mirror_scene,
                         enhanced::Scene& marker_scene, uint64_t now_ticks_ns);

}  // namespace zolta
