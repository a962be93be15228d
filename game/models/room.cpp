/*
 * Words the message for a model without room for more vertices, and brings a computed coordinate
 * to a whole number in range.
 */
#include <cmath>

#include "game/models/room.h"

namespace zolta::game {
namespace {

constexpr double kFarthest = 32000;

}  // namespace

std::string no_room(const ModelData& model, std::size_t needed) {
  const long present = static_cast<long>(model.vertices.size()) - static_cast<long>(kReference.size());
  return "no room: that needs " + std::to_string(needed) + " more vertices, and the game takes " +
         std::to_string(kMaxVertices - static_cast<int>(kReference.size())) + " (this has " +
         std::to_string(present) + ")";
}

int16_t rounded_coordinate(double value) {
  const double whole = std::round(value);
  // NaN fails every ordering comparison, so the negated test catches it here; it must not reach
  // the cast below, which is undefined for NaN.
  if (!(whole > -kFarthest)) return static_cast<int16_t>(-kFarthest);
  if (whole > kFarthest) return static_cast<int16_t>(kFarthest);
  return static_cast<int16_t>(whole);
}

}  // namespace zolta::game
