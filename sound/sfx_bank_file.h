// Reading the AdLib sound bank from its file and saving it so that a reader never
// sees a half-written bank (a temporary file beside it, then a rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sound/sfx_bank.h"

namespace zolta::sound {

inline constexpr const char* kSfxBankFileName = "adlib.ini";
// A bank with every sound of the game set is about 13 KB; a file this large is not a bank,
// and parsing it would hold up the start of every race.
inline constexpr uint64_t kSfxBankFileLimit = 1 << 20;

// The bank in the file, with the lines the parser couldn't use in `problems` when
// given. Empty when the file can't be read: then `error` is the reason ("Permission
// denied", "not a regular file", "larger than 1 MB"), or empty when there is no
// such file.
std::optional<SfxBank> load_sfx_bank(const std::filesystem::path& path, std::string& error,
                                     std::vector<SfxBank::Problem>* problems = nullptr);

// Writes the bank to a new file beside `path` and renames it over `path`; on
// failure `path` is untouched, the temporary file is gone and `error` is the
// system's reason ("Read-only file system").
bool save_sfx_bank(const std::filesystem::path& path, const SfxBank& bank, std::string& error);

}  // namespace zolta::sound
