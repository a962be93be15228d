// The city's code-drawn objects as editable models, and an object pack's models put into
// the extracted World in place of the routines they replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "enhanced/world.h"
#include "game/models/model_data.h"
#include "host/machine.h"

namespace zolta::enhanced {

// One code-drawn object of the city, for the object editor's list.
struct CityObject {
  uint16_t routine = 0;  // its drawing routine, 4009:routine
  int uses = 0;          // how often it stands in the city's cells
  std::string kind;      // "Tall building", "Building" or "Street object"
};

// The routine's drawing as a model, or nothing with one sentence in `error`.
std::optional<game::ModelData> routine_model(const World& world, uint16_t routine, std::string& error);

// The routines standing in the city's cells that make models, most used first.
std::vector<CityObject> city_objects(const World& world);

// Puts the pack's models (routine id, model slot) into `world`, read from the model table
// in the machine's memory: each routine then draws its model in every state. False with
// one sentence in `error` at the first pair that fails; the earlier pairs stay in place.
bool use_object_models(World& world, const host::Machine& machine, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error);
// The same on a bare 1 MiB guest memory image.
bool use_object_models(World& world, const uint8_t* memory, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error);

}  // namespace zolta::enhanced
