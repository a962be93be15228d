// A quit asked of the program by SIGINT, SIGTERM, SIGHUP or SIGQUIT: a flag that long work polls
// and the event loops get as a quit event. More within a short bound are the same request.
#pragma once

#include <cstdint>
#include <thread>

namespace zolta {

// How long after the first quit signal another is the same request: a session's end
// sends SIGTERM and SIGHUP together, an impatient Ctrl+C comes twice. Within it the
// program ends as the first asked, its unsaved work kept first; a signal after it ends
// the program at once, by the signal's own default action, should it not have ended.
inline constexpr int64_t kSameQuitWithin_ms = 2000;

// Takes the quit signals (Ctrl+C's SIGINT, a logout's or kill's SIGTERM, the SIGHUP of the
// terminal it started from closing, Ctrl+\'s SIGQUIT) over from the default action and
// from SDL; one the program was started ignoring (nohup's SIGHUP) stays ignored. A write
// to a pipe that nobody reads any more (a log whose terminal closed) fails instead of
// ending the program. Call it before SDL_Init.
void catch_quit_signals();

// True once a quit signal came (it stays true).
bool quit_signalled();

// While it lives, a quit signal, one that came already or a later one, arrives as one
// SDL_QUIT event as soon as it comes: a thread sleeps until the signal's handler wakes it,
// and nothing wakes in between. Needs SDL's events running; one at a time, and gone
// before SDL_Quit.
class QuitSignalEvents {
 public:
  QuitSignalEvents();
  ~QuitSignalEvents();
  QuitSignalEvents(const QuitSignalEvents&) = delete;
  QuitSignalEvents& operator=(const QuitSignalEvents&) = delete;

 private:
  std::thread waiter_;
};

}  // namespace zolta
