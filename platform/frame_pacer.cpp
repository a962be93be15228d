/*
 * Times a screen's loop in nanoseconds: changes and timers are noted, due() tells whether to draw,
 * and wait_ns() how long to rest until then. The loop reports back through drew(), or looked()
 * when the picture was the same; both restart the refresh interval and clear the noted change. The
 * free functions turn the waits into SDL's millisecond calls, follow the display's rate and write
 * the log.
 */
#include "platform/frame_pacer.h"

#include <algorithm>

namespace zolta {
namespace {

constexpr uint64_t kFastestNs = 2'000'000;    // 500 Hz
constexpr uint64_t kSlowestNs = 41'666'667;   // 24 Hz

// Rounded up, so that the loop never wakes just before what it waits for.
int wait_ms(uint64_t wait_ns) {
  const uint64_t ms = wait_ns / 1'000'000 + (wait_ns % 1'000'000 != 0 ? 1 : 0);  // kNever too, without a wrap
  // The cap of 1000 seconds keeps the count within an int.
  return static_cast<int>(std::min<uint64_t>(ms, 1'000'000));
}

}  // namespace

void FramePacer::set_refresh_ns(uint64_t refresh_ns) {
  refresh_ns_ = refresh_ns >= kFastestNs && refresh_ns <= kSlowestNs ? refresh_ns : kDefaultRefreshNs;
}

// Only the earliest time is kept, so a later one must be asked for again once that has passed.
void FramePacer::change_at(uint64_t at_ns) { timer_ns_ = std::min(timer_ns_, at_ns); }

bool FramePacer::due(uint64_t now_ns, bool visible) const {
  if (!visible) return false;
  if (!drawn_) return true;
  // This limit comes before every reason to draw: at 60 Hz, a change 5 ms after a frame waits
  // about 11.7 ms more.
  if (now_ns < last_ns_ + refresh_ns_) return false;
  return changed_ || settle_ || looking || now_ns >= timer_ns_;
}

void FramePacer::drew(uint64_t now_ns) {
  // Read before looked() clears it. The settling frame follows no new change, so it doesn't ask
  // for another.
  const bool after_change = changed_;
  looked(now_ns);
  settle_ = after_change;
  drawn_ = true;
  ++frames_;
}

void FramePacer::looked(uint64_t now_ns) {
  last_ns_ = now_ns;
  changed_ = false;
  settle_ = false;
  if (now_ns >= timer_ns_) timer_ns_ = kNever;
}

uint64_t FramePacer::wait_ns(uint64_t now_ns, bool visible, uint64_t most_ns) const {
  if (!visible) return most_ns;
  uint64_t at_ns = kNever;
  if (!drawn_) {
    at_ns = now_ns;
  } else if (changed_ || settle_ || looking) {
    at_ns = last_ns_ + refresh_ns_;
  } else if (timer_ns_ != kNever) {
    // A timer that falls within the current refresh waits for its end, as in due(); waking earlier
    // would only spin the loop without drawing.
    at_ns = std::max(timer_ns_, last_ns_ + refresh_ns_);
  }
  if (at_ns == kNever) return most_ns;
  return std::min(at_ns > now_ns ? at_ns - now_ns : 0, most_ns);
}

void FramePacer::passed(uint64_t now_ns, bool visible) {
  // The time since the last pass counts as hidden by what that pass saw, not this one.
  if (last_pass_hidden_ && now_ns > last_pass_ns_) hidden_ns_ += now_ns - last_pass_ns_;
  ++passes_;
  if (!visible) ++hidden_passes_;
  last_pass_ns_ = now_ns;
  last_pass_hidden_ = !visible;
}

bool FramePacer::same_canvas(const Canvas& canvas) {
  // The sizes are compared too, since a 2 by 3 and a 3 by 2 canvas can hold equal pixels.
  const bool same = shown_size_[0] == canvas.width && shown_size_[1] == canvas.height &&
                    shown_size_[2] == canvas.scale && shown_ == canvas.pixels;
  if (!same) {
    shown_size_[0] = canvas.width;
    shown_size_[1] = canvas.height;
    shown_size_[2] = canvas.scale;
    shown_ = canvas.pixels;
  }
  return same;
}

uint64_t display_refresh_ns(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  // SDL gives a rate of 0 when it is unspecified, which would divide by zero below.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
    return FramePacer::kDefaultRefreshNs;
  }
  return 1'000'000'000ull / static_cast<uint64_t>(mode.refresh_rate);
}

bool next_event(SDL_Event& event, uint64_t wait_ns) {
  if (wait_ns == 0) return SDL_PollEvent(&event) != 0;
  return SDL_WaitEventTimeout(&event, wait_ms(wait_ns)) != 0;
}

void wait_for_event(uint64_t wait_ns) {
  if (wait_ns > 0) SDL_WaitEventTimeout(nullptr, wait_ms(wait_ns));
}

void follow_display(FramePacer& pacer, const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_DISPLAY_CHANGED) return;
  pacer.set_refresh_ns(display_refresh_ns(SDL_GetWindowFromID(event.window.windowID)));
}

void log_shown_or_hidden(const SDL_Event& event, uint64_t frames) {
  if (event.type != SDL_WINDOWEVENT) return;
  if (event.window.event != SDL_WINDOWEVENT_HIDDEN && event.window.event != SDL_WINDOWEVENT_SHOWN) return;
  SDL_Log("Window %s after %llu frames", event.window.event == SDL_WINDOWEVENT_HIDDEN ? "hidden" : "shown",
          static_cast<unsigned long long>(frames));
}

std::string passes_text(const FramePacer& pacer) {
  return ", " + std::to_string(pacer.passes()) + " passes, " + std::to_string(pacer.hidden_passes()) +
         " while hidden for " + std::to_string(pacer.hidden_ns() / 1'000'000) + " ms";
}

// The pacer is held by reference and read here, so it must outlive the tally.
FrameTally::~FrameTally() {
  SDL_Log("%s: %llu frames drawn%s", screen_, static_cast<unsigned long long>(pacer_.frames()),
          passes_text(pacer_).c_str());
}

}  // namespace zolta
