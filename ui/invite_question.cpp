/*
 * Asks whether to leave the running race for a friend's, and turns mouse clicks into one of two
 * answers. draw places the panel and keeps its origin; press and button_at measure against that
 * origin, so a click is judged by the last picture drawn. A click takes two calls of press: the
 * one for down remembers the button, the one for up answers.
 */
#include "ui/invite_question.h"

#include <algorithm>
#include <string>

#include "ui/race_notice.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

constexpr int kPanelW = 400;
constexpr int kPanelH = 132;
constexpr int kButtonW = 140;
constexpr int kButtonH = 22;
constexpr int kButtonsY = 72;  // from the panel's top
constexpr int kLine = 11;
constexpr uint32_t kBorder = 0x2E3A5C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kTitle = 0xFFC23C;
constexpr uint32_t kText = 0xEEF0F4;
constexpr uint32_t kButton = 0x1A2240;
constexpr uint32_t kSelected = 0x2E3A5C;
constexpr uint32_t kLabel = 0xC5CAD6;
constexpr uint32_t kSelectedLabel = 0xFFFFFF;
constexpr uint32_t kFooter = 0xD6DAE4;
constexpr uint32_t kHint = 0x7C8396;

constexpr std::string_view kLabels[] = {"Join now", "Keep playing"};

// The button's left edge from the panel's left.
int button_x(InviteQuestion::Button button) {
  // Join spans 50 to 190 and keep 210 to 350 of the panel's 400 pixels, which leaves a gap of 20
  // in the middle.
  return button == InviteQuestion::Button::join ? kPanelW / 2 - 10 - kButtonW : kPanelW / 2 + 10;
}

}  // namespace

void InviteQuestion::open() {
  selected = Button::join;
  held_ = false;
}

bool InviteQuestion::button_at(int x, int y, Button& out) const {
  for (const Button button : {Button::join, Button::keep}) {
    const int left = x0_ + button_x(button);
    const int top = y0_ + kButtonsY;
    // The right and bottom edges lie outside the button, and `out` keeps its old value when
    // neither button is hit.
    if (x >= left && x < left + kButtonW && y >= top && y < top + kButtonH) {
      out = button;
      return true;
    }
  }
  return false;
}

InviteQuestion::Answer InviteQuestion::press(int x, int y, bool down) {
  Button button = Button::join;
  const bool on_button = button_at(x, y, button);
  if (down) {
    held_ = on_button;
    held_button_ = button;
    if (on_button) selected = button;
    return Answer::none;
  }
  // Down on one button and up on the other gives no answer, though the first stays selected. The
  // release also clears held_, so a second release without a new press gives none either.
  const bool released_on_held = held_ && on_button && button == held_button_;
  held_ = false;
  if (!released_on_held) return Answer::none;
  return button == Button::join ? Answer::join : Answer::keep;
}

void InviteQuestion::draw(Canvas& canvas, int width, int height, bool paused) {
  start_race_overlay(canvas, width, height);
  // The overlay has to be started first, because it sets the canvas size that centres the panel.
  x0_ = (canvas.width - kPanelW) / 2;
  y0_ = (canvas.height - kPanelH) / 2;
  canvas.fill_rect(x0_ - 1, y0_ - 1, kPanelW + 2, kPanelH + 2, kBorder);
  canvas.fill_rect(x0_, y0_, kPanelW, kPanelH, kBackground);
  canvas.text(x0_ + 12, y0_ + 12, "Invite", kTitle, 2, true);
  int y = y0_ + 36;
  // (400 - 24) / 8 gives 47 columns. Up to three lines fit, at 36, 47 and 58, before the text
  // would run into the buttons at 72.
  for (const std::string& line : wrap(kInviteQuestion, static_cast<size_t>((kPanelW - 24) / 8))) {
    canvas.text(x0_ + 12, y, line, kText, 1, false);
    y += kLine;
  }
  for (const Button button : {Button::join, Button::keep}) {
    const bool chosen = button == selected;
    const int left = x0_ + button_x(button);
    const int top = y0_ + kButtonsY;
    canvas.fill_rect(left, top, kButtonW, kButtonH, chosen ? kTitle : kBorder);
    canvas.fill_rect(left + 1, top + 1, kButtonW - 2, kButtonH - 2, chosen ? kSelected : kButton);
    const std::string_view label = kLabels[static_cast<int>(button)];
    const int label_w = 8 * static_cast<int>(label.size());
    canvas.text(left + (kButtonW - label_w) / 2, top + (kButtonH - 8) / 2, label,
                chosen ? kSelectedLabel : kLabel, 1, chosen);
  }
  canvas.text(x0_ + 12, y0_ + 104, paused ? kPausedFooter : kRunningFooter, kFooter, 1, false);
  canvas.text(x0_ + 12, y0_ + 115, kInviteQuestionHint, kHint, 1, false);
}

}  // namespace zolta::ui
