#include "sound/sfx_bank_file.h"

#include "assets/atomic_file.h"
#include "assets/user_file.h"

#include <cerrno>
#include <cstring>

namespace zolta::sound {

std::optional<SfxBank> load_sfx_bank(const std::filesystem::path& path, std::string& error,
                                     std::vector<SfxBank::Problem>* problems) {
  error.clear();
  std::string text;
  FileError failure;
  if (!read_user_file(path, kSfxBankFileLimit, text, failure)) {
    if (!failure.missing()) error = failure.reason;  // a folder: "Is a directory"
    return std::nullopt;
  }
  return SfxBank::parse(text, problems);
}

bool save_sfx_bank(const std::filesystem::path& path, const SfxBank& bank, std::string& error) {
  // A reader never sees a half-written bank; a new bank is readable by all.
  return replace_file(path, bank.serialize(), 0644, error);
}

}  // namespace zolta::sound
