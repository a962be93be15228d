// Where the game keeps its moving objects and the state its vehicle routines read, as
// offsets in the data segment (DS:xxxx, linear 224A0h + xxxx).
#pragma once

#include <array>
#include <cstdint>

#include "enhanced/game_addresses.h"

namespace zolta::enhanced::vehicle_addr {

inline constexpr uint16_t kTilesX = 0x856F, kTilesY = 0x8571;  // big tiles along x and y
inline constexpr uint16_t kTrafficLists = 0xEF5A;  // word per big tile: its traffic and special cars
inline constexpr uint16_t kOtherLists = 0xEF8C;    // word per big tile: its other moving objects
inline constexpr uint16_t kSpecial0TileX = 0x2D57, kSpecial0TileY = 0x2D59;
inline constexpr uint16_t kSpecial1Tile = 0x2B70, kSpecial2Tile = 0x2B6E;  // tile x * 5 + tile y
inline constexpr uint16_t kSpecial1Off = 0x842B;  // byte: special car 1 only while 0
inline constexpr uint16_t kSpecial2On = 0xF7C2;   // word: special car 2 only while not 0
inline constexpr uint16_t kCellType = 0x3142, kCellTypeWord = 0x324A, kCellHeight = 0x2CBB;
inline constexpr uint16_t kRoadFlags = 0xD2AE;    // word per big tile: its design's road flag bytes

inline constexpr std::array<GameAddress, 6> kChecked = {{
    {kDataSegment, kTilesX, 0x2AA0F},
    {kDataSegment, kTrafficLists, 0x313FA},
    {kDataSegment, kOtherLists, 0x3142C},
    {kDataSegment, kSpecial2On, 0x31C62},
    {kDataSegment, kCellTypeWord, 0x256EA},
    {kDataSegment, kRoadFlags, 0x2F74E},
}};

}  // namespace zolta::enhanced::vehicle_addr
