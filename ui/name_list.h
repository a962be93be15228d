// The names of a folder's files of one extension: the common listing of the maps
// folder and the objects folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::ui {

// The stems (UTF-8) of the regular files, links to them included, whose extension is
// exactly `extension`, in ascending byte order; an unreadable folder gives none.
std::vector<std::string> list_names(const std::filesystem::path& folder, std::string_view extension);

}  // namespace zolta::ui
