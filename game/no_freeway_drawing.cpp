/*
 * Decides whether a traffic car may show in a map cell and where in the cell it stands, then
 * applies both answers while the game draws. Each watch first works out the cell from the game's
 * own data words and leaves the registers alone when no big tile is being drawn. Skip watches act
 * on `never` by moving ip past the drawing code; lane watches rewrite the position in ax.
 */
#include "game/no_freeway_drawing.h"

#include <array>

#include "game/city_map.h"
#include "game/no_freeway_data.h"
#include "game/no_freeway_points.h"

namespace zolta::game {
namespace {

// The cell types where no car of group C shows.
constexpr std::array<uint8_t, 18> kGroupCHidden = {0x00, 0x01, 0x0F, 0x10, 0x11, 0x29, 0x2A, 0x2B, 0x2D,
                                                   0x2E, 0x50, 0x54, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF};

bool group_a(uint16_t road) { return road != 0xEB28 && golden_gate(road); }

bool group_c(uint16_t road) {
  const auto from_first = static_cast<uint16_t>(road - 0xE8E8);
  return from_first <= 15 * 32 && from_first % 32 == 0;
}

uint16_t data_word(const host::Memory& memory, uint16_t offset) {
  const uint32_t at = data_linear(offset);
  return static_cast<uint16_t>(memory.data[at] | memory.data[(at + 1) & host::Memory::kMask] << 8);
}

// The cell the game is drawing, when the word at 3556h names a big tile.
struct DrawnCell {
  int x = 0;
  int y = 0;
  uint8_t type = 0;
};

bool drawn_cell(const host::Memory& memory, DrawnCell& cell) {
  const uint16_t tile_word = data_word(memory, kNfDrawTile);
  // The word is twice a tile index, so 49 is the highest value that still halves to tile 24, the
  // last of the 5 x 5.
  if (tile_word > 49) return false;
  const int t = tile_word / 2;
  const int c = memory.data[data_linear(kNfCellIndex)];
  // For tile word 20 and cell index 62h, t is 10 and the cell is (32 + 6, 0 + 2) = (38, 2).
  cell.x = 16 * (t / 5) + c / 16;
  cell.y = 16 * (t % 5) + c % 16;
  const auto design = data_word(memory, static_cast<uint16_t>(kMapDesignWords + 2 * t));
  cell.type = memory.data[data_linear(static_cast<uint16_t>(design + 2 * c))];
  return true;
}

bool on_bay_lane(uint16_t road, int x, int y) { return bay_car(road) && x == 38 && y >= 0 && y <= 11; }

// Squeezes positions 1696-2016 linearly into 32-212 and clamps the rest; 305280 is 180 x 1696.
// Position 1856 is halfway and gives 122.
int bay_lane(int position) {
  if (position < 1696) return 32;
  if (position > 2016) return 212;
  return 32 + (180 * position - 305280) / 320;
}

}  // namespace

// The type matters to group C alone. EB28h belongs to none of the three groups and so is `normal`
// everywhere.
Placement no_freeway_placement(uint16_t road, int x, int y, uint8_t type) {
  if (group_a(road)) {
    if (y == 2) {
      if (x <= 0) return Placement::never;
      return x < 43 ? Placement::always : Placement::normal;
    }
    return x < 48 ? Placement::never : Placement::normal;
  }
  if (bay_car(road)) {
    if (x == 38 && y >= 0 && y < 12) return Placement::always;
    if (x >= 16 && x <= 31 && y >= 48 && y <= 79) return Placement::normal;
    return Placement::never;
  }
  if (group_c(road)) {
    for (uint8_t hidden : kGroupCHidden) {
      if (type == hidden) return Placement::never;
    }
  }
  return Placement::normal;
}

int no_freeway_lane_x(uint16_t road, int x, int y, int position) {
  return on_bay_lane(road, x, y) ? bay_lane(position) : position;
}

void install_no_freeway_drawing(host::Cpu& cpu) {
  for (const SkipPoint& skip : kNfDrawSkips) {
    cpu.add_watch(skip.at.linear, [resume = skip.resume](host::Cpu& c) {
      DrawnCell cell;
      if (!drawn_cell(c.memory, cell)) return;
      if (no_freeway_placement(c.regs.si, cell.x, cell.y, cell.type) == Placement::never) c.regs.ip = resume;
    });
  }
  for (const CodePoint& lane : kNfDrawLanes) {
    cpu.add_watch(lane.linear, [](host::Cpu& c) {
      DrawnCell cell;
      if (!drawn_cell(c.memory, cell)) return;
      c.regs.ax &= 0x7FF;
      // At both lane points si is taken to be 4 past the road word.
      const auto road = static_cast<uint16_t>(c.regs.si - 4);
      if (on_bay_lane(road, cell.x, cell.y)) c.regs.ax = static_cast<uint16_t>(bay_lane(c.regs.ax));
    });
  }
}

}  // namespace zolta::game
