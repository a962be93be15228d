/*
 * Drops the mouse press that arrives together with the window's focus, and that press's release.
 * Gaining focus arms the rule; a key, a larger motion, losing focus or the first press not made by
 * touch disarms it. The filter applies the rule under a lock as events are pushed, so a dropped
 * one never enters SDL's queue.
 */
#include "platform/focus_click.h"

#include <cstdlib>

namespace zolta {

bool FocusClick::swallows(const SDL_Event& event) {
  const uint32_t at_ms = event.common.timestamp != 0 ? event.common.timestamp : SDL_GetTicks();
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        armed_ = true;
        focused_ms_ = at_ms;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        armed_ = false;
      }
      return false;
    case SDL_KEYDOWN:
      armed_ = false;
      return false;
    case SDL_MOUSEMOTION:
      if (std::abs(event.motion.xrel) + std::abs(event.motion.yrel) > kStillPx) armed_ = false;
      return false;
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return false;
      // Unsigned subtraction keeps the age right even when the millisecond counter wraps between
      // the two events.
      const bool with_focus = armed_ && at_ms - focused_ms_ <= kWithFocusMs;
      armed_ = false;
      if (!with_focus) return false;
      dropped_button_ = event.button.button;
      SDL_Log("Window: the click that brought it to the front only focused it");
      return true;
    }
    case SDL_MOUSEBUTTONUP:
      // 0 means no release is awaited.
      if (dropped_button_ == 0 || event.button.button != dropped_button_) return false;
      dropped_button_ = 0;
      return true;
    default:
      return false;
  }
}

FocusClickFilter::FocusClickFilter() {
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetEventFilter(&FocusClickFilter::filter, this);
}

FocusClickFilter::~FocusClickFilter() { SDL_SetEventFilter(nullptr, nullptr); }

int SDLCALL FocusClickFilter::filter(void* self, SDL_Event* event) {
  auto* me = static_cast<FocusClickFilter*>(self);
  const std::lock_guard lock(me->mutex_);
  // SDL drops an event when its filter returns 0.
  return me->rule_.swallows(*event) ? 0 : 1;
}

}  // namespace zolta
