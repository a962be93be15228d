// A small tmpfs mounted over a folder, in a mount namespace of this test process's own (so
// the programs it starts see it and nothing else does), to show a full disk, a folder
// out of inodes or a read-only one. Needs root; set() tells whether it stands.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zolta::testing {

class ScratchMount {
 public:
  // options as for mount -t tmpfs -o, e.g. "size=64k" or "nr_inodes=4".
  ScratchMount(std::filesystem::path folder, const std::string& options) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (unshare(CLONE_NEWNS) != 0) return;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    set_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  ~ScratchMount() {
    if (set_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool set() const { return set_; }
  // Makes it read-only from now on.
  bool read_only() const {
    return set_ && mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Takes all its space with a file "filler" (its inodes are left).
  void fill_space() const {
    const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    static const char kBlock[4096] = {};
    while (fd >= 0 && ::write(fd, kBlock, sizeof kBlock) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  // Takes all its inodes with empty files "inode<n>" (its space is left).
  void fill_inodes() const {
    for (int n = 0;; ++n) {
      const int fd = ::open((folder_ / ("inode" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return;
      ::close(fd);
    }
  }

 private:
  std::filesystem::path folder_;
  bool set_ = false;
};

}  // namespace zolta::testing
