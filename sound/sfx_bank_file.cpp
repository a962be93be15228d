#include "sound/sfx_bank_file.h"

#include "assets/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zolta::sound {

std::optional<SfxBank> load_sfx_bank(const std::filesystem::path& path, std::string& error,
                                     std::vector<SfxBank::Problem>* problems) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);  // a folder ends up here: "Is a directory"
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return SfxBank::parse(text, problems);
}

bool save_sfx_bank(const std::filesystem::path& path, const SfxBank& bank, std::string& error) {
  // A reader never sees a half-written bank; a new bank is readable by all.
  return replace_file(path, bank.serialize(), 0644, error);
}

}  // namespace zolta::sound
