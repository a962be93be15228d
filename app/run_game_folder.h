// The start-up's dealings with the game folder: choosing where to search, saying what
// is missing and where the files go, and logging the folder and ZOLTA.EXE's identity.
#pragma once

#include <string>

#include "app/options.h"
#include "platform/settings.h"
#include "assets/game_dir.h"
#include "assets/game_versions.h"

namespace zolta {

// --game alone when given; else the game_folder setting, and the default places when
// that holds no game; else the default places.
GameDirSearch search_game_folder(const Options& options, const Settings& settings);

// The missing files, the folders searched and where the files go, for the user.
std::string missing_game_files_text(const GameDirSearch& search);

// "Game folder: ...", "  DOS: ..." and the PC-98 and Macintosh versions found.
void log_game_folder(const GameDirSearch& search, const GameDir& game);

// Reads ZOLTA.EXE, logs its size, CRC-32 and version; throws when it is no DOS executable.
void check_zolta_exe(const GameDir& game);

}  // namespace zolta
