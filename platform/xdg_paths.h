// The XDG base-folder variables as their rules read them: a folder in one of them must
// be a whole path, and a relative one is ignored rather than taken from the current folder.
#pragma once

#include <string>
#include <vector>

namespace zolta {

// Takes every relative folder out of the environment: a relative XDG_DATA_HOME,
// XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME or XDG_RUNTIME_DIR is unset, and the
// relative entries of XDG_DATA_DIRS and XDG_CONFIG_DIRS are taken out of their lists,
// so that this program and the libraries it loads (the preference folder, the GL
// driver's cache, the folder dialog) fall back on the defaults. One sentence per
// variable changed, for the log. Call it first, before any other thread runs.
std::vector<std::string> drop_relative_xdg_paths();

// The same, with each sentence logged as a warning.
void use_whole_xdg_paths();

}  // namespace zolta
