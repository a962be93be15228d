// The X display of window tests: the suite's virtual X server when the tests run
// under one (DISPLAY set), else one Xvfb of this test program's own, started once.
#pragma once

#include <sys/types.h>

#include <string>

namespace zolta::testing {

// Makes sure DISPLAY names a running X server; false when none could be started.
bool ensure_display();

// Asks the window (an X window id, decimal as xdotool gives it) to close, as a window
// manager's close button does (WM_DELETE_WINDOW); false when it couldn't be sent.
bool request_close(const std::string& window_id);

// Asks the window manager to maximise the window (_NET_WM_STATE), as its maximise button
// does; false when it couldn't be sent.
bool maximise(const std::string& window_id);

// The window's states as its window manager keeps them (_NET_WM_STATE), the words after
// "_NET_WM_STATE_" separated by spaces ("MAXIMIZED_VERT MAXIMIZED_HORZ"); empty for none.
std::string window_state(const std::string& window_id);

// An Xvfb of its own (2048x1536 unless told, 24 bits) while it lives; sets DISPLAY to
// it. Its keys don't repeat: a key that xdotool types is one press, however long a busy
// machine keeps xdotool from letting it go.
class OwnDisplay {
 public:
  explicit OwnDisplay(int width = 2048, int height = 1536);
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  bool ready() const { return !display_.empty(); }
  // Held keys repeat (for a test of what a held key does), or not; false when the
  // server couldn't be told.
  bool repeat_keys(bool on);
  // Ends the server now, as a logout does, under whatever still uses it.
  void end();

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace zolta::testing
