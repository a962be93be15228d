// What is kept when the X display goes away under the program (a logout, a server that
// ends): Xlib then ends the program from inside its fatal-error handler, past every
// screen's own save on the way out, so the keepers registered here run first.
#pragma once

#include <functional>

namespace zolta {

// Registers `keep` while the object lives: it runs when the display is lost, the newest
// keeper first. Make and drop keepers on the thread that runs the window.
class KeepOnDisplayLoss {
 public:
  explicit KeepOnDisplayLoss(std::function<void()> keep);
  ~KeepOnDisplayLoss();
  KeepOnDisplayLoss(const KeepOnDisplayLoss&) = delete;
  KeepOnDisplayLoss& operator=(const KeepOnDisplayLoss&) = delete;

 private:
  std::function<void()> keep_;
};

// Puts the keepers before Xlib's handler of a lost display, which still ends the
// program after them. Call once the video runs; where it doesn't run on X11 there is
// nothing to lose this way, and nothing is done.
void keep_on_display_loss();

}  // namespace zolta
