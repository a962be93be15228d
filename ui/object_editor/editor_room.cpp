// The game's limits as the object editor keeps them on every edit that adds: the faces
// of one model, and the 64 KB model area that all the pack's models share.
#include "ui/object_editor/editor.h"

namespace zolta::ui {

std::size_t Editor::pack_area_bytes(const game::ModelData* model) const {
  std::size_t bytes = 0;
  bool current_counted = false;
  auto add = [&](int id, const game::ModelData& entry) {
    if (id == current && model != nullptr) {
      bytes += game::area_bytes(*model);
      current_counted = true;
    } else {
      bytes += game::area_bytes(entry);
    }
  };
  for (const auto& [slot, entry] : pack.models) add(slot, entry);
  for (const auto& [routine, entry] : pack.objects) add(kCityItem + routine, entry);
  if (model != nullptr && !current_counted) bytes += game::area_bytes(*model);

  // With city objects in the pack, the model whose data follows the game's table moves
  // into the area too, unless the pack holds its own version.
  const bool objects = !pack.objects.empty() || (model != nullptr && current >= kCityItem);
  const bool own_version = pack.models.count(moved_slot) != 0 || (model != nullptr && current == moved_slot);
  if (objects && moved_slot >= 0 && moved_slot < game::kModelSlots && !own_version && originals[moved_slot]) {
    bytes += game::area_bytes(*originals[moved_slot]);
  }
  return bytes;
}

std::string Editor::room_fault(const game::ModelData& trial) const {
  const game::ModelData& now = shown();
  if (trial.faces.size() > static_cast<std::size_t>(game::kMaxOrderFaces) && trial.faces.size() > now.faces.size()) {
    return game::too_many_faces();
  }
  const std::size_t bytes = pack_area_bytes(&trial);
  if (bytes > game::kModelAreaBytes && bytes > pack_area_bytes(&now)) return game::kAreaFull;
  return {};
}

}  // namespace zolta::ui
