// The smooth renderer's place in a run: made when the settings want in-between
// frames or the Enhanced view, and its figures logged once the race is over.
#pragma once

#include <memory>

#include "platform/settings.h"
#include "game/smooth_renderer.h"
#include "host/machine.h"

namespace zolta {

// A renderer blending between game frames when the frame rate is smooth, and giving the
// Enhanced view its layers when that is wanted; none when neither is.
std::unique_ptr<game::SmoothRenderer> make_smooth_renderer(const Settings& settings, host::Machine& machine);

// The frame rate as the start-up log names it.
const char* frame_rate_text(const game::SmoothRenderer* smooth);

// "Smooth: ..." after the race, when the renderer drew at least one frame.
void log_smooth_statistics(const game::SmoothRenderer* smooth);

}  // namespace zolta
