// Ground heights, routine look-up and variant choice of the extracted city.
#include "enhanced/world.h"

#include <algorithm>

namespace zolta::enhanced {

int World::ground_z(int x, int y) const {
  if (cells.empty() || width <= 0 || height <= 0) return 0;
  const int rows = 16 * height;
  // Positions off the map use the nearest edge cell.
  const int cx = x < -2047 ? 0 : std::min(x / kCellUnits, 16 * width - 1);
  const int cy = y < -2047 ? 0 : std::min(y / kCellUnits, rows - 1);
  // The mask also wraps negatives, so -1 becomes 2047. The limits leave a flat strip of 256 units
  // at one side of each axis.
  const int u = std::min(x & 2047, 1792);
  const int v = std::max(y & 2047, 256);
  const Cell& cell = cells[static_cast<size_t>(cx) * rows + cy];
  int ramp = 0;
  switch (types[cell.type].slope) {
    // Corner slopes take the lower of two ramps: u = 1000 and v = 656 give min(1000, 400) = 400,
    // which adds 50 to the height.
    case 1: ramp = std::min(u, v - 256); break;
    case 2: ramp = u; break;
    case 3: ramp = std::min(u, 2048 - v); break;
    case 4: ramp = v - 256; break;
    case 6: ramp = 2048 - v; break;
    case 7: ramp = std::min(1792 - u, v - 256); break;
    case 8: ramp = 1792 - u; break;
    case 9: ramp = std::min(1792 - u, 2048 - v); break;
    default: ramp = 0; break;
  }
  return cell.height * kLevelUnits + ramp / 8;
}

const Routine* World::routine(uint16_t id) const {
  // Relies on routines being sorted by ascending id.
  auto it = std::lower_bound(routines.begin(), routines.end(), id,
                             [](const Routine& r, uint16_t value) { return r.id < value; });
  if (it == routines.end() || it->id != id) return nullptr;
  return &*it;
}

const Variant* Routine::select(const DrawState& state) const {
  // Out-of-range detail uses the nearest level, so 0 tests bit 1 and 9 tests bit 4.
  const int d = std::clamp(state.detail, 1, 4);
  const uint8_t detail_bit = static_cast<uint8_t>(1u << d);
  // The state holds this flag inverted: clear means value 0, hence bit 0.
  const uint8_t flag_a_bit = state.flag_a_clear ? 1 : 2;
  const uint8_t flag_b_bit = state.flag_b ? 2 : 1;
  // The first match wins, so the order of variants matters; the two toggle masks are not
  // consulted.
  for (const Variant& v : variants) {
    if ((v.masks[kMaskDetail] & detail_bit) && (v.masks[kMaskFlagA] & flag_a_bit) && (v.masks[kMaskFlagB] & flag_b_bit))
      return &v;
  }
  return nullptr;
}

}  // namespace zolta::enhanced
