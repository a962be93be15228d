// The quit signals' handler, and the thread that hands them to the event loops: the
// handler wakes it through a pipe, which is all a handler may safely do.
#include "platform/quit_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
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

// The signals that ask the program to end.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler's only state: when the first quit signal came (the monotonic clock's
// nanoseconds, 0 before one came), and the pipe's end it writes to (-1 without one).
// Written by the handler, read on any thread, so atomics that a handler may touch.
std::atomic<int64_t> first_quit_ns{0};
std::atomic<int> wake_write_fd{-1};
std::atomic<int> wake_read_fd{-1};
static_assert(std::atomic<int64_t>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void wake(char byte) {
  const int fd = wake_write_fd.load();
  if (fd < 0) return;
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  errno = saved;
}

// Never 0, which stands for "none yet".
int64_t now_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + 1;
}

// The signal's default action, now: the program ends as the signal ends a program.
[[noreturn]] void end_by(int number) {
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

// Two signals may come at once on two threads: the one that sets the time is the first.
void on_quit_signal(int number) {
  const int64_t at_ns = now_ns();
  int64_t first_ns = 0;
  if (first_quit_ns.compare_exchange_strong(first_ns, at_ns)) {
    wake(kSignalled);
    return;
  }
  // The same request again: the program is on its way out, its unsaved work kept first.
  if (at_ns - first_ns < kSameQuitWithin_ms * 1'000'000) return;
  end_by(number);
}

// Stands in for the broken pipe's default action, which would end the program: the write
// fails with EPIPE instead. A handler rather than SIG_IGN, which a program started from
// this one would inherit.
void on_broken_pipe(int) {}

void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// Sleeps until the handler or the owner writes to the pipe: a signal, one that came
// before too, becomes one SDL_QUIT; the owner's stop ends the thread.
void wait_for_signal(int fd) {
  bool pushed = quit_signalled();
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
  // One handler at a time on a thread, so that of two signals close together the later
  // sees the first's time.
  for (const int number : kQuitSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;  // calls under way go on; the flag is looked at after them
  for (const int number : kQuitSignals) {
    struct sigaction was {};
    if (sigaction(number, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
  struct sigaction broken_pipe {};
  broken_pipe.sa_handler = on_broken_pipe;
  sigemptyset(&broken_pipe.sa_mask);
  broken_pipe.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &broken_pipe, nullptr);
}

bool quit_signalled() { return first_quit_ns.load() != 0; }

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
