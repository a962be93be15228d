// Helpers of the network tests: a temporary folder, child processes started
// without a shell, and running a command to its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zolta::net::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// A program run in the background: its standard input stays open until stop()
// (so a server that ends on end-of-input ends), its standard output is read
// line by line, its standard error goes to `error_file` (or nowhere).
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& error_file = "");
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of standard output, or empty after `timeout_ms` or at its end.
  std::string read_line(int timeout_ms);
  bool running();
  // Closes standard input, then ends the process (TERM, later KILL) and waits.
  void stop();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

// Runs a program to its end; its exit status, or -1 when it couldn't start or
// was still running after `timeout_ms` (it is then killed). Output is kept in
// `output` when given.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr, int timeout_ms = 30'000);

// The full path of a program on the search path (or in the system folders), or empty.
std::string find_program(const std::string& name);

}  // namespace zolta::net::testing
