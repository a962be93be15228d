// The places in the game's code that the no-freeway watches attach to, each as its offset
// in the code segment 4009h and as the linear address the CPU's watches take.
//
// Linear = 40090h (code segment 4009h x 10h) + offset. The game's data words they use:
//   2CC9h byte   the cell being drawn, as its index in the design (x high nibble, y low)
//   2F0Ah, 2F0Ch bytes, 2F2Bh, 2F2Dh words: the opponent's position (cell bits, big tile)
//   3556h word   the big tile being drawn, as 2 x tile index; above 49 for none
//   843Ah word   the big tile the traffic pass handles, as 2 x tile index
//   D2AEh        25 words: each big tile's 256 rule bytes
//   EF4Ch, EF4Eh, EF50h, F002h, F004h: the traffic pass's state (EF50h its road list)
//   EF5Ah        25 words: each big tile's road list (big tile 10 at EF6Eh)
//   EFA0h word, F7B8h 4 route-list blocks, F7C0h word
#pragma once

#include <cstdint>

namespace zolta::game {

struct CodePoint {
  uint16_t offset = 0;
  uint32_t linear = 0;
};

inline constexpr uint32_t kCodeLinear = 0x40090;

// The mode's watches in the live game.
inline constexpr CodePoint kNfGameStart{0x0025, 0x400B5};
inline constexpr CodePoint kNfRoadEntry{0xBD24, 0x4BDB4};
inline constexpr CodePoint kNfBayListAx{0xBF22, 0x4BFB2};
inline constexpr CodePoint kNfBayListBp{0x1257, 0x412E7};
inline constexpr CodePoint kNfPassEnd{0xBDAB, 0x4BE3B};
inline constexpr CodePoint kNfOpponentLook{0xD95B, 0x4D9EB};
inline constexpr CodePoint kNfOpponentLane{0xD971, 0x4DA01};
inline constexpr CodePoint kNfSkip1{0x10C3, 0x41153};
inline constexpr CodePoint kNfSkip2{0x1153, 0x411E3};
inline constexpr CodePoint kNfRampSkip{0x1A12, 0x41AA2};
// Where they resume.
inline constexpr uint16_t kNfNextEntry = 0xBD10;
inline constexpr uint16_t kNfPassStart = 0xBCFB;
inline constexpr uint16_t kNfOpponentHidden = 0xD965;
inline constexpr uint16_t kNfSkip1To = 0x10DB;
inline constexpr uint16_t kNfSkip2To = 0x1174;
inline constexpr uint16_t kNfRampSkipTo = 0x1D1B;

// The drawing of traffic cars: four skips (with where they resume) and two lane points.
struct SkipPoint {
  CodePoint at;
  uint16_t resume = 0;
};
inline constexpr SkipPoint kNfDrawSkips[4] = {
    {{0x3382, 0x43412}, 0x3391},
    {{0x3414, 0x434A4}, 0x341D},
    {{0x34FC, 0x4358C}, 0x3515},
    {{0x3531, 0x435C1}, 0x353B},
};
inline constexpr CodePoint kNfDrawLanes[2] = {{0x33AE, 0x4343E}, {0x348E, 0x4351E}};

// Data-segment words and bytes.
inline constexpr uint16_t kNfCellIndex = 0x2CC9;
inline constexpr uint16_t kNfOpponentCellX = 0x2F0A;
inline constexpr uint16_t kNfOpponentCellY = 0x2F0C;
inline constexpr uint16_t kNfOpponentTileX = 0x2F2B;
inline constexpr uint16_t kNfOpponentTileY = 0x2F2D;
inline constexpr uint16_t kNfDrawTile = 0x3556;
inline constexpr uint16_t kNfFreeStart = 0x7602;
inline constexpr uint16_t kNfFreeEnd = 0x7970;
inline constexpr uint16_t kNfPassTile = 0x843A;
inline constexpr uint16_t kNfRuleTables = 0xD2AE;
inline constexpr uint16_t kNfPassWords[5] = {0xEF4C, 0xEF4E, 0xEF50, 0xF002, 0xF004};
inline constexpr uint16_t kNfPassList = 0xEF50;
inline constexpr uint16_t kNfTileLists = 0xEF5A;
inline constexpr uint16_t kNfTile10List = 0xEF6E;
inline constexpr uint16_t kNfListWord = 0xEFA0;
inline constexpr uint16_t kNfListEFBE = 0xEFBE;
inline constexpr uint16_t kNfListEFC0 = 0xEFC0;
inline constexpr uint16_t kNfCityList = 0xF01E;
inline constexpr uint16_t kNfBayTileList = 0xF0B0;
inline constexpr uint16_t kNfGroupAList = 0xF0C0;
inline constexpr uint16_t kNfBayRoadList = 0xF0E6;
inline constexpr uint16_t kNfBayRoads = 0xF0F6;
inline constexpr uint16_t kNfRouteBlocks = 0xF7B8;
inline constexpr uint16_t kNfRouteCounter = 0xF7C0;

}  // namespace zolta::game
