/*
 * Starts a program on a new pseudo-terminal and copies its output into a log from a background
 * thread. The constructor sets up the terminal, the optional error pipe and the stop pipe before
 * it spawns the program and then the thread. The thread ends when both sources have ended or a
 * byte arrives on the stop pipe, and the descriptors it uses are closed only after it is joined.
 * The owner polls for the program's end, which also reaps it.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "support/process.h"

extern char** environ;

namespace zolta::testing {

TerminalProgram::TerminalProgram(const std::vector<std::string>& argv, const std::filesystem::path& log,
                                 Log log_to) {
  log_ = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // This and the other early returns leave pid_ at -1, so started() is false and no thread exists;
  // the destructor closes what the members hold.
  if (log_ < 0 || terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) return;
  char name[128];
  if (::ptsname_r(terminal_, name, sizeof name) != 0) return;
  // Bytes pass as written: no line ending turned into two.
  const int side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) return;
  struct termios mode {};
  if (::tcgetattr(side, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(side, TCSANOW, &mode);
  }
  ::close(side);
  int err_pipe[2] = {-1, -1};
  if (log_to == Log::pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
  pipe_ = err_pipe[0];
  if (::pipe2(stop_, O_CLOEXEC) != 0) return;

  std::string program = argv.empty() ? std::string() : argv[0];
  // posix_spawn takes a path and does not search PATH, so a bare name is looked up here.
  if (program.find('/') == std::string::npos) program = find_program(program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after the new session begins, the terminal becomes its controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  // The pipe's own descriptors close on exec; the copy made as descriptor 2 stays open in the
  // program.
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1] >= 0 ? err_pipe[1] : 0, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  // The actions of SIGKILL and SIGSTOP can't be changed, so they stay out of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (!program.empty() && ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end, the reader would never see the pipe's end.
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (pid_ > 0) copier_ = std::thread([this] { copy_output(); });
}

TerminalProgram::~TerminalProgram() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    wait_end(10'000);
  }
  hang_up();
  for (int fd : {stop_[0], stop_[1], log_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Copies what comes on the terminal and the pipe into the log until the owner stops it or
// both have ended.
void TerminalProgram::copy_output() {
  // Local copies: a source that ended is marked -1 here, while the members keep the descriptors
  // for hang_up() to close. poll skips negative descriptors.
  int sources[2] = {terminal_, pipe_};
  for (;;) {
    pollfd entries[3] = {{stop_[0], POLLIN, 0}, {sources[0], POLLIN, 0}, {sources[1], POLLIN, 0}};
    if (sources[0] < 0 && sources[1] < 0) {
      copied_all_ = true;
      return;
    }
    if (::poll(entries, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (entries[0].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up is reported as POLLHUP, and the read below
      // then finds the end.
      if (entries[i + 1].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(sources[i], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      // The terminal's side reads EIO once the program and all it started are gone.
      if (got <= 0) {
        sources[i] = -1;
        continue;
      }
      for (ssize_t done = 0; done < got;) {
        const ssize_t n = ::write(log_, chunk + done, static_cast<size_t>(got - done));
        if (n <= 0) break;
        done += n;
      }
    }
  }
}

void TerminalProgram::stop_copying() {
  // After the first join the thread is no longer joinable, so hang_up() may be called by a test
  // and again by the destructor.
  if (!copier_.joinable()) return;
  const char stop = 0;
  [[maybe_unused]] const ssize_t written = ::write(stop_[1], &stop, 1);
  copier_.join();
}

void TerminalProgram::hang_up() {
  // The thread must be gone before the closes, or it could poll a closed descriptor or one whose
  // number was reused.
  stop_copying();
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  if (terminal_ >= 0) ::close(terminal_);
  terminal_ = -1;
}

bool TerminalProgram::running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  // A successful waitpid reaps the program, so its status can be had just once; ended_ keeps later
  // calls from asking again.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  ended_ = true;
  // An exit with status 3 gives 3 and signal 0; a death by SIGKILL gives -1 and 9.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return false;
}

bool TerminalProgram::wait_end(int timeout_ms) {
  // One deadline serves both waits: with 1000 ms and a program that ends after 300, the log has
  // about 700 left to catch up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The last of what it wrote is in the log once the terminal and the pipe read their end
  // (unless something it started holds them still).
  while (copier_.joinable() && !copied_all_ && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // running() is also false for a program that never started; this keeps that case from counting
  // as an end.
  return started();
}

}  // namespace zolta::testing
