// A pack's models decoded from the game's model table into the World's slots, and the
// routines they replace made to draw them in every state.
#include "enhanced/object_models.h"

#include <algorithm>

#include "enhanced/game_addresses.h"
#include "enhanced/image_view.h"

namespace zolta::enhanced {

// Replaces the drawing of chosen routines with models decoded from the guest's model table. For
// each pair of routine id and slot, the slot's header is looked up, its mesh is decoded into the
// World's model of that number, and the routine is rewritten to a single variant that draws it.
// This overload only hands the machine's memory to the one that does the work.
bool use_object_models(World& world, const host::Machine& machine, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error) {
  return use_object_models(world, machine.memory.data.data(), pairs, error);
}

bool use_object_models(World& world, const uint8_t* memory, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error) {
  const ImageView view{memory};
  for (const auto& [id, slot] : pairs) {
    if (slot < 0 || slot > 99) {
      error = "model " + std::to_string(slot) + " is past the slots";
      return false;
    }
    // Table entries are eight bytes apart and begin with the header offset, so slot 5 is read 40
    // bytes in.
    const uint32_t entry = kModelTable + 8u * static_cast<uint32_t>(slot & 0x1FFF);
    const uint16_t header = static_cast<uint16_t>(view.at(entry) | view.at(entry + 1) << 8);
    ModelMesh mesh;
    std::string reason;
    if (header == 0 || !decode_model_mesh(view, kModelSegment, header, mesh, reason)) {
      error = "model " + std::to_string(slot) + ": " + (reason.empty() ? "not in the table" : reason);
      return false;
    }
    Model& model = world.models[static_cast<size_t>(slot)];
    model.present = true;
    // Near and far share one mesh; the copy must come before the move.
    model.near = mesh;
    model.far = std::move(mesh);
    model.far_colour = 7;
    const uint16_t routine_id = id;  // clang 14 cannot capture a structured binding
    auto routine = std::find_if(world.routines.begin(), world.routines.end(),
                                [routine_id](const Routine& r) { return r.id == routine_id; });
    if (routine == world.routines.end()) {
      error = "no routine " + std::to_string(id);
      return false;
    }
    Variant variant;
    // A mask has one bit per value, so 3 admits both 0 and 1.
    variant.masks[kMaskToggle35c3] = 3;
    variant.masks[kMaskToggle259e] = 3;
    variant.masks[kMaskFlagA] = 3;
    variant.masks[kMaskDetail] = 0x1E;  // courses 1 to 4
    variant.masks[kMaskFlagB] = 3;
    variant.drawn = 1;
    variant.probes = 1;
    variant.sets_flag_b = -1;
    Part part;
    part.kind = 2;
    part.model = static_cast<uint8_t>(slot);
    variant.parts = {part};
    // Assigning the list discards the routine's former variants.
    routine->variants = {variant};
    routine->positional = false;
  }
  return true;
}

}  // namespace zolta::enhanced
