// A desktop on a test's own display: a window manager (openbox) that frames, places and
// focuses windows, another client's window to take the focus away, and where a
// window's frame lies.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/process.h"

namespace zolta::testing {

// openbox on the display DISPLAY names (an OwnDisplay's), with `home` as its home folder
// and its messages in home/openbox.txt, once it manages windows (not ready when openbox
// isn't installed or didn't take the screen); ended with the object.
class WindowManager {
 public:
  explicit WindowManager(const std::filesystem::path& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool ready() const { return ready_; }

 private:
  std::unique_ptr<ChildProcess> openbox_;
  bool ready_ = false;
};

// A plain window of this test program's own, titled `title`, mapped on DISPLAY; its id
// as xdotool gives it (empty when it couldn't be made).
class OtherWindow {
 public:
  explicit OtherWindow(const std::string& title);
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  const std::string& id() const { return id_; }

 private:
  void* display_ = nullptr;  // Display*
  std::string id_;
};

// A window's outer rectangle, its frame included, on the root window.
struct FrameRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool framed = false;  // the window manager has said how wide the frame is
};

// Where the window `id` (as xdotool gives it) lies with the frame its window manager
// drew (_NET_FRAME_EXTENTS); w 0 when it can't be read.
FrameRect window_frame(const std::string& id);

// The window that has the focus, as xdotool gives it (empty when none).
std::string active_window();

// Whether the X window (an id as xdotool gives it) is mapped and shown (not minimised).
bool window_viewable(const std::string& id);

}  // namespace zolta::testing
