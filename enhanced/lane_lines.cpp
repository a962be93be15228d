// Collecting the lane markings from the probed road routines.
#include "enhanced/lane_lines.h"

#include <cstdlib>

namespace zolta::enhanced {

// Walks the city grid column by column and turns painted road lines into flat segments in world
// units. Each cell type's first list names routines; a routine without sub-calls contributes the
// variant picked by one fixed draw state, and the line primitives in that variant's kind-0 parts
// are shifted by the cell and entry offsets. Broken references are skipped, not reported, so the
// result may be empty. lane_map wraps the list in a shared map.
std::vector<game::LaneLine> lane_lines(const World& world) {
  std::vector<game::LaneLine> lines;
  const int columns = 16 * world.width;
  const int rows = 16 * world.height;
  const DrawState state{};  // course 1, first flag set, second flag clear
  for (int x = 0; x < columns; ++x) {
    for (int y = 0; y < rows; ++y) {
      // Cells are stored column after column: with 16 rows per block and height 2, x = 3, y = 5
      // gives 3 * 32 + 5 = 101.
      const size_t at = static_cast<size_t>(x) * static_cast<size_t>(rows) + static_cast<size_t>(y);
      if (at >= world.cells.size()) continue;
      const CellType& type = world.types[world.cells[at].type];
      for (const ListEntry& entry : type.lists[0]) {
        const Routine* routine = world.routine(entry.routine);
        if (routine == nullptr || routine->has_sub_calls) continue;
        const Variant* variant = routine->select(state);
        if (variant == nullptr || variant->parts.empty()) continue;
        const int cx = World::kCellUnits * x + entry.dx;
        const int cy = World::kCellUnits * y + entry.dy;
        for (const Part& part : variant->parts) {
          if (part.kind != 0) continue;
          for (const Prim& prim : part.prims) {
            // Masking bit 0 accepts both 0x0E and 0x0F. Only the first two indices are used, so a
            // longer primitive gives one segment.
            if (prim.kind != 2 || prim.count < 2 || (prim.colour & 0xFE) != 0x0E) continue;
            if (static_cast<size_t>(prim.first) + 1 >= part.indices.size()) continue;
            const size_t a = part.indices[prim.first];
            const size_t b = part.indices[prim.first + 1];
            if (a >= part.vertices.size() || b >= part.vertices.size()) continue;
            const auto& p = part.vertices[a];
            const auto& q = part.vertices[b];
            const int64_t rise = std::llabs(static_cast<int64_t>(q[2]) - p[2]);
            const int64_t run = std::llabs(static_cast<int64_t>(q[0]) - p[0]) + std::llabs(static_cast<int64_t>(q[1]) - p[1]);
            // A slope above one in four is dropped: run 100 keeps rise 25 and rejects 26.
            if (4 * rise > run) continue;
            lines.push_back({p[0] + cx, p[1] + cy, q[0] + cx, q[1] + cy});
          }
        }
      }
    }
  }
  return lines;
}

std::shared_ptr<game::LaneMap> lane_map(const World& world) { return std::make_shared<game::LaneMap>(lane_lines(world)); }

}  // namespace zolta::enhanced
