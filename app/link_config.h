// Seeds the save folder's copy of the game's CONFIG.BIN so that the game offers its
// serial cable for the second player, unless the player's own copy is there.
#pragma once

#include <filesystem>

#include "assets/game_dir.h"

namespace zolta {

// Writes the link configuration to save_folder/CONFIG.BIN when that file is absent or
// still equal to the game folder's; every failure is silent.
void default_link_config(const GameDir& game, const std::filesystem::path& save_folder);

}  // namespace zolta
