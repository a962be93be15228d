/*
 * Decides whether a race gets a smooth renderer, and words its state and figures for the log.
 * Blending is on when the frame rate setting is 0. A null pointer means no renderer, which both
 * log helpers accept.
 */
#include "app/run_smooth.h"

#include <SDL.h>

#include "app/enhanced_view.h"

namespace zolta {

std::unique_ptr<game::SmoothRenderer> make_smooth_renderer(const Settings& settings, host::Machine& machine) {
  // The Enhanced view draws from the renderer's layers, also with in-between frames off.
  const bool enhanced = enhanced_view_wanted(settings);
  if (settings.frame_rate != 0 && !enhanced) return nullptr;
  auto smooth = std::make_unique<game::SmoothRenderer>(machine, enhanced);
  smooth->blend = settings.frame_rate == 0;
  return smooth;
}

const char* frame_rate_text(const game::SmoothRenderer* smooth) {
  // A renderer made only for the Enhanced view has blending off and reads as original.
  return smooth != nullptr && smooth->blend ? "smooth (display refresh)" : "original";
}

void log_smooth_statistics(const game::SmoothRenderer* smooth) {
  // The zero test also guards the division below.
  if (smooth == nullptr || smooth->display_frames() == 0) return;
  SDL_Log("Smooth: %llu game frames, %llu display frames, %.2f ms per replay",
          static_cast<unsigned long long>(smooth->game_frames()),
          static_cast<unsigned long long>(smooth->display_frames()),
          smooth->replay_ms() / static_cast<double>(smooth->display_frames()));
}

}  // namespace zolta
