/*
 * Puts awkward things at a file's path and runs a reader on them in a forked child. The child
 * sends the reader's text back through a pipe while the parent collects it until end of file or a
 * deadline. A test can then compare that text with hostile_reason, and a reader that blocks costs
 * it only the time limit.
 */
#include "support/hostile_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace zolta::testing {

namespace fs = std::filesystem;

const char* hostile_name(Hostile kind) {
  switch (kind) {
    case Hostile::fifo: return "a FIFO";
    case Hostile::dev_zero: return "a link to /dev/zero";
    case Hostile::folder: return "a folder";
    case Hostile::oversized: return "an oversized file";
  }
  return "?";
}

void make_hostile(const fs::path& path, Hostile kind, uint64_t size) {
  std::error_code ec;
  // Takes away a link itself, not what it points to.
  fs::remove_all(path, ec);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  bool made = false;
  switch (kind) {
    case Hostile::fifo: made = ::mkfifo(path.c_str(), 0600) == 0; break;
    case Hostile::dev_zero: made = ::symlink("/dev/zero", path.c_str()) == 0; break;
    case Hostile::folder: made = fs::create_directory(path, ec); break;
    case Hostile::oversized: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // Extending an empty file with ftruncate writes no data, so even a huge size is quick.
      made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
      if (fd >= 0) ::close(fd);
      break;
    }
  }
  if (!made) throw std::runtime_error(std::string("can't make ") + hostile_name(kind) + " at " + path.string());
}

std::string hostile_reason(Hostile kind, const std::string& limit_text) {
  switch (kind) {
    case Hostile::fifo:
    case Hostile::dev_zero: return "not a regular file";
    case Hostile::folder: return "Is a directory";
    case Hostile::oversized: return "larger than " + limit_text;
  }
  return "?";
}

std::optional<std::string> in_child(const std::function<std::string()>& read, std::chrono::milliseconds limit) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return std::nullopt;
  }
  // In the child, _exit skips the exit handlers and stream buffers copied from the parent, which
  // would otherwise run or print twice.
  if (pid == 0) {
    ::close(pipe_ends[0]);
    const std::string text = read();
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(pipe_ends[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd item{pipe_ends[0], POLLIN, 0};
    if (::poll(&item, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(pipe_ends[0], chunk, sizeof chunk);
    if (n > 0) text.append(chunk, static_cast<size_t>(n));
    // Only a closed pipe counts as the end, which is why the parent closed its own write end
    // first; a timed-out or interrupted poll goes back to the deadline check.
    ended = n == 0;
  }
  ::close(pipe_ends[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that dies midway closes the pipe too, so its exit status decides whether the text is
  // whole.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace zolta::testing
