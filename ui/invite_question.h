// The question a race asks when a friend's invite is handed over: a panel in the middle
// of the race's overlay canvas with the question and its two answers, "Join now" and
// "Keep playing", one of them selected, chosen by keyboard, mouse or pad.
#pragma once

#include <string_view>

#include "platform/canvas.h"

namespace zolta::ui {

inline constexpr std::string_view kInviteQuestion =
    "A friend invited you to an online race. Leave this game and join it?";
inline constexpr std::string_view kPausedFooter = "The race waits for your answer.";
inline constexpr std::string_view kRunningFooter = "The race goes on while you choose.";
inline constexpr std::string_view kInviteQuestionHint = "Enter chooses, Esc keeps playing. Pad: A, B.";

class InviteQuestion {
 public:
  enum class Answer { none, join, keep };
  enum class Button { join = 0, keep = 1 };

  // A fresh question: Join now selected, no button held.
  void open();
  // The other answer becomes the selected one.
  void move() { selected = selected == Button::join ? Button::keep : Button::join; }
  Answer choose() const { return selected == Button::join ? Answer::join : Answer::keep; }

  // A mouse button went down (true) or up at canvas point (x, y) of the last drawing:
  // an answer when it goes up on the button it went down on.
  Answer press(int x, int y, bool down);
  // The button at canvas point (x, y) of the last drawing, if any.
  bool button_at(int x, int y, Button& out) const;

  // Resets the canvas as the race's overlay for an output of width x height pixels (see
  // start_race_overlay) and draws the panel; `paused` tells whether the race stands still
  // meanwhile.
  void draw(Canvas& canvas, int width, int height, bool paused);

  Button selected = Button::join;

 private:
  bool held_ = false;  // a mouse button went down on held_button_ and is not up yet
  Button held_button_ = Button::join;
  int x0_ = 0;  // the panel's origin in the last drawing
  int y0_ = 0;
};

}  // namespace zolta::ui
