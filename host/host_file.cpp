#include "host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "assets/atomic_file.h"
#include "assets/user_file.h"

namespace zolta::host {
namespace fs = std::filesystem;
namespace {

constexpr unsigned kNewFileMode = 0644;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// A descriptor of the regular file at path, read-only; -1 with the reason otherwise. The
// open doesn't block, so a FIFO without a writer or a device is seen for what it is, and
// refused as DOS refuses what it may not open.
int open_regular(const fs::path& path, std::error_code& ec) {
  FileError error;
  const int fd = open_regular_file(path, UINT64_MAX, error);
  if (fd < 0) {
    ec = error.number == ENODEV || error.number == EISDIR ? std::make_error_code(std::errc::permission_denied)
                                                          : std::error_code(error.number, std::generic_category());
  }
  return fd;
}

// All n bytes at `at`, or false with the reason; n that a disk takes none of is a full one.
bool write_all_at(int fd, uint64_t at, const uint8_t* bytes, size_t n, size_t& stored, std::error_code& ec) {
  stored = 0;
  while (stored < n) {
    const ssize_t put = ::pwrite(fd, bytes + stored, n - stored, static_cast<off_t>(at + stored));
    if (put > 0) {
      stored += static_cast<size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      ec = put == 0 ? std::make_error_code(std::errc::no_space_on_device) : last_error();
      return false;
    }
  }
  return true;
}

// Copies bytes [at, end) of `in` to the same place in `out`.
bool copy_range(int in, int out, uint64_t at, uint64_t end, std::vector<uint8_t>& buffer, std::error_code& ec) {
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
    const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
    if (got == 0) return true;  // shorter than it was: the rest reads as the end
    if (got < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      return false;
    }
    size_t stored = 0;
    if (!write_all_at(out, at, buffer.data(), static_cast<size_t>(got), stored, ec)) return false;
    at += stored;
  }
  return true;
}

// Copies the whole file `in` into `out` from its start. Only the parts that hold data
// are written: a hole (a sparse file's unwritten stretch) stays a hole in the copy, so
// a file that claims gigabytes but holds a few bytes costs a few bytes to copy.
bool copy_into(int in, int out, std::error_code& ec) {
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    ec = last_error();
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > HostFile::kMaxBytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  std::vector<uint8_t> buffer(65536);
  uint64_t at = 0;
  while (at < size) {
    const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // holes to the end
    // A file system that can't tell holes (or any other doubt): everything is data.
    const uint64_t from = data < 0 ? at : static_cast<uint64_t>(data);
    const off_t hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
    const uint64_t to = hole < 0 ? size : std::min<uint64_t>(size, static_cast<uint64_t>(hole));
    if (from >= size) break;
    if (!copy_range(in, out, from, to, buffer, ec)) return false;
    at = std::max(to, from + 1);
  }
  // The holes at the end; a file cut short meanwhile is copied as far as it went.
  uint64_t length = size;
  if (::fstat(in, &st) == 0) length = std::min(length, static_cast<uint64_t>(st.st_size));
  if (::ftruncate(out, static_cast<off_t>(length)) != 0) {
    ec = last_error();
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<HostFile> HostFile::open(const fs::path& path, std::error_code& ec) {
  const int fd = open_regular(path, ec);
  if (fd < 0) return nullptr;
  std::shared_ptr<HostFile> file(new HostFile);
  file->fd_ = fd;
  file->target_ = path;
  return file;
}

std::shared_ptr<HostFile> HostFile::draft(const fs::path& target, const fs::path& from, std::error_code& ec,
                                          SaveSpace* space) {
  std::error_code status_ec;
  const fs::file_status status = fs::symlink_status(target, status_ec);
  const bool new_file = status.type() == fs::file_type::not_found;
  if (space && new_file && !space->take_file()) {
    ec = std::make_error_code(std::errc::no_space_on_device);
    return nullptr;
  }
  int source = -1;
  if (!from.empty()) source = open_regular(from, ec);
  std::shared_ptr<HostFile> file(new HostFile);
  file->target_ = target;
  if (from.empty() || source >= 0) {
    file->fd_ = create_beside(target, kNewFileMode, file->temp_);
    if (file->fd_ < 0) ec = last_error();
  }
  bool made = file->fd_ >= 0;
  if (made && space) {
    file->space_ = space;
    file->new_file_ = new_file;
    if (status.type() == fs::file_type::regular) {
      const uintmax_t length = fs::file_size(target, status_ec);
      file->target_bytes_ = status_ec ? 0 : length;
    }
    file->counted_bytes_ = file->target_bytes_;
    // The copy's room is taken before it is made: a file the space can't hold never
    // reaches the player's disk, not even for the moment before it is refused.
    struct stat st {};
    made = file->account(source >= 0 && ::fstat(source, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);
    if (!made) ec = std::make_error_code(std::errc::no_space_on_device);
  } else if (space && new_file) {
    space->give_file();
  }
  made = made && (source < 0 || copy_into(source, file->fd_, ec));
  if (source >= 0) ::close(source);
  if (made && space) {
    made = file->account(file->size());  // the length the copy came to
    if (!made) ec = std::make_error_code(std::errc::no_space_on_device);
  }
  if (!made) return nullptr;  // its destructor removes what was copied and gives back what it took
  file->changed_ = from.empty();  // a new, empty file replaces whatever was there
  return file;
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
  if (drafting()) {
    ::unlink(temp_.c_str());
    unaccount();
  }
}

bool HostFile::account(uint64_t length) {
  if (!space_) return true;
  if (length > counted_bytes_) {
    const uint64_t wanted = length - counted_bytes_;
    const uint64_t taken = space_->take_bytes(wanted);
    if (taken < wanted) {
      space_->give_bytes(taken);
      return false;
    }
  } else {
    space_->give_bytes(counted_bytes_ - length);
  }
  counted_bytes_ = length;
  return true;
}

void HostFile::unaccount() {
  if (!space_) return;
  if (new_file_) {
    space_->give_bytes(counted_bytes_);
    space_->give_file();
  } else if (counted_bytes_ > target_bytes_) {
    space_->give_bytes(counted_bytes_ - target_bytes_);
  } else {
    space_->force_bytes(target_bytes_ - counted_bytes_);
  }
  space_ = nullptr;
}

uint64_t HostFile::size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

size_t HostFile::read_at(uint64_t at, uint8_t* out, size_t n) const {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(at + got));
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

size_t HostFile::write_at(uint64_t at, const uint8_t* bytes, size_t n, std::error_code& ec) {
  // No file grows past kMaxBytes, which is as far as an open takes it, nor past the room
  // of its space: the bytes that would pass either are refused as a full disk refuses
  // them, and the old file stays.
  size_t room = at >= kMaxBytes ? 0 : static_cast<size_t>(std::min<uint64_t>(n, kMaxBytes - at));
  std::error_code short_by = room < n ? std::make_error_code(std::errc::file_too_large) : std::error_code();
  const uint64_t length = counted_bytes_;
  if (space_ && room > 0 && at + room > length) {
    // A write past the end fills the gap before it too, as it does on a DOS disk.
    const uint64_t wanted = at + room - length;
    const uint64_t taken = space_->take_bytes(wanted);
    counted_bytes_ += taken;
    if (taken < wanted) {
      room = counted_bytes_ > at ? static_cast<size_t>(counted_bytes_ - at) : 0;
      short_by = std::make_error_code(std::errc::no_space_on_device);
    }
  }
  size_t stored = 0;
  bool whole = write_all_at(fd_, at, bytes, room, stored, ec);
  if (space_) account(stored > 0 ? std::max(length, at + stored) : length);  // gives back what wasn't written
  if (whole && short_by) {
    ec = short_by;
    whole = false;
  }
  if (stored > 0) changed_ = true;
  if (!whole) doom(ec);
  return stored;
}

bool HostFile::cut_at(uint64_t at, std::error_code& ec) {
  if (at > kMaxBytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    doom(ec);
    return false;
  }
  const uint64_t length = counted_bytes_;
  if (!account(at)) {
    ec = std::make_error_code(std::errc::no_space_on_device);
    doom(ec);
    return false;
  }
  if (::ftruncate(fd_, static_cast<off_t>(at)) != 0) {
    ec = last_error();
    account(length);
    doom(ec);
    return false;
  }
  changed_ = true;
  return true;
}

void HostFile::doom(const std::error_code& ec) {
  if (!failed_) failed_ = ec;
}

bool HostFile::finish(std::error_code& ec) {
  if (!drafting()) return true;
  int error = 0;
  if (failed_) {
    ec = failed_;
  } else if (changed_) {
    error = put_in_place(fd_, temp_, target_);
    if (error == 0) {
      temp_.clear();
      space_ = nullptr;  // the space counts the file at the length it has now
      return true;
    }
    ec.assign(error, std::generic_category());
  }
  ::unlink(temp_.c_str());
  temp_.clear();
  unaccount();
  return !failed_ && error == 0;
}

}  // namespace zolta::host
