// Crash-safe file replacement through a temporary file and a rename.
#include "assets/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zolta {

namespace {

constexpr int kMaxLinks = 40;  // as many as the system follows in one path
// The longest name of a file in a folder (NAME_MAX), less the dot and the ".XXXXXX".
constexpr size_t kMaxTempStem = 255 - 8;
constexpr int kNameTries = 100;

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The folder's entries on disk, so that a rename into it outlives a power cut; a folder
// that can't be synced (some file systems refuse) still holds the new file.
void sync_folder(const std::filesystem::path& path) {
  const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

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

}  // namespace

int create_beside(const std::filesystem::path& path, unsigned new_mode, std::filesystem::path& temp) {
  // The temporary name is the file's own between a dot and a random ending, its start
  // alone when the whole would pass the longest name a folder holds. The cut falls
  // between two characters, so that a name in UTF-8 stays one: a file system that
  // takes only UTF-8 names refuses a character cut in half.
  std::string base = path.filename().string();
  if (base.size() > kMaxTempStem) {
    size_t cut = kMaxTempStem;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  const std::string stem = (folder_of(path) / ("." + base + ".")).string();
  // A replacement keeps the old file's permissions; a new file gets new_mode less the
  // umask, as every file a program makes does.
  struct stat old_stat {};
  const bool replaces = ::stat(path.c_str(), &old_stat) == 0;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = stem + random_ending(attempt);
    const mode_t mode = replaces ? mode_t{0600} : static_cast<mode_t>(new_mode);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (replaces && ::fchmod(fd, old_stat.st_mode & 07777) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(name.c_str());
      errno = err;
      return -1;
    }
    temp = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (::fsync(fd) != 0) return errno;
  if (std::rename(temp.c_str(), path.c_str()) != 0) return errno;
  sync_folder(path);
  return 0;
}

AtomicFile::AtomicFile(const std::filesystem::path& path, unsigned new_mode) : target_(path) {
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
    break;
  }
  fd_ = create_beside(target_, new_mode, temp_);
  if (fd_ < 0) fail(errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::fail(int error_number) {
  if (reason_.empty()) {
    error_number_ = error_number != 0 ? error_number : EIO;
    reason_ = std::strerror(error_number_);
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
  const int placed = put_in_place(fd_, temp_, target_);
  ::close(fd_);  // synced already: nothing of the file is left to fail
  fd_ = -1;
  if (placed != 0) return fail(placed);
  temp_.clear();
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
  if (::link(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  ::unlink(temp_.c_str());
  temp_.clear();
  sync_folder(target_);
  return true;
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned new_mode,
                  std::string& reason, int* error_number) {
  AtomicFile file(path, new_mode);
  const bool done = file.append(bytes) && file.commit();
  reason = done ? std::string() : file.reason();
  if (error_number != nullptr) *error_number = done ? 0 : file.error_number();
  return done;
}

}  // namespace zolta
