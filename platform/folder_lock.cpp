/*
 * Takes an exclusive flock on the folder's own descriptor, retrying between short sleeps up to a
 * limit; the descriptor is stored only on success.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zolta {
namespace {

constexpr int kStepMs = 10;

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (int waited_ms = 0;; waited_ms += kStepMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    // A lock held elsewhere or an interrupting signal is worth another try; other errors end the
    // wait at once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited_ms >= kWaitLimitMs) break;
    const struct timespec step {0, kStepMs * 1'000'000L};
    ::nanosleep(&step, nullptr);
  }
  ::close(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

}  // namespace zolta
