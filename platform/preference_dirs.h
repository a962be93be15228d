// The per-user folders of zolta2026, under the platform's preference path of the
// organisation "ZOLTA2026": settings and sound bank, object packs, maps, the game's saves,
// and a folder for the running copies' own sockets.
#pragma once

#include <filesystem>

namespace zolta {

// Each is made by the platform when missing; throws a sentence naming the folder that
// couldn't be made and the system's reason when it can't be.
std::filesystem::path settings_dir();
std::filesystem::path objects_dir();
std::filesystem::path maps_dir();
std::filesystem::path save_dir();
// Where the program keeps what only it and its other copies use while they run (the
// invite channel's socket) when the platform gives no runtime folder.
std::filesystem::path run_dir();

}  // namespace zolta
