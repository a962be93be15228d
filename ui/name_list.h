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
// exactly `extension`, in ascending byte order; an unreadable folder gives none.
std::vector<std::string> list_names(const std::filesystem::path& folder, std::string_view extension);

// The text of folder / (name + extension), at most `limit` bytes; nothing with the reason
// in error: `missing` when the name can't name a file or there is none, otherwise
// "couldn't read <file> (<why>)".
std::optional<std::string> read_named(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view extension, uint64_t limit, const std::string& missing,
                                      std::string& error);

}  // namespace zolta::ui
