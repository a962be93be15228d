// Seeds the save folder's copy of the game's CONFIG.BIN so that the game offers its
// serial cable for the second player, unless the player's own copy is there.
#pragma once

#include <filesystem>
#include <string>

#include "assets/game_dir.h"

namespace zolta {

// Writes the link configuration to the save folder's CONFIG.BIN (the one the emulated DOS
// finds there, whatever the case of its name), all at once, when that file is absent,
// still equal to the game folder's or shorter than it (cut short, so not the player's);
// what the DOS may not write (a link out of the folder, anything but a regular file) is
// left alone. The warning to show
// when the write failed ("Saves: couldn't write <file>: <reason>"; the old file is then
// whole), else empty.
std::string default_link_config(const GameDir& game, const std::filesystem::path& save_folder);

}  // namespace zolta
