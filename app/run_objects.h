// The start-up's object pack step: the pack named by the "objects" setting loaded from
// the objects folder and installed in the booted game.
#pragma once

#include <optional>

#include "app/options.h"
#include "platform/settings.h"
#include "game/models/model_pack.h"
#include "host/machine.h"

namespace zolta {

// Logs what it did; a missing or broken pack only warns and leaves the game's own
// objects; two-player races (online or a development link) keep the original's. Returns
// the installed pack, if any.
std::optional<game::ModelPack> install_object_pack(const Options& options, const Settings& settings,
                                                   host::Machine& machine, bool online);

}  // namespace zolta
