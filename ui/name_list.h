// The names of a folder's files of one extension, and the reading of one of them: what
// the maps folder and the objects folder have in common.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::ui {

// The stems (UTF-8) of the regular files, links to them included, whose extension is
// exactly `extension`, in ascending byte order; an unreadable folder gives none. A stem
// that settings.ini can't keep as it is (setting_keeps_name) is not listed but goes to
// `left_out` when given: chosen, it would be another name at the next start.
std::vector<std::string> list_names(const std::filesystem::path& folder, std::string_view extension,
                                    std::vector<std::string>* left_out = nullptr);

// The launch menu's word on files left out of its list: empty when none is, else a
// sentence naming the first (printable, cut short) and how many more.
std::string left_out_notice(const std::vector<std::string>& left_out, std::string_view extension);

// The text of folder / (name + extension), at most `limit` bytes; nothing with the reason
// in error: `missing` when the name can't name a file or there is none, otherwise
// "couldn't read <file> (<why>)".
std::optional<std::string> read_named(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view extension, uint64_t limit, const std::string& missing,
                                      std::string& error);

}  // namespace zolta::ui
