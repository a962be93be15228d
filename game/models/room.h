// What the editing operations that add vertices share: the message when a model has no
// room for them, and a computed coordinate made whole and kept inside the game's range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/models/model_data.h"

namespace zolta::game {

// "no room: that needs N more vertices, and the game takes 124 (this has M)", both counts
// without the reference frame.
std::string no_room(const ModelData& model, std::size_t needed);

// Rounded to the nearest whole number (halves away from zero) and clamped to -32000 to
// 32000; a value that is no number lands at -32000.
int16_t rounded_coordinate(double value);

}  // namespace zolta::game
