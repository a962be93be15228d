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

std::string describe(const std::filesystem::path& path, const char* what, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

int create_beside(const std::filesystem::path& path, unsigned new_mode, std::filesystem::path& temp) {
  std::string name = (folder_of(path) / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat old_stat {};
  const mode_t mode = ::stat(path.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : static_cast<mode_t>(new_mode);
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return -1;
  }
  temp = name;
  return fd;
}

int put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (::fsync(fd) != 0) return errno;
  if (std::rename(temp.c_str(), path.c_str()) != 0) return errno;
  // The rename itself lasts once the folder is synced; a folder that can't be synced
  // (some file systems refuse) still holds the new file.
  const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

bool replace_file(const std::filesystem::path& path, std::string_view text, unsigned new_mode,
                  std::string& error, int* error_number) {
  const auto fail = [&](const std::filesystem::path& named, const char* what, int err) {
    error = describe(named, what, err);
    if (error_number != nullptr) *error_number = err;
    return false;
  };
  std::filesystem::path temp;
  const int fd = create_beside(path, new_mode, temp);
  if (fd < 0) return fail(folder_of(path), "can't create a file in", errno);
  if (!write_all(fd, text) || ::fsync(fd) != 0) {
    const int write_errno = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(path, "can't write", write_errno);
  }
  const int placed = put_in_place(fd, temp, path);
  ::close(fd);  // synced already: nothing of the file is left to fail
  if (placed != 0) {
    ::unlink(temp.c_str());
    return fail(path, "can't replace", placed);
  }
  return true;
}

}  // namespace zolta
