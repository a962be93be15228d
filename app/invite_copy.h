// The command line of the copy that a race starts to join a friend's invite: the game
// folder in use and what this run's own command line carried (server, one-run settings).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"

namespace zolta {

// The arguments after the link: "--game" with `game_folder` made absolute (none when it
// is empty), then the options' carried ones as given.
std::vector<std::string> invite_copy_args(const Options& options, const std::filesystem::path& game_folder);

}  // namespace zolta
