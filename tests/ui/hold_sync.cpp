// Preloaded into a program under test (LD_PRELOAD), holds one save at its last step for as
// long as the test wants: the first fsync of a file whose path holds the text
// $ZOLTA_TEST_HOLD_SYNC_OF makes the file $ZOLTA_TEST_HOLD_SYNC_FLAG and waits until the
// test removes it. Every other sync goes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> held_once{false};

bool named(int fd, const char* part) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, part) != nullptr;
}

void hold(const char* flag) {
  const int made = ::open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made < 0) return;
  ::close(made);
  const struct timespec pause {0, 5'000'000};
  while (::access(flag, F_OK) == 0) ::nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" int fsync(int fd) {
  using Sync = int (*)(int);
  static const Sync real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
  const char* part = std::getenv("ZOLTA_TEST_HOLD_SYNC_OF");
  const char* flag = std::getenv("ZOLTA_TEST_HOLD_SYNC_FLAG");
  if (part != nullptr && flag != nullptr && named(fd, part) && !held_once.exchange(true)) {
    const int saved = errno;
    hold(flag);
    errno = saved;
  }
  return real != nullptr ? real(fd) : (errno = ENOSYS, -1);
}
