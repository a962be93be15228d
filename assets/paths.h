// Path and file-name helpers shared by the game-folder search and the readers:
// UTF-8 conversions, the case-folding name rule and the required DOS files.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolta {

// The 25 files that a folder of the DOS game must hold, in the order reports list them.
inline constexpr std::array<std::string_view, 25> kRequiredGameFiles = {
    "ZOLTA.EXE",    "BIGZOL.BIN",   "CONFIG.BIN",   "CRASH0.BIN",   "CRASH1.BIN",
    "EGAPIC.BIN",   "EGASKILL.BIN", "GARAGE.BIN",   "HIGHSC.BIN",   "HORIZON0.BIN",
    "HORIZON1.BIN", "HORIZON2.BIN", "LOSER0.BIN",   "LOSER1.BIN",   "LOSER2.BIN",
    "LOSER3.BIN",   "MAPPIC.BIN",   "PENALTY.BIN",  "REDZOLTA.BIN", "SCORE.BIN",
    "ORRINSW.BIN",  "TICKET.BIN",   "TITLE.BIN",    "ZX.BIN",       "WINNER.BIN",
};

// The bytes of `text` as a path, unchanged.
std::filesystem::path path_from_utf8(std::string_view text);

// The path's native text as UTF-8, unchanged.
std::string path_to_utf8(const std::filesystem::path& p);

// True when the two names have the same length and agree after folding A-Z to a-z
// (no other byte is folded).
bool same_file_name(std::string_view a, std::string_view b);

// The first entry of `parent`, in listing order, that is a folder (links followed)
// and whose name equals `name` under the name rule.
std::optional<std::filesystem::path> find_subfolder(const std::filesystem::path& parent,
                                                    std::string_view name);

}  // namespace zolta
