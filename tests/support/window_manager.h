// A window manager (openbox) on the test's own display while it lives, for the tests in
// which minimising, raising or the focus of windows matter.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/wait.h"

namespace zolta::testing {

class WindowManager {
 public:
  // Starts openbox on $DISPLAY (an OwnDisplay's) and waits until it manages windows.
  WindowManager() {
    if (find_program("openbox").empty()) return;
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
    ready_ = wait_for(
        [] {
          std::string out;
          run_command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out, 5000);
          return out.find("window id") != std::string::npos;
        },
        kHangBound_ms, std::chrono::milliseconds(50));
  }
  ~WindowManager() {
    if (process_) process_->stop();
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ready() const { return ready_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

// Whether the X window (an id as xdotool gives it) is mapped and shown (not minimised).
inline bool window_viewable(const std::string& id) {
  std::string out;
  return run_command({"xwininfo", "-id", id}, &out, 5000) == 0 && out.find("IsViewable") != std::string::npos;
}

}  // namespace zolta::testing
