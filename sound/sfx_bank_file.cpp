#include "sound/sfx_bank_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zolta::sound {

namespace {

std::string describe(const std::filesystem::path& path, const char* what, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<SfxBank> load_sfx_bank(const std::filesystem::path& path, std::string& error,
                                     std::vector<SfxBank::Problem>* problems) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = describe(path, "can't read", EISDIR);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = describe(path, "can't open", errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = describe(path, "can't read", errno);
    return std::nullopt;
  }
  return SfxBank::parse(text.str(), problems);
}

bool save_sfx_bank(const std::filesystem::path& path, const SfxBank& bank, std::string& error) {
  const std::string text = bank.serialize();
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = describe(dir, "can't create a file in", errno);
    return false;
  }
  // Keep the permissions of the bank being replaced; a new one is readable by all.
  struct stat old_stat {};
  const mode_t mode = ::stat(path.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : 0644;
  const bool written = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  const int write_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    error = describe(path, "can't write", written ? errno : write_errno);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(temp.c_str());
    error = describe(path, "can't replace", rename_errno);
    return false;
  }
  return true;
}

}  // namespace zolta::sound
