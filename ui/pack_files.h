// The user's object packs: one ".zobj" file per name in the objects folder, found by
// name and read into a ModelPack.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/models/model_pack.h"

namespace zolta::ui {

// The names of the folder's .zobj files, sorted; none when it cannot be read.
std::vector<std::string> list_object_packs(const std::filesystem::path& folder);

// folder / (name + ".zobj"), the name taken as UTF-8 text.
std::filesystem::path pack_path(const std::filesystem::path& folder, const std::string& name);

// The parsed pack, or nothing with the reason in error (a missing file, or the parser's
// message with its line number).
std::optional<game::ModelPack> load_object_pack(const std::filesystem::path& folder, const std::string& name,
                                                std::string& error);

}  // namespace zolta::ui
