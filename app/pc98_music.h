// The start-up's PC-98 music: the PC-98 version's own FM driver as the music backend
// on the game's machine, or null with a warning when it can't be had.
#pragma once

#include <memory>

#include "assets/game_versions.h"
#include "sound/sfx_backend.h"

namespace zolta {

namespace host {
class Machine;
}

// Logs "PC-98 music: from <path>" and returns the backend; otherwise warns (audio
// category) "PC-98 music: <reason>" and returns null.
std::unique_ptr<sound::SfxBackend> pc98_music(const GameVersions& versions, host::Machine& machine);

}  // namespace zolta
