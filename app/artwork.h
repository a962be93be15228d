// The art substitution as one race uses it: the other version's art loaded and attached
// to the emulated PC, the composite shown in place of the frame, and the time it takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/framebuffer.h"
#include "platform/settings.h"
#include "assets/game_versions.h"
#include "game/smooth_renderer.h"
#include "graphics/composite.h"
#include "graphics/substitution.h"
#include "host/machine.h"

namespace zolta {

class Artwork {
 public:
  // Logs "Graphics: %.2f ms per frame to compose" once a frame was composed.
  ~Artwork();

  std::unique_ptr<graphics::Substitution> substitution;
  graphics::Composite composite;  // the art of the last composed frame
  uint64_t frames = 0;            // frames composed
  double compose_ms = 0;          // their total time
  std::array<uint32_t, 16> palette{};  // the composed frame's colours, 0xRRGGBB
};

// The start-up's art step: nothing for the DOS screens, or when no screen has art (with
// its warning); otherwise the substitution attached to `machine`, with the smooth
// renderer's mirror layer switched off. Logs the versions' notes and the loader's warnings.
std::unique_ptr<Artwork> make_artwork(const Settings& settings, const GameVersions& versions,
                                      host::Machine& machine, game::SmoothRenderer* smooth);

// The race loop's art step on `target`: true when the artwork's composite is to be
// shown in place of it.
bool compose_art(Artwork& artwork, const Framebuffer& target);

}  // namespace zolta
