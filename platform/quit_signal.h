// A quit asked of the program by SIGINT or SIGTERM. The first raises a flag that long
// work polls and that the event loops get as a quit event; a second ends the program at once.
#pragma once

#include <thread>

namespace zolta {

// Takes SIGINT and SIGTERM over from the default action and from SDL; call it before
// SDL_Init.
void catch_quit_signals();

// True once a SIGINT or SIGTERM came (it stays true).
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
