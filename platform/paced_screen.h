// A screen's loop paced by a FramePacer: its events waited for while nothing is due,
// and its canvas drawn only when due and shown only when it asks for it or differs.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/frame_pacer.h"
#include "platform/presenter.h"
#include "platform/run_ticks.h"

namespace zolta {

// The pass's first event, waited for until a frame is due (at most most_ns); then,
// called with first = false, the others already queued. Every event counts as a change.
inline bool paced_event(FramePacer& pacer, const Presenter& presenter, SDL_Event& event, uint64_t most_ns,
                        bool first) {
  const bool got = first ? next_event(event, pacer.wait_ns(ticks_ns(), presenter.visible(), most_ns))
                         : SDL_PollEvent(&event) != 0;
  if (first) pacer.passed(ticks_ns(), presenter.visible());
  if (got) {
    pacer.changed();
    follow_display(pacer, event);
    log_shown_or_hidden(event, pacer.frames());
  }
  return got;
}

// Draws the canvas with draw(canvas) when a frame is due, and shows it when a change
// asks for it, a screenshot waits, or it differs from what the window shows.
template <typename Draw>
void show_when_due(FramePacer& pacer, Presenter& presenter, Canvas& canvas, Draw&& draw) {
  const uint64_t now_ns = ticks_ns();
  if (!pacer.due(now_ns, presenter.visible())) return;
  draw(canvas);
  const bool differs = !pacer.same_canvas(canvas);
  if (differs || pacer.pending(now_ns) || !presenter.screenshot.empty()) {
    presenter.present(canvas);
    pacer.drew(now_ns);
  } else {
    pacer.looked(now_ns);
  }
}

}  // namespace zolta
