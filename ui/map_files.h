// The user's city maps as files: one ".zmap" text per map name in the maps folder,
// turned into a path and loaded into a game::CityMap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/city_map.h"

namespace zolta::ui {

// A map with every cell of every design written out is about 17 KB; a file this large
// is not a map.
inline constexpr uint64_t kMapFileLimit = 1 << 20;

// The names of the folder's .zmap files, sorted; none when it cannot be read. Names that
// settings.ini can't keep go to `left_out` instead (see list_names).
std::vector<std::string> list_maps(const std::filesystem::path& folder, std::vector<std::string>* left_out = nullptr);

// The folder joined with the UTF-8 name + ".zmap".
std::filesystem::path map_path(const std::filesystem::path& folder, const std::string& name);

// The parsed map (taking the asked name when its own is empty), or nothing with a
// message in error: "there's no map called "NAME"", "couldn't read <file> (<why>)" (a
// FIFO, a device or a file over kMapFileLimit, say) or the parser's line-numbered reason.
std::optional<game::CityMap> load_map(const std::filesystem::path& folder, const std::string& name,
                                      std::string& error);

}  // namespace zolta::ui
