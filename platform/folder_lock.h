// A lock on a folder shared by the copies of the program that run at once, held while
// one of them reads, merges and replaces a file of that folder, so that two copies
// saving together don't lose each other's changes.
#pragma once

#include <filesystem>

namespace zolta {

class FolderLock {
 public:
  // Waits up to kWaitLimitMs for the folder's lock. A folder that can't be locked (not
  // there, a file system without locks) or a copy that keeps it longer is no reason not
  // to save: held() then says false and the work goes on without it.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }

  static constexpr int kWaitLimitMs = 5000;

 private:
  int fd_ = -1;
};

}  // namespace zolta
