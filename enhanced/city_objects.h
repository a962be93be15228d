// The city's code-drawn objects as editable models: a traced drawing routine turned
// into a ModelData, and the list of routines the city's cells stand on, most used first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enhanced/world.h"
#include "game/models/model_data.h"

namespace zolta::enhanced {

struct CityObject {
  uint16_t routine = 0;  // offset of the drawing routine in the code segment 4009h
  int uses = 0;          // how often the routine stands in the city's cells
  std::string kind;      // "Tall building", "Building" or "Street object"
};

// The routine's model as the game draws it, or nothing with one sentence in error.
std::optional<game::ModelData> routine_model(const World& world, uint16_t routine, std::string& error);

// The routines of the cells' second entry lists that give a model, most used first.
std::vector<CityObject> city_objects(const World& world);

}  // namespace zolta::enhanced
