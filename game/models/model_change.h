// What an undo step keeps of a model: the parts in which another version of it differs
// (moved vertices, changed faces, view orders), swapped in and out so one copy serves undo and redo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/models/model_data.h"

namespace zolta::game {

class ModelChange {
 public:
  // The parts of `other` that differ from `model`: swap_with(model) then makes `model`
  // equal to `other`, byte for byte.
  static ModelChange between(const ModelData& model, const ModelData& other);

  // Swaps the parts held with the model's own. On the model it was made against (or
  // last swapped with) the model becomes the other version and the change then holds
  // what the model had, so a second swap goes back.
  void swap_with(ModelData& model);

  bool empty() const;
  // The heap bytes the change holds.
  std::size_t bytes() const;

  // The elements of one sequence (the vertices, the faces or a view order) that differ:
  // places of their own when its length stays, else the run [from, from + length) of the
  // sequence swapped whole for `values`.
  template <typename T>
  struct Patch {
    bool spliced = false;
    uint32_t from = 0;
    uint32_t length = 0;
    std::vector<uint32_t> places;
    std::vector<T> values;
  };

 private:
  struct OrderPatch {
    int octant = 0;
    Patch<uint16_t> patch;
  };

  Patch<ModelData::Vertex> vertices_;
  Patch<ModelData::Face> faces_;
  std::vector<OrderPatch> orders_;  // only the orders that differ
};

}  // namespace zolta::game
