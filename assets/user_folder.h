// ZOLTA! 2026's per-user folder, where the platform keeps the preference folders and an
// installed copy's player puts the game: $XDG_DATA_HOME/ZOLTA2026, else ~/.local/share/ZOLTA2026.
#pragma once

#include <filesystem>
#include <string>

namespace zolta {

// The per-user folder's name, the organisation under which the platform keeps the
// preference folders.
inline constexpr const char* kUserFolderName = "ZOLTA2026";

// The user's data folder: $XDG_DATA_HOME when it is a whole path, else ~/.local/share;
// empty when the environment names no home at all.
std::filesystem::path user_data_home();

// The per-user folder, in the user's data folder; empty when that is.
std::filesystem::path user_folder();

// The per-user folder's Game/, where the game-folder search looks after the places near
// the program; empty when there is no per-user folder.
std::filesystem::path user_game_folder();

// `folder` as the player reads it: the home folder's part as "~" ("~/.local/share/..."),
// any other path whole.
std::string shown_from_home(const std::filesystem::path& folder);

}  // namespace zolta
