// Bounded, non-blocking reads of files the player controls.
#include "assets/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace zolta {
namespace {

bool fail(FileError& error, int number, std::string reason) {
  error.number = number;
  error.reason = std::move(reason);
  return false;
}

bool fail_system(FileError& error, int number) { return fail(error, number, std::strerror(number)); }

bool too_large(FileError& error, uint64_t limit) {
  return fail(error, EFBIG, "larger than " + size_text(limit));
}

// False with the reason unless `info` is a regular file of at most `limit` bytes.
bool acceptable(const struct stat& info, uint64_t limit, FileError& error) {
  if (S_ISDIR(info.st_mode)) return fail_system(error, EISDIR);
  if (!S_ISREG(info.st_mode)) return fail(error, ENODEV, "not a regular file");
  if (static_cast<uint64_t>(info.st_size) > limit) return too_large(error, limit);
  return true;
}

template <typename Bytes>
bool read_whole(const std::filesystem::path& path, uint64_t limit, Bytes& bytes, FileError& error) {
  std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, limit, error);
  if (!file) return false;
  // Read to the end, one byte past the limit at most: a file that grows while it is read
  // (another program writing it) is refused rather than read without end.
  Bytes read(static_cast<size_t>(file->size()) + 1, 0);
  uint64_t done = 0;
  while (true) {
    if (done == read.size()) {
      if (read.size() > limit) return too_large(error, limit);
      read.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, read.size() * 2 + 4096)));
    }
    const int64_t got = file->read_up_to(done, read.data() + done, read.size() - done);
    if (got < 0) return fail_system(error, errno != 0 ? errno : EIO);
    if (got == 0) break;
    done += static_cast<uint64_t>(got);
  }
  if (done > limit) return too_large(error, limit);
  read.resize(static_cast<size_t>(done));
  bytes = std::move(read);
  error = {};
  return true;
}

}  // namespace

int open_regular_file(const std::filesystem::path& path, uint64_t limit, FileError& error, uint64_t* size) {
  // The kind is judged before opening, so that no device is ever opened...
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    fail_system(error, errno);
    return -1;
  }
  if (!acceptable(info, limit, error)) return -1;
  // ... and again once open, since something else may have taken the name meanwhile;
  // without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    fail_system(error, errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    const int number = errno;
    ::close(fd);
    fail_system(error, number);
    return -1;
  }
  if (!acceptable(info, limit, error)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  error = {};
  return fd;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, uint64_t limit, FileError& error) {
  uint64_t size = 0;
  const int fd = open_regular_file(path, limit, error, &size);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd, size);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t ReadOnlyFile::read_up_to(uint64_t offset, void* out, size_t n) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool ReadOnlyFile::read_at(uint64_t offset, void* out, size_t n) const {
  return read_up_to(offset, out, n) == static_cast<int64_t>(n);
}

bool read_user_file(const std::filesystem::path& path, uint64_t limit, std::string& bytes, FileError& error) {
  return read_whole(path, limit, bytes, error);
}

bool read_user_file(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& bytes,
                    FileError& error) {
  return read_whole(path, limit, bytes, error);
}

std::string size_text(uint64_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

}  // namespace zolta
