// Crash-safe file replacement through a temporary file and a rename.
#include "assets/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zolta {

namespace {

constexpr int kMaxLinks = 40;  // as many as the system follows in one path

// The link's target, relative to the link's folder when it isn't absolute; empty with
// errno set when the link can't be read.
std::filesystem::path link_target(const std::filesystem::path& link) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  const std::filesystem::path to(target);
  return to.is_absolute() ? to : link.parent_path() / to;
}

// The folder's entries on disk, so that a rename into it outlives a power cut.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& path, unsigned new_mode) : target_(path) {
  mode_t mode = static_cast<mode_t>(new_mode);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(target_.c_str(), &info) != 0) {
      if (errno == ENOENT) break;  // a new file
      fail(errno);
      return;
    }
    if (S_ISLNK(info.st_mode)) {
      if (links == kMaxLinks) {
        fail(ELOOP);
        return;
      }
      std::filesystem::path next = link_target(target_);
      if (next.empty()) {
        fail(errno);
        return;
      }
      target_ = std::move(next);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      fail(EISDIR);
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      // A device, a pipe or a socket is never swapped for a plain file.
      reason_ = "Not a regular file";
      return;
    }
    mode = info.st_mode & 07777;
    break;
  }
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  std::string temp = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  temp_ = std::move(temp);
  ::fchmod(fd_, mode);  // a folder that keeps no permissions (FAT) still takes the file
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::fail(int error_number) {
  if (reason_.empty()) reason_ = std::strerror(error_number != 0 ? error_number : EIO);
  return false;
}

bool AtomicFile::append(std::string_view bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      size_ += done;
      return fail(n < 0 ? errno : ENOSPC);
    }
    done += static_cast<size_t>(n);
  }
  size_ += done;
  return true;
}

bool AtomicFile::write_at(uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::truncate(uint64_t bytes) {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return fail(errno);
  size_ = bytes;
  return true;
}

bool AtomicFile::sync_and_close() {
  if (fd_ < 0) return false;
  const bool synced = ::fsync(fd_) == 0;
  const int sync_errno = errno;
  const bool closed = ::close(fd_) == 0 || errno == EINTR;
  const int close_errno = errno;
  fd_ = -1;
  if (!synced) return fail(sync_errno);
  if (!closed) return fail(close_errno);
  return true;
}

bool AtomicFile::commit() {
  if (!sync_and_close()) return false;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  sync_folder(target_.has_parent_path() ? target_.parent_path() : std::filesystem::path("."));
  return true;
}

bool AtomicFile::commit_new() {
  if (!sync_and_close()) return false;
  // A second name for the temporary file, which fails where the name is taken.
  if (::link(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  ::unlink(temp_.c_str());
  temp_.clear();
  sync_folder(target_.has_parent_path() ? target_.parent_path() : std::filesystem::path("."));
  return true;
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned new_mode,
                  std::string& reason) {
  AtomicFile file(path, new_mode);
  const bool done = file.append(bytes) && file.commit();
  reason = done ? std::string() : file.reason();
  return done;
}

}  // namespace zolta
