/*
 * Forks a child that makes the folder read-only, runs the body there and sends the result back
 * through a pipe. The first byte says what follows: '+' for the body's text, '-' for the reason
 * the folder stayed writable. The parent reads to the end, reaps the child and puts the folder's
 * mode back.
 */
#include "support/read_only_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zolta::testing {
namespace {

// Makes the folder read-only for this process and its children; the reason when it can't.
std::string make_read_only(const std::filesystem::path& folder) {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
    // Private propagation comes first, or the bind mount could show up in the parent's namespace.
    // The folder is then bound onto itself, since the read-only flag takes effect on a bind mount
    // through a remount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return std::string("no read-only bind mount: ") + std::strerror(errno);
    }
  } else if (::chmod(folder.c_str(), 0555) != 0) {
    return std::string("chmod: ") + std::strerror(errno);
  }
  const std::string probe = (folder / ".probe").string();
  // O_EXCL makes an entry already named .probe fail the open, so the unlink below can't remove it.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return "the folder stays writable here";
  }
  return {};
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string with_read_only_folder(const std::filesystem::path& folder, const std::function<std::string()>& body,
                                  std::string& problem) {
  problem.clear();
  struct stat before {};
  ::stat(folder.c_str(), &before);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    problem = "pipe failed";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const std::string why = make_read_only(folder);
    write_all(out[1], why.empty() ? "+" + body() : "-" + why);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char chunk[4096];
  // Read before waitpid: a child with more text than the pipe holds blocks until someone reads.
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    answer.append(chunk, static_cast<size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  ::chmod(folder.c_str(), before.st_mode & 07777);
  // An empty result from the body still arrives as "+", so no bytes at all means the child ended
  // early.
  if (pid < 0 || answer.empty()) {
    problem = "the child process failed";
    return {};
  }
  if (answer[0] == '-') {
    problem = answer.substr(1);
    return {};
  }
  return answer.substr(1);
}

}  // namespace zolta::testing
