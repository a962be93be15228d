// The click that brings a window to the front only focuses it: the button press that
// comes with the focus, and its release, reach no screen of either program.
#pragma once

#include <cstdint>
#include <mutex>

#include <SDL.h>

namespace zolta {

// The rule, event by event. The press that comes with the focus is the first one after
// it, within kWithFocusMs, with neither a key pressed nor the pointer moved between: a
// window focused from the keyboard or by the pointer entering it takes its next
// deliberate click.
class FocusClick {
 public:
  static constexpr uint32_t kWithFocusMs = 500;
  static constexpr int kStillPx = 4;  // pointer motion that still counts as resting

  // True when `event` is to be dropped.
  bool swallows(const SDL_Event& event);

 private:
  bool armed_ = false;
  uint32_t focused_ms_ = 0;
  uint8_t dropped_button_ = 0;  // the swallowed press's button, whose release goes too
};

// The rule over SDL's event queue, for both programs' every screen, while it lives: the
// platform is told to pass the focusing click on (SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH),
// and this filter alone decides, the same on every system.
class FocusClickFilter {
 public:
  FocusClickFilter();
  ~FocusClickFilter();
  FocusClickFilter(const FocusClickFilter&) = delete;
  FocusClickFilter& operator=(const FocusClickFilter&) = delete;

 private:
  static int SDLCALL filter(void* self, SDL_Event* event);

  std::mutex mutex_;  // events are pushed from timer threads too
  FocusClick rule_;
};

}  // namespace zolta
