// When a screen's loop draws and how long it rests between passes: a frame only while
// the window shows and something changed, and never two within one refresh of the display.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/canvas.h"

namespace zolta {

class FramePacer {
 public:
  static constexpr uint64_t kDefaultRefreshNs = 16'666'667;  // 60 Hz, when the display doesn't say
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  explicit FramePacer(uint64_t refresh_ns = kDefaultRefreshNs) { set_refresh_ns(refresh_ns); }

  // The display's frame time; rates outside 24..500 Hz are taken as unknown.
  void set_refresh_ns(uint64_t refresh_ns);
  uint64_t refresh_ns() const { return refresh_ns_; }

  // Something on the screen changed (an event, a step of the screen): drawn at the next
  // chance, and once more a refresh later, for what the change moves only a pass later.
  void changed() { changed_ = true; }
  // Something changes at at_ns (a blink, a message that ends): drawn then.
  void change_at(uint64_t at_ns);
  // A screen whose picture may change with nobody saying so (answers from other threads,
  // a progress line) is drawn once a refresh and shown only when the picture differs
  // (see same_canvas).
  bool looking = false;

  // Whether to draw at now_ns.
  bool due(uint64_t now_ns, bool visible) const;
  // Whether a frame drawn now must be shown whatever it shows (the first, a change, a
  // timer), rather than only when its picture differs.
  bool pending(uint64_t now_ns) const { return !drawn_ || changed_ || now_ns >= timer_ns_; }
  // A frame was drawn and shown at now_ns.
  void drew(uint64_t now_ns);
  // The screen was drawn at now_ns to look for a change, and nothing had changed.
  void looked(uint64_t now_ns);

  // How long the loop may wait for its next event: until the next frame is due, and
  // never longer than most_ns (what must go on meanwhile: a link, sound, a timer).
  uint64_t wait_ns(uint64_t now_ns, bool visible, uint64_t most_ns) const;

  // True when `canvas` shows what was last shown; otherwise it is remembered as shown.
  bool same_canvas(const Canvas& canvas);

  uint64_t frames() const { return frames_; }

  // One pass of the loop, at now_ns, whether the window shows: counted for the log, with
  // the time the window was hidden, so that what a hidden screen wakes for can be told.
  void passed(uint64_t now_ns, bool visible);
  uint64_t passes() const { return passes_; }
  uint64_t hidden_passes() const { return hidden_passes_; }
  uint64_t hidden_ns() const { return hidden_ns_; }

 private:
  uint64_t refresh_ns_ = kDefaultRefreshNs;
  uint64_t last_ns_ = 0;
  bool drawn_ = false;  // no frame yet: the first is due at once
  bool changed_ = false;
  bool settle_ = false;  // the frame after a change's
  uint64_t timer_ns_ = kNever;
  uint64_t frames_ = 0;
  uint64_t passes_ = 0;
  uint64_t hidden_passes_ = 0;
  uint64_t hidden_ns_ = 0;
  uint64_t last_pass_ns_ = 0;
  bool last_pass_hidden_ = false;
  int32_t shown_size_[3] = {0, 0, 0};
  std::vector<uint32_t> shown_;
};

// The refresh of the display that shows `window` (FramePacer::kDefaultRefreshNs when it
// doesn't say).
uint64_t display_refresh_ns(SDL_Window* window);

// The next event, waited for up to wait_ns (none waited for at 0); false when none came.
bool next_event(SDL_Event& event, uint64_t wait_ns);
// Waits up to wait_ns for an event, which stays in the queue.
void wait_for_event(uint64_t wait_ns);

// Takes the refresh of the display that `event` moved the window to, if it did.
void follow_display(FramePacer& pacer, const SDL_Event& event);

// Logs the window hidden or shown again by `event`, with the frames drawn so far.
void log_shown_or_hidden(const SDL_Event& event, uint64_t frames);

// ", P passes, H while hidden for S ms": a screen's passes for its closing line.
std::string passes_text(const FramePacer& pacer);

// Logs, as a screen closes, the frames it drew and its passes.
class FrameTally {
 public:
  FrameTally(const char* screen, const FramePacer& pacer) : screen_(screen), pacer_(pacer) {}
  ~FrameTally();
  FrameTally(const FrameTally&) = delete;
  FrameTally& operator=(const FrameTally&) = delete;

 private:
  const char* screen_;
  const FramePacer& pacer_;
};

}  // namespace zolta
