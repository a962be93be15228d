/*
 * Starts programs through posix_spawnp with pipes for their standard streams, and gives the tests
 * bounded ways to read from them, wait for them and end them. ChildProcess keeps a program running
 * and hands out its output by lines, while run_command collects everything until the output ends
 * and then waits for the exit. Both reap their children through waitpid, directly or in wait_for,
 * and a child must be reaped just once. Descriptors are opened close-on-exec, so a child gets the
 * streams passed to it and not the parent's pipe ends.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace zolta::net::testing {

namespace {

// A steady clock keeps deadlines right when the system time is changed.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A negative descriptor leaves that stream as inherited. The dup2 copies lose the close-on-exec
// flag, so 0, 1 and 2 survive the exec while the originals close. Returns -1 when the program
// can't be started.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer.
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for `pid` up to `timeout_ms`; its exit status, or -1 (and it is killed).
int wait_for(pid_t pid, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // An end by signal also gives -1, the same as a timeout.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (now_ms() >= end) {
      kill(pid, SIGKILL);
      // SIGKILL can't be caught, so this blocking wait ends soon and leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zolta-net-XXXXXX";
  // mkdtemp fills in the X's in place. On failure dir_ stays empty, which tells the destructor to
  // remove nothing.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& error_file) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const int err = open(error_file.empty() ? "/dev/null" : error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       0644);
  pid_ = spawn(argv, in[0], out[1], err);
  close(in[0]);
  // The parent must drop its copy of the write end, or reading would never reach the end of the
  // output after the child exits.
  close(out[1]);
  if (err >= 0) close(err);
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() { stop(); }

std::string ChildProcess::read_line(int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    // Bytes after the newline wait in pending_ for the next call: "a\nb" returns "a" and keeps
    // "b". An empty line in the output looks the same as a timeout.
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const int64_t left = end - now_ms();
    if (out_ < 0 || left <= 0) return {};
    pollfd entry{out_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      close(out_);
      // The next pass sees -1 and returns empty; an unfinished last line stays in pending_.
      out_ = -1;
      continue;
    }
    pending_.append(chunk, static_cast<size_t>(got));
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // The child is reaped here, so its id may be reused; forgetting it keeps stop() from
    // signalling another process.
    pid_ = -1;
    return false;
  }
  return true;
}

// Can be called again, as by the destructor after an explicit stop: each handle is set to -1 once
// it is dealt with.
void ChildProcess::stop() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (wait_for(pid_, 3000) == -1) {
      // wait_for has killed and reaped it.
    }
    pid_ = -1;
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
}

int run_command(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Standard output and error share one pipe, so `output` has both in the order written.
  const pid_t pid = spawn(argv, null_in, out[1], out[1]);
  close(out[1]);
  if (null_in >= 0) close(null_in);
  if (pid <= 0) {
    close(out[0]);
    return -1;
  }
  std::string text;
  const int64_t end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    pollfd entry{out[0], POLLIN, 0};
    // Short slices let the loop look at the deadline twenty times a second even when the program
    // is silent.
    if (poll(&entry, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  close(out[0]);
  if (output != nullptr) *output = text;
  return wait_for(pid, static_cast<int>(std::max<int64_t>(0, end - now_ms())));
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  size_t at = 0;
  while (at <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, colon - at) + "/" + name;
    // Skips empty entries, as in "/usr/bin::/bin", which would otherwise give "/" + name.
    if (colon > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return {};
}

}  // namespace zolta::net::testing
