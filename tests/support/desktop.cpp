/*
 * Starts openbox and a second X client on the current DISPLAY, and reads back frames, focus and
 * visibility. The answers come from xprop, xwininfo and xdotool, run as separate programs whose
 * printed output is searched. Windows are named by decimal id strings, so an OtherWindow's id can
 * go straight to the queries.
 */
#include "support/desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace zolta::testing {
namespace {

std::string xprop_root(const std::string& property) {
  std::string out;
  run_command({"xprop", "-root", property}, &out, 10'000);
  return out;
}

}  // namespace

WindowManager::WindowManager(const std::filesystem::path& home) {
  // openbox_ stays null here, which the destructor allows for, and ready_ stays false.
  if (find_program("openbox").empty()) return;
  std::filesystem::create_directories(home);
  openbox_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                               "XDG_CACHE_HOME=" + (home / ".cache").string(), "openbox", "--sm-disable"},
      (home / "openbox.txt").string());
  // openbox names its check window on the root once it manages the screen.
  ready_ = openbox_->started() &&
           wait_for([] { return xprop_root("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
                    kHangBound_ms, std::chrono::milliseconds(50));
}

WindowManager::~WindowManager() {
  if (openbox_) openbox_->stop();
}

OtherWindow::OtherWindow(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 320, 240, 0,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, title.c_str());
  // Tells the window manager, before it is asked to map the window, that the window takes keyboard
  // focus.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  XMapWindow(display, window);
  // Until the server has handled these requests, another program could ask about an id it doesn't
  // know yet.
  XSync(display, False);
  id_ = std::to_string(window);
}

OtherWindow::~OtherWindow() {
  // The server destroys the window when its client's connection closes.
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

FrameRect window_frame(const std::string& id) {
  FrameRect frame;
  std::string out;
  // xwininfo's absolute place is the window's own on the root; xdotool's geometry adds the
  // window's offset inside its frame once more, which would hide a title bar above the screen.
  run_command({"xwininfo", "-id", id}, &out, 10'000);
  std::istringstream lines(out);
  // A line without the label leaves `to` alone, so a failed call keeps the zeros. Case matters:
  // "Border width:" isn't taken for "Width:".
  const auto value = [](const std::string& line, const std::string& label, int& to) {
    const size_t at = line.find(label);
    if (at != std::string::npos) to = std::atoi(line.c_str() + at + label.size());
  };
  for (std::string line; std::getline(lines, line);) {
    value(line, "Absolute upper-left X:", frame.x);
    value(line, "Absolute upper-left Y:", frame.y);
    value(line, "Width:", frame.w);
    value(line, "Height:", frame.h);
  }
  std::string extents;
  run_command({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, &extents, 10'000);
  const size_t at = extents.find(" = ");
  int left = 0, right = 0, top = 0, bottom = 0;
  // Extents of 1, 1, 20, 5 around a 320x240 window at 101,120 give 322x265 at 100,100. Without the
  // property, the window's own rectangle stays and framed is false.
  if (at != std::string::npos &&
      std::sscanf(extents.c_str() + at + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom) == 4) {
    frame.framed = true;
    frame.x -= left;
    frame.y -= top;
    frame.w += left + right;
    frame.h += top + bottom;
  }
  return frame;
}

std::string active_window() {
  std::string out;
  run_command({"xdotool", "getactivewindow"}, &out, 10'000);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool window_viewable(const std::string& id) {
  std::string out;
  // "IsUnviewable", a mapped window under an unmapped parent, doesn't match.
  return run_command({"xwininfo", "-id", id}, &out, 5000) == 0 && out.find("IsViewable") != std::string::npos;
}

}  // namespace zolta::testing
