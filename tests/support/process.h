// Child processes for tests, started without a shell: a program run to its end with
// its exit code and output, or kept running in the background and read line by line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zolta::testing {

struct RunOptions {
  std::vector<std::string> env;        // NAME=value entries set over the inherited environment
  std::vector<std::string> unset_env;  // names removed from the inherited environment
  std::filesystem::path cwd;           // working folder (empty: the test's own)
  std::filesystem::path out_file;      // standard output goes to this file (empty: kept in `out`)
  std::filesystem::path err_file;      // standard error goes to this file (empty: kept in `err`)
  bool merge_err = false;              // standard error joins standard output
  int timeout_ms = 30'000;             // then the program is killed
};

struct RunResult {
  int exit_code = -1;  // -1: did not start, killed by a signal or timed out
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv[0] (searched on PATH and the system folders when it has no slash) to its
// end, with standard input from /dev/null.
RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// The exit status of a program run to its end (-1 when it couldn't start or was still
// running after `timeout_ms`); both output streams together in `output` when given.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr, int timeout_ms = 30'000);

// The full path of a program on the search path or in the system folders, or empty.
std::string find_program(const std::string& name);

// The resident memory of a process in kB (VmRSS), 0 once it is gone.
long resident_kb(pid_t pid);

// One of the kernel's counts of this process's input so far (/proc/self/io): "rchar:"
// for the bytes read, "syscr:" for the read calls; 0 when it can't be read.
uint64_t own_io_count(const std::string& key);

// A program run in the background: its standard input stays open until stop() (so a
// server that ends on end-of-input ends), its standard output is read line by line,
// its standard error goes to `error_file` (or nowhere).
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& error_file = "");
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Writes one line to its standard input; false when it can't.
  bool write_line(const std::string& line);
  // The next line of standard output, or empty after `timeout_ms` or at its end.
  std::string read_line(int timeout_ms);
  // The next line of standard output that starts with `prefix`, or empty after `timeout_ms`.
  std::string line_starting(const std::string& prefix, int timeout_ms);
  bool running();
  // Once running() has seen the end: the exit status, -1 when a signal ended it.
  int exit_code() const { return exit_code_; }
  // Closes standard input, then ends the process (TERM, later KILL) and waits.
  void stop();

 private:
  pid_t pid_ = -1;
  int exit_code_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace zolta::testing
