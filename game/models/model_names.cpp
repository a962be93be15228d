/*
 * Turns a slot number into display text, with a numbered label for slots that have none.
 */
#include "game/models/model_names.h"

namespace zolta::game {

std::string model_name(int slot) {
  if (slot >= 0 && slot < kModelSlots && !kNames[static_cast<size_t>(slot)].empty()) {
    return std::string(kNames[static_cast<size_t>(slot)]);
  }
  return "Object " + std::to_string(slot);
}

}  // namespace zolta::game
