// The click that brings a window to the front only focuses it: the rule on event
// sequences as SDL delivers them.
#include "platform/focus_click.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolta {
namespace {

// Fields that aren't set stay zero. SDL_Event is a union whose event structs begin with the type
// and the timestamp, so the time can be written through common.
SDL_Event window_event(Uint8 what, Uint32 at_ms) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.common.timestamp = at_ms;
  return e;
}

SDL_Event button(bool down, Uint8 which, Uint32 at_ms) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = which;
  e.common.timestamp = at_ms;
  return e;
}

SDL_Event motion(int dx, int dy, Uint32 at_ms) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  e.common.timestamp = at_ms;
  return e;
}

SDL_Event key(Uint32 at_ms) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.common.timestamp = at_ms;
  return e;
}

// The press must follow the focus soon: 400 ms after it is still dropped, 600 ms isn't. A key, the
// pointer moving on or the focus lost in between also makes the press count. A dropped press takes
// its release with it and uses the focus up, so the second click at 1200 counts.
TEST(FocusClick, OnlyThePressThatCameWithTheFocusAndItsReleaseAreDropped) {
  const SDL_Event focus = window_event(SDL_WINDOWEVENT_FOCUS_GAINED, 1000);
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<bool> dropped;
  };
  const Case cases[] = {
      {"the focusing click, then a click of its own",
       {focus, button(true, SDL_BUTTON_LEFT, 1003), button(false, SDL_BUTTON_LEFT, 1080),
        button(true, SDL_BUTTON_LEFT, 1200), button(false, SDL_BUTTON_LEFT, 1260)},
       {false, true, true, false, false}},
      {"a busy loop took the press a pass later",
       {focus, button(true, SDL_BUTTON_RIGHT, 1400), button(false, SDL_BUTTON_RIGHT, 1450)},
       {false, true, true}},
      {"focused from the keyboard: a click a while later counts",
       {focus, button(true, SDL_BUTTON_LEFT, 1600)},
       {false, false}},
      {"a key between", {focus, key(1050), button(true, SDL_BUTTON_LEFT, 1100)}, {false, false, false}},
      {"the pointer moved in and on to a row",
       {focus, motion(1, 0, 1010), motion(30, 12, 1100), button(true, SDL_BUTTON_LEFT, 1200)},
       {false, false, false, false}},
      {"the focus gone again", {focus, window_event(SDL_WINDOWEVENT_FOCUS_LOST, 1020), button(true, 1, 1030)},
       {false, false, false}},
      {"no focus change at all", {button(true, SDL_BUTTON_LEFT, 5), button(false, SDL_BUTTON_LEFT, 9)}, {false, false}},
  };
  for (const Case& c : cases) {
    // Each case needs a rule of its own, as it remembers the focus and the dropped press between
    // calls.
    FocusClick rule;
    ASSERT_EQ(c.events.size(), c.dropped.size()) << c.what;
    // Events go through in order, the ones that aren't clicks too, since these decide whether a
    // later press is dropped.
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_EQ(rule.swallows(c.events[i]), c.dropped[i]) << c.what << ", event " << i;
    }
  }
}

}  // namespace
}  // namespace zolta
