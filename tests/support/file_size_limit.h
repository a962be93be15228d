// Makes writes past a few bytes fail in this process and the programs it starts, as
// on a full disk, until it goes out of scope; SIGXFSZ is ignored so a write fails.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace zolta::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit tight = saved_;
    tight.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
  }
  // False when the limit could not be set: the test then shows nothing.
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

}  // namespace zolta::testing
