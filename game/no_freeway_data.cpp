/*
 * Holds the mode's fixed tables and the helpers that put them into the game's memory or a CityMap.
 * The cell types and legs are built once and handed out by reference, while road words are sorted
 * into groups by arithmetic on their offsets. copy_cells works on lists already in memory: it
 * walks the destination and looks each road up in the source, so entries are never added, removed
 * or reordered.
 */
#include "game/no_freeway_data.h"

#include <algorithm>

namespace zolta::game {
namespace {

constexpr int kMostListEntries = 128;  // the longest list the mode builds has 73

// Type 54h is type 50h plus a 7318h piece: kRoads puts it at (38, 2), where the row of 50h cells
// at y 2 crosses the column at x 38.
std::vector<NewType> make_types() {
  return {
      {0x50,
       {{0x276A, 0x0000, 0x0100, 0x0000}, {0x276A, 0x0100, 0x0100, 0x0000}, {0x2655, 0, 0, 0}, {0x7270, 0, 0, 0},
        {0x7238, 0x0700, 0x0000, 0x0000}, {0x7238, 0x0700, 0x0040, 0x0000}}},
      {0x54,
       {{0x276A, 0x0000, 0x0100, 0x0000}, {0x276A, 0x0100, 0x0100, 0x0000}, {0x7318, 0x0000, 0x0100, 0x0000},
        {0x2655, 0, 0, 0}, {0x7270, 0, 0, 0}, {0x7238, 0x0700, 0x0000, 0x0000}, {0x7238, 0x0700, 0x0040, 0x0000}}},
      {0x55,
       {{0x276A, 0x0100, 0x0000, 0x0000}, {0x276A, 0x0100, 0x0100, 0x0000}, {0x7318, 0, 0, 0},
        {0x7238, 0x0000, 0x0700, 0x0000}}},
      {0x56, {{0x2724, 0, 0, 0}, {0x7318, 0, 0, 0}, {0x7238, 0x0000, 0x0700, 0x0000}}},
  };
}

// Points are whole-map positions, 2048 to a cell and 32768 to a big tile: x 77984 is 160 into cell
// 38, which starts at 77824.
std::vector<Leg> make_legs() {
  return {
      {{0xF9E2, 0, 0}, 3, -1, {1, 0},
       {{63488, 4224}, {71680, 4224}, {77824, 4224}, {86016, 4224}, {94720, 4224}}, 30},
      {{0xF9A2, 0, 0}, 0, 3, {3, 0},
       {{86016, 4224}, {77984, 4224}, {77984, 12288}, {77984, 20480}, {77984, 24700}, {82944, 24700},
        {85792, 24700}, {85792, 26624}},
       0},
      {{0xF852, 0xF8A4, 0xF8EE}, 1, -1, {1, 2},
       {{53120, 85936}, {45056, 85936}, {38784, 85936}, {38784, 94208}, {38784, 100352}, {38784, 104448}}, 0},
      {{0xF94E, 0, 0}, 2, -1, {1, 3},
       {{38784, 90112}, {38784, 77824}, {38784, 69632}, {38784, 61440}, {38784, 53248}, {38784, 45056},
        {38784, 36864}, {38784, 28672}, {38784, 20480}, {38784, 12200}, {30720, 12200}, {20480, 12200},
        {12288, 12200}, {4000, 12200}, {4000, 12288}},
       0},
  };
}

// One of the nine 46-byte records from first on: (road - first) mod 10000h is at most
// 413 and a multiple of 46.
bool in_group(uint16_t road, uint16_t first) {
  // The 16-bit subtraction wraps for a road below first, so the one upper bound rejects both
  // sides.
  const auto from_first = static_cast<uint16_t>(road - first);
  return from_first <= 413 && from_first % 46 == 0;
}

void write_word(host::Memory& memory, uint16_t offset, uint16_t value) {
  memory.write8(data_linear(offset), static_cast<uint8_t>(value));
  memory.write8(data_linear(offset) + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t read_word(const host::Memory& memory, uint32_t offset) {
  return static_cast<uint16_t>(memory.data[kDataLinear + offset] | memory.data[kDataLinear + offset + 1] << 8);
}

// The data-segment offset of entry i of the list at list, or -1 past the segment's end.
long list_entry(uint16_t list, int i) {
  // Computed in long so that a list near the segment's end can't wrap to offset 0: for a list at
  // FFF8h, entries 0 and 1 fit and entry 2 gives -1.
  const long at = static_cast<long>(list) + 4L * i;
  return at + 4 <= 0x10000 ? at : -1;
}

}  // namespace

const std::vector<NewType>& new_types() {
  static const std::vector<NewType> kTypes = make_types();
  return kTypes;
}

const std::vector<Leg>& legs() {
  static const std::vector<Leg> kLegs = make_legs();
  return kLegs;
}

// EB28h lies 46 below the first record, which in_group sees as 65490, so it needs its own test.
bool golden_gate(uint16_t road) { return road == 0xEB28 || in_group(road, 0xEB56); }

bool bay_car(uint16_t road) { return in_group(road, 0xED68); }

int freeway_ramp_route(uint16_t road) {
  for (const Ramp& ramp : kRamps) {
    if (ramp.road == road) return ramp.route;
  }
  return -1;
}

// The types are packed one after another, each taking 6 bytes plus 8 per piece: 50h has six pieces
// and fills 54 bytes, so 54h starts at 79A6h.
void add_no_freeway_cell_types(host::Memory& memory) {
  uint16_t w = kNewTypesStart;
  for (const NewType& type : new_types()) {
    // Must come before the first put, while w is still the type's start.
    write_word(memory, static_cast<uint16_t>(kCellTypeTable + 2 * type.type), w);
    const auto put = [&](uint16_t value) {
      write_word(memory, w, value);
      w = static_cast<uint16_t>(w + 2);
    };
    put(static_cast<uint16_t>(kNewTypeBoxList << 8));
    for (const Piece& piece : type.pieces) {
      for (uint16_t word : piece) put(word);
    }
    put(0xFFFF);
    put(0xFFFF);
  }
}

void add_no_freeway_roads(CityMap& map) {
  for (const CellEdit& edit : kRoads) map.cell(edit.x, edit.y).type = edit.value;
}

std::vector<std::vector<std::pair<int, int>>> no_freeway_opponent_roads() {
  std::vector<std::vector<std::pair<int, int>>> roads;
  for (const Leg& leg : legs()) {
    std::vector<std::pair<int, int>>& points = roads.emplace_back();
    for (const Point& p : leg.points) points.emplace_back(p.x, p.y + leg.offset);
  }
  return roads;
}

void copy_cells(host::Memory& memory, uint16_t from, uint16_t to, bool (*wanted)(uint16_t road)) {
  if (from == to || to == 0) return;
  for (int i = 0; i < kMostListEntries; ++i) {
    const long entry = list_entry(to, i);
    if (entry < 0) return;
    const uint16_t road = read_word(memory, static_cast<uint32_t>(entry));
    if (road == 0xFFFF) return;
    if (wanted != nullptr && !wanted(road)) continue;
    // Searched from the start for each road, as the lists may differ in order. The first match
    // wins, and a road without one keeps its second word.
    for (int j = 0; j < kMostListEntries; ++j) {
      const long source = list_entry(from, j);
      if (source < 0) break;
      const uint16_t source_road = read_word(memory, static_cast<uint32_t>(source));
      if (source_road == 0xFFFF) break;
      if (source_road == road) {
        write_word(memory, static_cast<uint16_t>(entry + 2), read_word(memory, static_cast<uint32_t>(source + 2)));
        break;
      }
    }
  }
}

}  // namespace zolta::game
