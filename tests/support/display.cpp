#include "support/display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <cstdlib>
#include <memory>

extern char** environ;

namespace zolta::testing {

// -noreset: by default the server resets when its last client leaves, and a client
// that connects during the reset (a test's clipboard holder starting just as a quick
// xclip -o ends) fails with "Can't open display".
OwnDisplay::OwnDisplay(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        "-noreset", nullptr};
  const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    pid_ = 0;
    ::close(fds[0]);
    return;
  }
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (!number.empty()) {
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    repeat_keys(false);
  }
}

bool OwnDisplay::repeat_keys(bool on) {
  Display* display = display_.empty() ? nullptr : XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  if (on) XAutoRepeatOn(display);
  else XAutoRepeatOff(display);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

void OwnDisplay::end() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
}

OwnDisplay::~OwnDisplay() { end(); }

bool ensure_display() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0') return true;
  // One server for the whole test program, ended when the program exits.
  static const std::unique_ptr<OwnDisplay> own = std::make_unique<OwnDisplay>();
  return own->ready();
}

namespace {

// A window that is gone by now is no reason to end the test program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Sends the window `window_id` (as xdotool gives it) a client message of `type`, its data
// filled in by `fill`; to the root window for the window manager when `to_root`. False
// when it couldn't be sent.
template <typename Fill>
bool send_client_message(const std::string& window_id, const char* type, bool to_root, Fill&& fill) {
  const unsigned long window = std::strtoul(window_id.c_str(), nullptr, 10);
  Display* display = window != 0 ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) return false;
  const auto previous = XSetErrorHandler(ignore_x_error);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  fill(display, event.xclient.data.l);
  const bool sent = to_root ? XSendEvent(display, DefaultRootWindow(display), False,
                                         SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0
                            : XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  XSetErrorHandler(previous);
  return sent;
}

}  // namespace

bool request_close(const std::string& window_id) {
  return send_client_message(window_id, "WM_PROTOCOLS", false, [](Display* display, long* data) {
    data[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    data[1] = CurrentTime;
  });
}

bool maximise(const std::string& window_id) {
  return send_client_message(window_id, "_NET_WM_STATE", true, [](Display* display, long* data) {
    data[0] = 1;  // add
    data[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    data[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    data[3] = 1;  // from an application
  });
}

std::string window_state(const std::string& window_id) {
  const unsigned long window = std::strtoul(window_id.c_str(), nullptr, 10);
  Display* display = window != 0 ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) return {};
  const auto previous = XSetErrorHandler(ignore_x_error);
  std::string state;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &left, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      if (name == nullptr) continue;
      std::string word = name;
      XFree(name);
      if (word.starts_with("_NET_WM_STATE_")) word = word.substr(14);
      state += (state.empty() ? "" : " ") + word;
    }
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  XSetErrorHandler(previous);
  return state;
}

}  // namespace zolta::testing
