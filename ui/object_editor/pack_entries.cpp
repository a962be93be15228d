/*
 * Looks up, adds and removes the edited models in a pack, and turns computed positions into
 * storable coordinates. City objects and model slots live in separate maps, chosen by the id.
 * edit_slot() creates a missing entry, which edited() then finds, so merely looking should go
 * through edited().
 */
#include <cmath>

#include "ui/object_editor/editor.h"

namespace zolta::ui {

const game::ModelData* edited(const game::ModelPack& pack, int id) {
  if (id >= kCityItem) {
    auto it = pack.objects.find(static_cast<uint16_t>(id & 0xFFFF));
    return it == pack.objects.end() ? nullptr : &it->second;
  }
  auto it = pack.models.find(id);
  return it == pack.models.end() ? nullptr : &it->second;
}

game::ModelData& edit_slot(game::ModelPack& pack, int id) {
  if (id >= kCityItem) return pack.objects[static_cast<uint16_t>(id & 0xFFFF)];
  return pack.models[id];
}

void unedit(game::ModelPack& pack, int id) {
  if (id >= kCityItem) {
    pack.objects.erase(static_cast<uint16_t>(id & 0xFFFF));
  } else {
    pack.models.erase(id);
  }
}

int16_t model_coordinate(double value) {
  // Only NaN differs from itself; it would pass both limits below and reach an undefined cast.
  if (!(value == value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded > 32000) return 32000;
  if (rounded < -32000) return -32000;
  return static_cast<int16_t>(rounded);
}

}  // namespace zolta::ui
