/*
 * Places the game's per-type box lists over the city and works out from them where a car can
 * drive. Each cell's type leads to a box list, whose boxes are shifted by the cell's corner. A
 * single point can be tested against the placed boxes, or they can be painted onto a fine grid
 * whose open points are flood-filled into regions and then renumbered by size. Both ways leave out
 * the passable entries.
 */
#include "game/collision.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace zolta::game {
namespace {

// Box entries a car passes through (the nine ramps among them).
constexpr std::array<uint16_t, 21> kPassable = {
    0xC210, 0xC278, 0xC28A, 0xC294, 0xC29C, 0xC2A4, 0xC2AC, 0xC2BE, 0xC358, 0xC3BC, 0xC554,
    0xC5AC, 0xC5B6, 0xC5E2, 0xC5F4, 0xC610, 0xC62C, 0xC63C, 0xC64E, 0xC66A, 0xC67C};

uint16_t data_word(const host::Memory& memory, uint16_t offset) {
  return static_cast<uint16_t>(memory.data[data_linear(offset)] | memory.data[data_linear(offset) + 1] << 8);
}

// A box relative to its cell, with its entry's offset.
struct CellBox {
  uint16_t entry;
  int16_t x0, y0, x1, y1;
};

// The type leads to its record, the record's second byte to a list number, and that to the list's
// offset. Offsets are cut back to 16 bits at each step, so they wrap within the segment.
std::vector<CellBox> boxes_of_type(const host::Memory& memory, uint8_t type) {
  const uint16_t data = data_word(memory, static_cast<uint16_t>(kCellTypeTable + 2 * type));
  const uint8_t list_number = memory.data[data_linear(static_cast<uint16_t>(data + 1))];
  const uint16_t list = data_word(memory, static_cast<uint16_t>(kBoxListTable + 2 * list_number));
  std::vector<CellBox> boxes;
  for (int i = 0; i < kMostBoxes; ++i) {
    const auto entry = static_cast<uint16_t>(list + 8 * i);
    // The end mark is compared with the raw first word, so x0 = -1 can't occur in a list: it reads
    // as the end.
    if (data_word(memory, entry) == 0xFFFF) break;
    boxes.push_back({entry, static_cast<int16_t>(data_word(memory, entry)),
                     static_cast<int16_t>(data_word(memory, static_cast<uint16_t>(entry + 2))),
                     static_cast<int16_t>(data_word(memory, static_cast<uint16_t>(entry + 4))),
                     static_cast<int16_t>(data_word(memory, static_cast<uint16_t>(entry + 6)))});
  }
  return boxes;
}

// Labels the connected open points around start with label, a row's run at a time; the
// stack holds one grid index per run still to visit, so the fill never recurses.
int fill(const std::vector<uint8_t>& blocked, std::vector<int>& region, std::vector<int>& stack, int start,
         int label) {
  constexpr int kW = DrivableMap::kWidth;
  const auto open = [&](int i) { return blocked[i] == 0 && region[i] < 0; };
  int count = 0;
  stack.clear();
  stack.push_back(start);
  while (!stack.empty()) {
    const int seed = stack.back();
    stack.pop_back();
    // Two runs can push points of the same stretch; the later one finds it labelled and is
    // dropped, so no point is counted twice.
    if (!open(seed)) continue;
    // Keeps the widening inside one row: the index after a row's last point already belongs to the
    // next row.
    const int row_start = seed - seed % kW;
    int left = seed;
    while (left > row_start && open(left - 1)) --left;
    int right = seed;
    while (right < row_start + kW - 1 && open(right + 1)) ++right;
    for (int i = left; i <= right; ++i) region[i] = label;
    count += right - left + 1;
    for (int step : {-kW, kW}) {
      if (row_start + step < 0 || row_start + step >= kW * kW) continue;
      bool in_run = false;
      // Looks only straight above and below the run, so regions don't join diagonally. One seed is
      // pushed per open stretch: under a run over columns 10 to 20, open columns 8-12 and 15-20
      // give seeds at 10 and 15, and the first later widens back to 8.
      for (int i = left + step; i <= right + step; ++i) {
        const bool now = open(i);
        if (now && !in_run) stack.push_back(i);
        in_run = now;
      }
    }
  }
  return count;
}

}  // namespace

std::vector<PlacedBox> collision_boxes(host::Memory& memory, const CityMap& map) {
  std::array<std::vector<CellBox>, 256> by_type;
  std::array<bool, 256> known{};
  std::vector<PlacedBox> placed;
  for (int x = 0; x < kCityCells; ++x) {
    for (int y = 0; y < kCityCells; ++y) {
      const uint8_t type = map.cell(x, y).type;
      // A type's list is read once, however many cells use it. The known flag is needed because an
      // empty list is a valid result.
      if (!known[type]) {
        by_type[type] = boxes_of_type(memory, type);
        known[type] = true;
      }
      for (const CellBox& box : by_type[type]) {
        // A box with x0 = 100 in cell x = 3 starts at 6144 + 100 = 6244; a negative value reaches
        // into the neighbouring cell.
        placed.push_back({x, y, box.entry, 2048 * x + box.x0, 2048 * y + box.y0, 2048 * x + box.x1,
                          2048 * y + box.y1});
      }
    }
  }
  return placed;
}

bool collision_box_passable(uint16_t entry) {
  return std::find(kPassable.begin(), kPassable.end(), entry) != kPassable.end();
}

bool point_clear(const std::vector<PlacedBox>& boxes, int x, int y, int margin) {
  for (const PlacedBox& box : boxes) {
    // The comparisons are strict, so a point on the grown edge is clear: with x0 = 1000 and margin
    // 50, x = 950 is outside and 951 inside.
    if (box.x0 - margin < x && x < box.x1 + margin && box.y0 - margin < y && y < box.y1 + margin &&
        !collision_box_passable(box.entry)) {
      return false;
    }
  }
  return true;
}

DrivableMap find_drivable(host::Memory& memory, const CityMap& map, int margin) {
  constexpr int kW = DrivableMap::kWidth;
  constexpr int kStep = DrivableMap::kStep;
  DrivableMap result;
  {
    std::vector<uint8_t> blocked(static_cast<size_t>(kW) * kW, 0);
    for (const PlacedBox& box : collision_boxes(memory, map)) {
      if (collision_box_passable(box.entry)) continue;
      // A grid point stands for the positions that divide down to it, so a partly covered square
      // is blocked as well: grown edges at 100 and 200 block rows 3 to 6. Clamping cuts off what
      // hangs over the city's edge.
      const int row_first = std::max(0, (box.x0 - margin) / kStep);
      const int row_last = std::min(kW - 1, (box.x1 + margin) / kStep);
      const int col_first = std::max(0, (box.y0 - margin) / kStep);
      const int col_last = std::min(kW - 1, (box.y1 + margin) / kStep);
      if (row_first > row_last || col_first > col_last) continue;
      for (int r = row_first; r <= row_last; ++r) {
        std::fill_n(blocked.begin() + static_cast<ptrdiff_t>(r) * kW + col_first, col_last - col_first + 1, 1);
      }
    }
    result.region.assign(static_cast<size_t>(kW) * kW, -1);
    std::vector<int> found_sizes;
    std::vector<int> stack;
    for (int i = 0; i < kW * kW; ++i) {
      if (blocked[i] != 0 || result.region[i] >= 0) continue;
      // Labels follow the scan order, so a label is also the region's index in found_sizes.
      const int label = static_cast<int>(found_sizes.size());
      found_sizes.push_back(fill(blocked, result.region, stack, i, label));
    }
    std::vector<int> order(found_sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return found_sizes[a] > found_sizes[b]; });
    std::vector<int> place(found_sizes.size());
    result.sizes.resize(found_sizes.size());
    for (size_t k = 0; k < order.size(); ++k) {
      // Inverts order into a table from old label to new. Sizes 5, 90, 20 sort as labels 1, 2, 0,
      // so label 1 becomes 0, label 2 becomes 1 and label 0 becomes 2. Blocked points keep -1.
      place[order[k]] = static_cast<int>(k);
      result.sizes[k] = found_sizes[order[k]];
    }
    for (int& r : result.region) {
      if (r >= 0) r = place[r];
    }
  }
  return result;
}

}  // namespace zolta::game
