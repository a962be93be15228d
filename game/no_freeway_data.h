// The fixed data of the city without freeways: four new cell types, the road cells that
// join the city, edits of the per-cell rule bytes, the new stretches of the opponent's
// routes and the groups of the game's road records that the mode's watches recognise.
//
// Road words are offsets of the game's road records in its data segment:
//   Golden Gate roads  EB28h and the nine 46-byte records EB56h + 46k (k 0-8)
//   bay roads          the nine 46-byte records ED68h + 46k (k 0-8)
//   ramp roads         the nine entries of kRamps, each with its route number
// The new cell types are written from data offset 7970h on, their table entries at
// 9D73h + 2 x type; each is 2C00h (box list 2Ch), its pieces, then two FFFFh list ends.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/city_map.h"
#include "host/memory.h"

namespace zolta::game {

// One entry of a cell type's entry list: four words, written in this order.
using Piece = std::array<uint16_t, 4>;

struct NewType {
  uint8_t type = 0;
  std::vector<Piece> pieces;
};

// A value for the cell at map coordinates (x, y): a cell type or a rule byte.
struct CellEdit {
  int x = 0;
  int y = 0;
  uint8_t value = 0;
};

struct Ramp {
  uint16_t road = 0;
  int route = 0;
};

struct Point {
  int x = 0;
  int y = 0;
};

// One new stretch of the opponent's routes.
struct Leg {
  std::array<uint16_t, 3> roads{};  // road words of route records; 0 for none
  int key = 0;                      // only its low 16 bits are compared
  int keep = 0;                     // a record's own points that stay; negative for all
  std::array<int, 2> tile{};        // big tile (x, y) the first added point is measured from
  std::vector<Point> points;        // positions
  int offset = 0;                   // added to y by no_freeway_opponent_roads
};

inline constexpr uint16_t kNewTypesStart = 0x7970;
inline constexpr uint8_t kNewTypeBoxList = 0x2C;

// The road cells that join the city, as cell types.
inline constexpr std::array<CellEdit, 39> kRoads = {{
    {27, 2, 0x50}, {28, 2, 0x50}, {29, 2, 0x50}, {30, 2, 0x50}, {31, 2, 0x50}, {32, 2, 0x50},
    {33, 2, 0x50}, {34, 2, 0x50}, {35, 2, 0x50}, {36, 2, 0x50}, {37, 2, 0x50}, {38, 2, 0x54},
    {39, 2, 0x50}, {40, 2, 0x50}, {41, 2, 0x50}, {42, 2, 0x50},
    {38, 0, 0x55}, {38, 1, 0x55}, {38, 3, 0x55}, {38, 4, 0x55}, {38, 5, 0x55}, {38, 6, 0x55},
    {38, 7, 0x55}, {38, 8, 0x55}, {38, 9, 0x56}, {38, 10, 0x56}, {38, 11, 0x56},
    {17, 15, 0x3E}, {18, 15, 0x3E}, {19, 15, 0x3E}, {20, 15, 0x3E},
    {16, 37, 0xC1}, {17, 38, 0xC1}, {18, 39, 0xC1}, {19, 40, 0xC1}, {20, 41, 0xC1}, {21, 42, 0xC1},
    {22, 43, 0xC1}, {23, 44, 0xC1},
}};

// Rule bytes of the no-freeway city's cells.
inline constexpr std::array<CellEdit, 10> kRuleEdits = {{
    {28, 2, 0x00}, {29, 2, 0x00},
    {16, 37, 0x11}, {17, 38, 0x11}, {18, 39, 0x11}, {19, 40, 0x11}, {20, 41, 0x11}, {21, 42, 0x11},
    {22, 43, 0x11}, {23, 44, 0x11},
}};

// The freeway ramps' road words and their route numbers.
inline constexpr std::array<Ramp, 9> kRamps = {{
    {0xC294, 0}, {0xC278, 1}, {0xC2BE, 2}, {0xC554, 3}, {0xC5F4, 4},
    {0xC5E2, 5}, {0xC610, 6}, {0xC62C, 7}, {0xC64E, 8},
}};

// The four new cell types and the four legs, each made once on first use.
const std::vector<NewType>& new_types();
const std::vector<Leg>& legs();

bool golden_gate(uint16_t road);
bool bay_car(uint16_t road);
// The ramp's route number, or -1 for a road that is not a ramp.
int freeway_ramp_route(uint16_t road);

// Writes the four new cell types and their table entries into the game (Memory::write8).
void add_no_freeway_cell_types(host::Memory& memory);
// Sets the type of each kRoads cell of map (shared designs change everywhere they show).
void add_no_freeway_roads(CityMap& map);
// Each leg's points as (x, y + offset), in legs() order.
std::vector<std::vector<std::pair<int, int>>> no_freeway_opponent_roads();
// Copies the second word of each entry of the road list at `to` whose road passes wanted
// from the first entry of the list at `from` with the same road. Lists are 4-byte
// entries ended by road FFFFh, read for at most 128 entries and never past the data
// segment's end. Nothing happens when from equals to or to is 0.
void copy_cells(host::Memory& memory, uint16_t from, uint16_t to, bool (*wanted)(uint16_t road));

}  // namespace zolta::game
