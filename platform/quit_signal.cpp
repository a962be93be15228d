// The quit signals' handler and the timer that hands them to the event loops.
#include "platform/quit_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

#include <SDL.h>

namespace zolta {
namespace {

constexpr uint32_t kLookMs = 20;

// Whether a quit signal came: the handler's only state. Written by the handler, read by
// SDL's timer thread and by long work on any thread, so an atomic that a handler may touch.
std::atomic<bool> quit_signals{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void on_quit_signal(int number) {
  if (!quit_signals.exchange(true)) return;
  // The second request: the signal's default action ends the program now.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, number);
  pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  raise(number);
  _exit(128 + number);
}

uint32_t post_when_signalled(uint32_t interval_ms, void*) {
  if (!quit_signals.load()) return interval_ms;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return 0;  // once: a second signal needs no event
}

}  // namespace

void catch_quit_signals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  // One handler at a time, so that of two signals close together the later is the second.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;  // calls under way go on; the flag is looked at after them
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool quit_signalled() { return quit_signals.load(); }

void post_quit_signals() {
  if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0 || SDL_AddTimer(kLookMs, post_when_signalled, nullptr) == 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Quit signals won't reach the window: %s", SDL_GetError());
  }
}

}  // namespace zolta
