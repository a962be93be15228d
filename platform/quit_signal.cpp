// The quit signals' handler, and the thread that hands them to the event loops: the
// handler wakes it through a pipe, which is all a handler may safely do.
#include "platform/quit_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <SDL.h>

namespace zolta {
namespace {

constexpr char kSignalled = 1;
constexpr char kStop = 0;

// The handler's only state: whether a quit signal came, and the pipe's end it writes to
// (-1 without one). Written by the handler, read on any thread, so atomics that a
// handler may touch.
std::atomic<bool> quit_signals{false};
std::atomic<int> wake_write_fd{-1};
std::atomic<int> wake_read_fd{-1};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void wake(char byte) {
  const int fd = wake_write_fd.load();
  if (fd < 0) return;
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  errno = saved;
}

void on_quit_signal(int number) {
  if (!quit_signals.exchange(true)) {
    wake(kSignalled);
    return;
  }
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

void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// Sleeps until the handler or the owner writes to the pipe: a signal, one that came
// before too, becomes one SDL_QUIT; the owner's stop ends the thread.
void wait_for_signal(int fd) {
  bool pushed = quit_signals.load();
  if (pushed) push_quit();
  for (;;) {
    char byte = kStop;
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kStop) return;
    if (!pushed) push_quit();
    pushed = true;
  }
}

}  // namespace

void catch_quit_signals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (wake_read_fd.load() < 0) {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) == 0) {
      fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a handler never waits on a full pipe
      wake_read_fd.store(fds[0]);
      wake_write_fd.store(fds[1]);
    }
  }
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

QuitSignalEvents::QuitSignalEvents() {
  const int fd = wake_read_fd.load();
  if (fd < 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Quit signals won't reach the window: no pipe to wake it");
    return;
  }
  waiter_ = std::thread(wait_for_signal, fd);
}

QuitSignalEvents::~QuitSignalEvents() {
  if (!waiter_.joinable()) return;
  wake(kStop);
  waiter_.join();
}

}  // namespace zolta
