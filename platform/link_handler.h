// Whether the desktop opens links of a URL scheme (zolta2026://) with a program: the
// application entries of this user's and the system's data folders, read as the desktop reads them.
#pragma once

#include <filesystem>
#include <string_view>

namespace zolta {

// The desktop entry that opens links of `scheme` for this user: the first, in the order of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, whose MimeType lists x-scheme-handler/<scheme>, that no
// entry of the same name before it hides, and whose program is there to run. Empty when
// none is.
std::filesystem::path link_handler(std::string_view scheme);

}  // namespace zolta
