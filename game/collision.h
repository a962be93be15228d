// The boxes that a car cannot drive through, placed over the whole city, and the city cut
// into connected drivable regions on a fine grid: analysis tools that only read memory.
//
// Guest memory (offsets in the game's data segment, words little-endian):
//   9D73h  256 words: each cell type's data offset; the data's second byte is its box-list number
//   C0A6h  words: box-list number b -> offset of box list b
//   a box list: entries of four signed words x0, y0, x1, y1 (position units from the cell's
//   south-west corner, 2048 a cell, x north, y east), ended by an entry whose first word is
//   FFFFh; at most 64 entries are read.
#pragma once

#include <cstdint>
#include <vector>

#include "game/city_map.h"
#include "host/memory.h"

namespace zolta::game {

inline constexpr uint16_t kBoxListTable = 0xC0A6;
inline constexpr int kMostBoxes = 64;

// One box in the city, in position units of the whole city (2048 x cell + the list's value).
struct PlacedBox {
  int x = 0;           // map cell coordinates (0-79) of the cell it belongs to
  int y = 0;
  uint16_t entry = 0;  // the data-segment offset of its entry in the box list
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

// The city divided into drivable regions: grid point (x / 32, y / 32), 64 a cell.
struct DrivableMap {
  static constexpr int kWidth = 5120;
  static constexpr int kStep = 32;  // position units between two grid points
  int width = kWidth;
  std::vector<int> region;  // width x width, row (x / 32) major; -1 blocked, else the region
  std::vector<int> sizes;   // points of each region, the largest (0) first
};

// Every box of every map cell: x from 0 to 79, within it y from 0 to 79, list order.
std::vector<PlacedBox> collision_boxes(host::Memory& memory, const CityMap& map);
// True for the 21 box entries that a car may pass all the same (ramps and the like).
bool collision_box_passable(uint16_t entry);
// True when (x, y) lies strictly inside no box that is not passable, each box grown by margin.
bool point_clear(const std::vector<PlacedBox>& boxes, int x, int y, int margin);
// The connected regions of grid points outside every box that is not passable, grown by
// margin; regions of equal size keep the order in which the scan met them.
DrivableMap find_drivable(host::Memory& memory, const CityMap& map, int margin);

}  // namespace zolta::game
