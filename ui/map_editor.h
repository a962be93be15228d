// The map editor: reads the city from the game in an emulated PC of its own, lets the
// player repaint it, and saves it as a named map for the launch menu's Map row.
#pragma once

#include <filesystem>
#include <string>

#include "assets/game_dir.h"

namespace zolta {
class Gamepad;
class Presenter;
}  // namespace zolta

namespace zolta::ui {

// Runs until the player leaves; returns the name of the map to select: the name last
// opened or saved, else `name` (also when the city couldn't be read).
std::string run_map_editor(Presenter& presenter, Gamepad& gamepad, const GameDir& game,
                           const std::filesystem::path& maps_folder, const std::string& name);

}  // namespace zolta::ui
