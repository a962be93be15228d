// The game's own city for the map editor: ZOLTA.EXE booted on a fast emulated PC of its
// own until its map is in memory, read, and the Enhanced view's world extracted from it.
#pragma once

#include <filesystem>
#include <string>

#include "enhanced/world.h"
#include "game/city_map.h"

namespace zolta::ui {

// False with the failing step's reason. The game's writes go to a private folder under
// the system's temporary folder, removed afterwards.
bool read_city(const std::filesystem::path& game_folder, game::CityMap& map, enhanced::World& world,
               std::string& error);

}  // namespace zolta::ui
