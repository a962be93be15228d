// The game's model table in guest memory, and reading one model out of it.
//
// Layout (supported DOS build, all words little-endian; "DS" below is the model
// segment 345Ah, linear 345A0h, where the table and the headers live):
//   DS:6FF8h + 8n, n = 0..58 (linear 3B598h + 8n, up to 71CFh): entry of model n, four
//     words: header offset (0 or FFFFh: no model), a word of the game's own, the header
//     offset of the far (low-detail) version, a value that goes with the far version.
//   DS:header: segment S of the model's data (0: no model), vertex count N (4 to 128),
//     offset of the vertex list in S, offset of the order table in S.
//   S:vertex list: N vertices of three signed words x, y, z.
//   S:order table: 8 words, the offset in S of the order list of octant 0 to 7.
//   S:order list: words up to a marker (high byte bit 7 set; FFFFh in the game's own
//     lists), then face offsets, then FFFFh.
//   S:face: flags word, colour byte, outline byte, polygon records, FFFFh.
//   polygon record: count C (1 to 64), then C + 1 vertex references (index * 4); a
//     filled face repeats its first corner last, a line face lists C + 1 points.
// Offsets wrap at 64 KB within their segment; linear = (segment * 16 + offset) mod 2^20.
#pragma once

#include <cstdint>
#include <optional>

#include "game/models/model_data.h"
#include "host/memory.h"

namespace zolta::game {

inline constexpr uint16_t kModelSegment = 0x345A;  // holds the model table and the headers
inline constexpr uint16_t kModelTable = 0x6FF8;    // entry n at kModelTable + 8n
inline constexpr uint16_t kTableEnd = 0x71D0;      // the first byte after entry 58
inline constexpr uint16_t kCodeSegment = 0x4009;   // the game's code segment
inline constexpr uint16_t kStartPoint = 0x0025;    // the game passes 4009:0025 as it starts
inline constexpr uint16_t kDrawModel = 0xB9E6;     // 4009:B9E6 draws the model numbered in AX

inline constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) * 16 + offset) & host::Memory::kMask;
}

inline constexpr uint32_t kModelTableLinear = linear(kModelSegment, kModelTable);  // 3B598h
inline constexpr uint32_t kStartPointLinear = linear(kCodeSegment, kStartPoint);   // 400B5h

// The model of that slot as guest memory holds it; nothing for an empty slot or a
// stored model that breaks the table's rules. Reads through Memory::read8 only.
std::optional<ModelData> read_model(host::Memory& memory, int slot);

}  // namespace zolta::game
