// Extrusion for the object editor: picked filled faces pulled out along the way their
// fronts look, with side faces joining the old outline to the moved one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/models/model_data.h"

namespace zolta::game {

// Moves the picked filled faces (line faces, repeats and indices that are no faces left
// out) by the distance along their front and returns them. Faces sharing edges move as
// one piece; a nearly closed piece moves face by face. Returns an empty list with the
// reason in error, the model unchanged, when nothing is picked, the new vertices would
// pass 128 or the new faces 257.
std::vector<uint16_t> extrude(ModelData& model, const std::vector<uint16_t>& faces, double distance,
                              std::string& error);

}  // namespace zolta::game
