// A quit asked of the program by a signal: SIGINT (Ctrl+C), SIGTERM (kill, a logout),
// SIGHUP (the terminal it started from closed) or SIGQUIT (Ctrl+\). The first raises a flag
// that long work polls and that the event loops get as a quit event; those that follow
// within kSameQuitWithin_ms are the same request, and only a later one ends the program at once.
#pragma once

#include <cstdint>
#include <thread>

namespace zolta {

// How long after the first quit signal another is the same request: a session's end
// sends SIGTERM and SIGHUP together, an impatient Ctrl+C comes twice. Within it the
// program ends as the first asked, its unsaved work kept first; a signal after it ends
// the program at once, by the signal's own default action, should it not have ended.
inline constexpr int64_t kSameQuitWithin_ms = 2000;

// Takes the quit signals over from the default action and from SDL (one the program was
// started ignoring, as nohup's SIGHUP, stays ignored), and keeps a write to a pipe that
// nobody reads any more (a log whose terminal closed) from ending the program: it fails
// instead. Call it before SDL_Init.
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
