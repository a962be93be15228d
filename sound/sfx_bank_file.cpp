#include "sound/sfx_bank_file.h"

#include "assets/atomic_file.h"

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
  // A reader never sees a half-written bank; a new bank is readable by all.
  return replace_file(path, bank.serialize(), 0644, error);
}

}  // namespace zolta::sound
