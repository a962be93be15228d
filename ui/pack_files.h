// The user's object packs: one ".zobj" file per name in the objects folder, found by
// name and read into a ModelPack.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/models/model_pack.h"

namespace zolta::ui {

// The game keeps all its models in 64 KB, which a pack's text describes in a few hundred
// KB at most; a file this large is not an object pack.
inline constexpr uint64_t kObjectPackFileLimit = 4 << 20;

// The names of the folder's .zobj files, sorted; none when it cannot be read. Names that
// settings.ini can't keep go to `left_out` instead (see list_names).
std::vector<std::string> list_object_packs(const std::filesystem::path& folder,
                                           std::vector<std::string>* left_out = nullptr);

// folder / (name + ".zobj"), the name taken as UTF-8 text.
std::filesystem::path pack_path(const std::filesystem::path& folder, const std::string& name);

// The parsed pack, or nothing with the reason in error (a missing file, "couldn't read
// <file> (<why>)" for one that isn't a regular file or is over kObjectPackFileLimit, or
// the parser's message with its line number).
std::optional<game::ModelPack> load_object_pack(const std::filesystem::path& folder, const std::string& name,
                                                std::string& error);

}  // namespace zolta::ui
