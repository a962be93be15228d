// The other player's markers in a two-player race: an arrow toward the other car (in the
// window, or on the ground in the helicopter view), a name tag over it, and a banner.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "enhanced/scene.h"

namespace zolta::enhanced {

struct MarkerOptions {
  std::string name;            // the other player's; empty: no name tag
  bool mirror_pass = false;    // build for the rear-view mirror
  float scale_x = 1.0f;        // output pixels per game pixel
  float scale_y = 1.0f;
  bool depth_buffer = false;   // the presenter draws with its depth pass
  bool mirror_shown = false;   // the tag keeps clear of the mirror
  Scene* overlay = nullptr;    // receives the window arrow when given
  bool pixel = false;          // for the 320 x 200 picture: pixel shapes and the small font
};

// The small font: characters 32-126, five rows a glyph, bit 2 the left column.
extern const std::array<std::array<uint8_t, 5>, 95> kFont3x5;

// Appends the arrow (to the overlay when given) and the name tag, from the data segment
// `ds` (64 KB) of the frame on screen; false, with nothing added, on the freeway, while
// markers are off in the game, or with an empty window.
bool add_player_markers(const uint8_t* ds, const MarkerOptions& options, Scene& scene);

// Appends a centred box with `text` at the top of the main window.
void add_banner(const uint8_t* ds, std::string_view text, const MarkerOptions& options, Scene& scene);

}  // namespace zolta::enhanced
