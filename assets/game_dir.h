// The found DOS game folder with case-insensitive access to its files, and the search
// for it beside the program, in its parents, in the current folder and in the per-user folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/game_versions.h"

namespace zolta {

// The DOS game came on floppies and runs in 640 KB: none of its files is more than a few
// hundred KB, and one this large is not the game's.
inline constexpr uint64_t kGameFileLimit = 16 << 20;

class GameDir {
 public:
  // Lists the folder's regular files once; never fails on file-system errors.
  explicit GameDir(std::filesystem::path folder);

  // The first listed file whose name equals `name` ignoring A-Z case, joined to the folder.
  std::optional<std::filesystem::path> find(std::string_view name) const;

  // The whole file that find names. Throws std::runtime_error when it is absent, unreadable,
  // no longer a regular file or over kGameFileLimit.
  std::vector<uint8_t> read(std::string_view name) const;

  std::filesystem::path path;        // as given
  std::vector<std::string> files;    // names of the regular files, in listing order
};

struct GameDirSearch {
  std::optional<GameDir> dir;                  // the folder holding every required DOS file
  GameVersions versions;                       // what the chosen candidate holds
  std::vector<std::filesystem::path> searched;  // every candidate, in the order tried
  // Candidates left out: another user's, in a folder every user may write to.
  std::vector<std::filesystem::path> passed_over;
  std::vector<std::string_view> missing;       // what the most complete candidate lacks
  std::string problem;  // what makes a given path no folder at all (empty, absent, a file); else empty
};

// Finds the game folder: `folder` alone when given, else "Game" beside the program
// and in up to four of its parents, then in the current folder, then the per-user
// folder's Game/ (user_game_folder), leaving out a candidate that another user put in
// a folder every user may write to. A given path naming ZOLTA.EXE itself stands for
// the folder that holds it.
GameDirSearch find_game_dir(const std::optional<std::filesystem::path>& folder);

// What makes `folder` no folder at all, for the player: an empty path, a path where
// nothing is, a file; empty when it is a folder.
std::string folder_problem(const std::filesystem::path& folder);

// The candidates when no folder is given, from the program's folder (may be empty
// when unknown), the current folder and the per-user game folder (none when empty):
// absolute, normalised, without repeats.
std::vector<std::filesystem::path> game_dir_candidates(const std::optional<std::filesystem::path>& base,
                                                       const std::filesystem::path& current,
                                                       const std::filesystem::path& user_game = {});

// Scans the candidates in order and chooses among them.
GameDirSearch search_game_dirs(std::vector<std::filesystem::path> candidates);

}  // namespace zolta
