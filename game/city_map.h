// The city as 5 x 5 big tiles, each showing one of 12 designs of 16 x 16 cells: read out
// of the running game, written back into it, kept as ".zmap" text, and installed at start.
//
// Where the running game keeps its map (offsets in its data segment 224Ah, linear 224A0h):
//   8524h  25 words      each big tile's design, as the design's offset 8573h + 200h x design
//   8556h  25 bytes      each big tile's ground colour (7 land, 9 water)
//   856Fh  word          the map's width in big tiles, 5 for the city
//   8571h  word          the map's height in big tiles, 5 for the city
//   8573h  12 x 512      designs 0-11; 256 cells each in cell order, type then elevation
//   9D73h                the game's table of 256 cell-type words begins right after them
// Big tile t = 5 x row + column (row 0 south, column 0 west); cell c = 16 x x + y within a
// design (x counts rows from the south, y cells from the west). The map is (re)written each
// time the game passes its game-start point 4009:0025, where it has just built the city.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/machine.h"
#include "host/memory.h"

namespace zolta::game {

// The game's data segment and the game-start point, as segment:offset and as linear.
inline constexpr uint16_t kDataSegment = 0x224A;
inline constexpr uint32_t kDataLinear = 0x224A0;
inline constexpr uint16_t kCodeSegment = 0x4009;
inline constexpr uint16_t kGameStartOffset = 0x0025;
inline constexpr uint32_t kGameStartLinear = 0x400B5;

// The map area of the data segment.
inline constexpr uint16_t kMapDesignWords = 0x8524;
inline constexpr uint16_t kMapGround = 0x8556;
inline constexpr uint16_t kMapWidth = 0x856F;
inline constexpr uint16_t kMapHeight = 0x8571;
inline constexpr uint16_t kMapDesigns = 0x8573;
inline constexpr uint16_t kCellTypeTable = 0x9D73;
inline constexpr uint32_t kMapDesignWordsLinear = 0x2A9C4;
inline constexpr uint32_t kMapGroundLinear = 0x2A9F6;
inline constexpr uint32_t kMapWidthLinear = 0x2AA0F;
inline constexpr uint32_t kMapHeightLinear = 0x2AA11;
inline constexpr uint32_t kMapDesignsLinear = 0x2AA13;
inline constexpr uint32_t kCellTypeTableLinear = 0x2C213;

inline constexpr int kBigTiles = 25;
inline constexpr int kDesigns = 12;
inline constexpr int kDesignCells = 256;
inline constexpr int kDesignBytes = 0x200;
inline constexpr int kCityCells = 80;

// The linear address of a data-segment offset.
constexpr uint32_t data_linear(uint16_t offset) { return kDataLinear + offset; }

struct CityMap {
  struct Cell {
    uint8_t type = 0;       // index into the game's table of 256 cell types
    uint8_t elevation = 0;  // height level; 0-15 in the text form
    bool operator==(const Cell&) const = default;
  };
  using Design = std::array<Cell, kDesignCells>;

  std::string name;  // empty when read from the game
  std::array<uint8_t, kBigTiles> layout{};
  std::array<uint8_t, kBigTiles> ground{};
  std::array<Design, kDesigns> designs{};

  bool operator==(const CityMap&) const = default;

  // The map the running game holds now, with an empty name; nothing and a reason in
  // error when the memory does not hold a 5 x 5 map. Never changes guest memory.
  static std::optional<CityMap> read(host::Memory& memory, std::string& error);
  // Puts the layout, ground and designs into the game through Memory::write8 (so the
  // writes are journaled); the name and the width and height words are not written.
  // A layout entry above 11 writes nothing and gives false.
  bool write(host::Memory& memory) const;
  // How many of the 25 big tiles show the design.
  int sharing(int design) const;

  // The ".zmap" text, and back: nothing and a reason (with "line N: " where it has one).
  std::string serialize() const;
  static std::optional<CityMap> parse(std::string_view text, std::string& error);

  // The cell at map coordinates x (0-79, south to north) and y (0-79, west to east).
  Cell& cell(int x, int y) { return designs[layout[tile_of(x, y)]][cell_of(x, y)]; }
  const Cell& cell(int x, int y) const { return designs[layout[tile_of(x, y)]][cell_of(x, y)]; }
  static int tile_of(int x, int y) { return 5 * (x / 16) + y / 16; }
  static int cell_of(int x, int y) { return 16 * (x % 16) + y % 16; }
  // True when every layout entry names one of the 12 designs.
  bool layout_valid() const;
};

// Makes the running game play a copy of map from its next pass of the game-start point
// on (one watch at 400B5h, written at every pass while the memory holds a 5 x 5 map).
// Refuses (false, nothing added) a map whose layout names a design above 11.
bool install_city_map(host::Machine& machine, const CityMap& map);

}  // namespace zolta::game
