// Crash-safe file replacement through a temporary file and a rename.
#include "assets/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zolta {

namespace {

// The longest name of a file in a folder (NAME_MAX), less the dot and the ".XXXXXX".
constexpr size_t kMaxTempStem = 255 - 8;
constexpr int kNameTries = 100;

// Six letters or digits for a temporary name, from the system's random source (or, when
// that fails, the clock); the exclusive create catches the rare name already taken.
std::string random_ending(int attempt) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<uint64_t>(now.tv_sec) * 1'000'000'007u) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(::getpid()) << 32) ^ (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15u);
  }
  std::string ending(6, 'x');
  for (char& c : ending) {
    c = kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
  }
  return ending;
}

// Makes an empty temporary file for `name` in the open folder: its name is the file's
// own between a dot and a random ending, its start alone when the whole would pass the
// longest name a folder holds. The cut falls between two characters, so that a name in
// UTF-8 stays one: a file system that takes only UTF-8 names refuses a character cut
// in half. A replacement keeps the old file's permissions (`old`); a new file gets
// new_mode less the umask, as every file a program makes does. The descriptor, or -1
// with errno set.
int create_temp(int folder, std::string base, const struct stat* old, unsigned new_mode, std::string& temp) {
  if (base.size() > kMaxTempStem) {
    size_t cut = kMaxTempStem;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = "." + base + "." + random_ending(attempt);
    const mode_t mode = old != nullptr ? mode_t{0600} : static_cast<mode_t>(new_mode);
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (old != nullptr && ::fchmod(fd, old->st_mode & 07777) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlinkat(folder, name.c_str(), 0);
      errno = err;
      return -1;
    }
    temp = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

int create_beside(const std::filesystem::path& path, unsigned new_mode, std::filesystem::path& temp) {
  WriteRefusal refusal;
  const int folder = open_write_folder(folder_of(path), refusal);
  if (folder < 0) {
    errno = refusal.number;
    return -1;
  }
  struct stat old {};
  const bool replaces = ::stat(path.c_str(), &old) == 0;
  std::string name;
  const int fd = create_temp(folder, path.filename().string(), replaces ? &old : nullptr, new_mode, name);
  const int err = errno;
  ::close(folder);
  if (fd >= 0) temp = folder_of(path) / name;
  errno = err;
  return fd;
}

int put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (::fsync(fd) != 0) return errno;
  // The folder walked to again, as create_beside walked to it: what was judged there is
  // what the rename takes place in.
  WriteRefusal refusal;
  const int folder = open_write_folder(folder_of(path), refusal);
  if (folder < 0) return refusal.number;
  const int moved = ::renameat(folder, temp.filename().c_str(), folder, path.filename().c_str()) == 0 ? 0 : errno;
  if (moved == 0) sync_folder(folder);
  ::close(folder);
  return moved;
}

AtomicFile::AtomicFile(const std::filesystem::path& path, unsigned new_mode, WriteTarget::Folders folders)
    : shown_(path) {
  WriteRefusal refusal;
  target_ = WriteTarget::find(path, folders, refusal);
  if (!target_) {
    fail(refusal.number, refusal.reason);
    return;
  }
  shown_ = target_->path();
  const std::optional<struct stat>& old = target_->existing();
  if (old && !S_ISREG(old->st_mode)) {
    // A device, a pipe or a socket is never swapped for a plain file.
    fail(EINVAL, "Not a regular file");
    return;
  }
  fd_ = create_temp(target_->folder(), target_->name(), old ? &*old : nullptr, new_mode, temp_);
  if (fd_ < 0) fail(errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlinkat(target_->folder(), temp_.c_str(), 0);
}

bool AtomicFile::fail(int error_number, const std::string& reason) {
  if (reason_.empty()) {
    error_number_ = error_number != 0 ? error_number : EIO;
    reason_ = reason.empty() ? std::string(std::strerror(error_number_)) : reason;
  }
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

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  const bool synced = ::fsync(fd_) == 0;
  const int sync_errno = errno;
  ::close(fd_);
  fd_ = -1;
  if (!synced) return fail(sync_errno);
  // The name in the folder the walk opened: a link put there since is replaced, never followed.
  const int folder = target_->folder();
  if (::renameat(folder, temp_.c_str(), folder, target_->name().c_str()) != 0) return fail(errno);
  temp_.clear();
  target_->sync_folder();
  return true;
}

bool AtomicFile::commit_new() {
  if (fd_ < 0) return false;
  const bool synced = ::fsync(fd_) == 0;
  const int sync_errno = errno;
  ::close(fd_);
  fd_ = -1;
  if (!synced) return fail(sync_errno);
  // A second name for the temporary file, which fails where the name is taken.
  const int folder = target_->folder();
  if (::linkat(folder, temp_.c_str(), folder, target_->name().c_str(), 0) != 0) return fail(errno);
  ::unlinkat(folder, temp_.c_str(), 0);
  temp_.clear();
  target_->sync_folder();
  return true;
}

std::filesystem::path write_new_file(const std::function<std::filesystem::path(int)>& path_of, int tries,
                                     std::string_view bytes, unsigned new_mode, std::string& reason) {
  for (int i = 1; i <= tries; ++i) {
    const std::filesystem::path path = path_of(i);
    AtomicFile file(path, new_mode);
    if (file.append(bytes) && file.commit_new()) return path;
    reason = file.reason();
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) break;  // not a taken name
  }
  return {};
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned new_mode,
                  std::string& reason, int* error_number, WriteTarget::Folders folders) {
  AtomicFile file(path, new_mode, folders);
  const bool done = file.append(bytes) && file.commit();
  reason = done ? std::string() : file.reason();
  if (error_number != nullptr) *error_number = done ? 0 : file.error_number();
  return done;
}

}  // namespace zolta
