// The per-user folders of zolta2026, under the platform's preference path of the
// organisation "ZOLTA2026": settings and sound bank, object packs, maps, the game's saves.
#pragma once

#include <filesystem>

namespace zolta {

// Each is made by the platform when missing; throws naming SDL_GetPrefPath when the
// platform has no such folder.
std::filesystem::path settings_dir();
std::filesystem::path objects_dir();
std::filesystem::path maps_dir();
std::filesystem::path save_dir();

}  // namespace zolta
