// Where the supported build of ZOLTA.EXE (DOS 1.1, unpacked) keeps what the Enhanced
// view reads: its code, data and model segments and the model table.
#pragma once

#include <cstdint>

namespace zolta::enhanced {

// The game's code segment (4009:xxxx, shown to users as 3009:xxxx from load segment 1000h).
inline constexpr uint16_t kCodeSegment = 0x4009;
// The game's data segment (DS:xxxx).
inline constexpr uint16_t kDataSegment = 0x224A;
// The segment of the object model headers.
inline constexpr uint16_t kModelSegment = 0x345A;
// The model table: 8-byte entries (near header, unused, far header, far colour).
inline constexpr uint32_t kModelTable = 0x3B598;
inline constexpr int kGameModels = 59;

// One game address by segment and offset, with the linear address it must equal.
struct GameAddress {
  uint16_t segment;
  uint16_t offset;
  uint32_t linear;
};

}  // namespace zolta::enhanced
