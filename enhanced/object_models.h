// An object pack's models put into the extracted World in place of the routines they
// replace, so that the Enhanced view draws them as the installed game does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "enhanced/world.h"
#include "host/machine.h"

namespace zolta::enhanced {

// Puts the pack's models (routine id, model slot) into `world`, read from the model table
// in the machine's memory: each routine then draws its model in every state. False with
// one sentence in `error` at the first pair that fails; the earlier pairs stay in place.
bool use_object_models(World& world, const host::Machine& machine, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error);
// The same on a bare 1 MiB guest memory image.
bool use_object_models(World& world, const uint8_t* memory, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error);

}  // namespace zolta::enhanced
