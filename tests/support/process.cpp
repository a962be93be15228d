/*
 * Starts programs with posix_spawn, feeds and drains their pipes, and collects their exit status
 * within a time limit. run_process handles a program that runs to its end: it reads the output
 * first, then spends what is left of the same time limit on waiting. ChildProcess keeps one alive
 * between calls and buffers its output into lines. Descriptors and pids are set to -1 once closed
 * or collected, which is what keeps them from being used twice. Pipes are opened close-on-exec, so
 * a child keeps just the ends put on its standard streams.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

extern char** environ;

namespace zolta::testing {

namespace {

// A steady clock, so that setting the system time doesn't move a deadline.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Removals come before additions, so a name in both unset_env and env ends up set, and a later
// entry replaces an earlier one. Splitting at the first '=' keeps the rest in the value: "A=b=c"
// sets A to "b=c".
std::vector<std::string> environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& name : options.unset_env) env.erase(name);
  for (const std::string& entry : options.env) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// Starts the program with the given standard streams (-1 leaves one as it is).
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err, const std::vector<std::string>* env,
            const std::filesystem::path& cwd) {
  if (argv.empty()) return -1;
  std::string program = argv[0];
  // posix_spawn does no search of its own. The test's PATH is used here, not one given in `env`.
  if (program.find('/') == std::string::npos) {
    program = find_program(program);
    if (program.empty()) return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, so the child keeps them while the
  // originals close. Output and error may be the same descriptor.
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  // Takes effect before the program is executed, so a relative argv[0] with a slash is looked up
  // from `cwd`.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // These arrays end in a null pointer and borrow the strings of `argv` and `env`, which must stay
  // unchanged until posix_spawn returns.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (env != nullptr) {
    for (const auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env != nullptr ? envp.data() : environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for `pid` up to `timeout_ms`; its exit status, or -1 (and it is killed).
int wait_for(pid_t pid, int64_t timeout_ms, bool* timed_out = nullptr) {
  const int64_t end = now_ms() + timeout_ms;
  int status = 0;
  while (true) {
    // Checked before the deadline, so even a timeout of 0 still collects the status of a child
    // that has already ended.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (now_ms() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (timed_out != nullptr) *timed_out = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int open_output(const std::filesystem::path& file) {
  return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int out_fd = -1;
  int err_fd = -1;
  if (!options.out_file.empty()) {
    out_fd = open_output(options.out_file);
  } else if (pipe2(out_pipe, O_CLOEXEC) == 0) {
    out_fd = out_pipe[1];
  }
  // Both streams then share one descriptor, which is why it is compared below before closing, so
  // as not to close it twice.
  if (options.merge_err) {
    err_fd = out_fd;
  } else if (!options.err_file.empty()) {
    err_fd = open_output(options.err_file);
  } else if (pipe2(err_pipe, O_CLOEXEC) == 0) {
    err_fd = err_pipe[1];
  }
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::vector<std::string> env = environment(options);
  const pid_t pid = spawn(argv, null_in, out_fd, err_fd, &env, options.cwd);
  if (null_in >= 0) close(null_in);
  // The parent has to give up its write ends, or the pipes would never report their end.
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0 && err_fd != out_fd) close(err_fd);

  // Read both pipes until they close or the time is up.
  const int64_t end = now_ms() + options.timeout_ms;
  int readers[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  // With both streams going to files there is nothing to read, and the whole wait falls to
  // wait_for.
  while (pid > 0 && (readers[0] >= 0 || readers[1] >= 0) && now_ms() < end) {
    pollfd entries[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (readers[i] < 0) continue;
      entries[count] = pollfd{readers[i], POLLIN, 0};
      which[count++] = i;
    }
    if (poll(entries, count, 50) <= 0) continue;
    for (nfds_t k = 0; k < count; ++k) {
      // Any event leads to a read, not just POLLIN: a closed pipe can report a hang-up alone, and
      // the read then returns 0.
      if (entries[k].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(entries[k].fd, chunk, sizeof chunk);
      if (got <= 0) {
        close(entries[k].fd);
        readers[which[k]] = -1;
      } else {
        sinks[which[k]]->append(chunk, static_cast<size_t>(got));
      }
    }
  }
  for (int fd : readers) {
    if (fd >= 0) close(fd);
  }
  if (pid <= 0) return result;
  // With a limit of 30000 ms and pipes that closed after 12000, 18000 are left here. If something
  // the program started holds a pipe open until the deadline, 0 is left, yet a program that has
  // ended still gives its own exit code.
  result.exit_code = wait_for(pid, std::max<int64_t>(0, end - now_ms()), &result.timed_out);
  return result;
}

int run_command(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
  RunOptions options;
  options.merge_err = true;
  options.timeout_ms = timeout_ms;
  RunResult result = run_process(argv, options);
  if (output != nullptr) *output = std::move(result.out);
  return result.exit_code;
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The system folders are added because tools such as ip and sysctl often sit in an sbin folder
  // that a user's PATH leaves out.
  dirs += ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  size_t at = 0;
  while (at <= dirs.size()) {
    // The last folder has no colon after it and ends at the string's size. Empty entries, as
    // between the colons of "/a::/b", are skipped by the colon > at test.
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, colon - at) + "/" + name;
    if (colon > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& error_file) {
  int in[2], out[2];
  // A failure here leaves pid_ at -1, so started() tells the caller.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const int err = open_output(error_file.empty() ? "/dev/null" : error_file);
  pid_ = spawn(argv, in[0], out[1], err, nullptr, {});
  // With the child's ends closed here, read_line can see the end of the output once the child is
  // gone.
  close(in[0]);
  close(out[1]);
  if (err >= 0) close(err);
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::write_line(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ChildProcess::read_line(int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (true) {
    // Looks in the buffer first, so lines already received are returned even after the deadline or
    // the end of output. From "ab\ncd" it returns "ab" and keeps "cd" for the next call. A blank
    // line also comes back empty, just like a timeout.
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const int64_t left = end - now_ms();
    if (out_ < 0 || left <= 0) return {};
    pollfd entry{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the remaining time is worked out
    // afresh.
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    pending_.append(chunk, static_cast<size_t>(got));
  }
}

std::string ChildProcess::line_starting(const std::string& prefix, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    // Lines that don't match are consumed, so a later read_line won't see them. The short slices
    // let the outer deadline be checked in between.
    const std::string line = read_line(200);
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // This collects the child, after which the kernel may reuse its pid; setting pid_ to -1 keeps
  // stop() from signalling a stranger. started() is false from then on.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  return true;
}

// May be called repeatedly, as by an owner and then the destructor. The output pipe stays open
// until the child has ended, so that its last writes don't hit a broken pipe. exit_code_ isn't set
// here.
void ChildProcess::stop() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    wait_for(pid_, 3000);  // kills and reaps it if TERM was not enough
    pid_ = -1;
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
}

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // From "VmRSS:     5120 kB", strtol skips the blanks after the six-character label and stops
    // at the unit, giving 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

uint64_t own_io_count(const std::string& key) {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  // Reads pairs such as "rchar: 3012"; the colon is part of the name, so `key` must include it.
  while (io >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

}  // namespace zolta::testing
