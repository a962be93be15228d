// A program started as a player starts it from a terminal window: on a terminal of its own,
// which can be closed under it as closing the window does.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zolta::testing {

// The program `argv` (as background_program makes it) started in a session of its own
// whose controlling terminal is a new pseudo-terminal: its standard input and output,
// and its standard error too, or a pipe that the terminal's side reads (as
// `program 2>&1 | tee` has it). It starts with the signals' default actions and none
// blocked, as a shell starts it. What it writes is copied into `log` while the terminal
// is open.
class TerminalProgram {
 public:
  enum class Log { terminal, pipe };

  TerminalProgram(const std::vector<std::string>& argv, const std::filesystem::path& log, Log log_to = Log::terminal);
  // A program still running is killed; the terminal is closed.
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Closes the terminal, the pipe's reader first: the system sends the program SIGHUP, and
  // what it writes there from now on fails (EIO on the terminal, EPIPE on the pipe).
  void hang_up();
  bool running();
  // True once the program ended within `timeout_ms`; what it wrote is in the log by then.
  bool wait_end(int timeout_ms);
  // Once it ended: its exit status, -1 when a signal ended it, and that signal (0 when none).
  int exit_code() const { return exit_code_; }
  int end_signal() const { return end_signal_; }

 private:
  void copy_output();
  void stop_copying();

  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_code_ = -1;
  int end_signal_ = 0;
  int terminal_ = -1;  // the terminal's side
  int pipe_ = -1;      // the pipe's reading end, or -1
  int stop_[2] = {-1, -1};
  int log_ = -1;
  std::atomic<bool> copied_all_{false};  // the terminal and the pipe have both ended
  std::thread copier_;
};

}  // namespace zolta::testing
