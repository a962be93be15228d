// Where the city game (tests/fixtures/city_game.inc) keeps its object routines, as
// offsets in the game's code segment 4009h.
#pragma once

#include <cstdint>

namespace zolta::enhanced::testing {

// Gives the tests fixed entry points into the game's code. Each value is an offset within the
// segment, not a linear address: code_linear in city_support.h adds the segment's base, so 0x1000
// becomes 0x41090. The numbers have to agree with where the assembled fixture places its routines,
// so moving a routine there means changing its constant here.
inline constexpr uint16_t kPlace = 0x1000;
inline constexpr uint16_t kConst = 0x1020;
inline constexpr uint16_t kDetail = 0x1060;
inline constexpr uint16_t kCamera = 0x10A0;
inline constexpr uint16_t kToggle = 0x10E0;
inline constexpr uint16_t kFlagB = 0x1130;
inline constexpr uint16_t kCull = 0x1140;
inline constexpr uint16_t kReorder = 0x11C0;
inline constexpr uint16_t kPlainCommon = 0x1240;
inline constexpr uint16_t kYawFixed = 0x1280;
inline constexpr uint16_t kYawCamera = 0x12C0;
inline constexpr uint16_t kYawStored = 0x1300;
inline constexpr uint16_t kModel = 0x1340;
inline constexpr uint16_t kModel59 = 0x1380;
inline constexpr uint16_t kCaller = 0x13A0;
inline constexpr uint16_t kAllOps = 0x1400;
inline constexpr uint16_t kUnhooked = 0x1500;
inline constexpr uint16_t kLoop = 0x1520;
inline constexpr uint16_t kStuckCall = 0x1540;
inline constexpr uint16_t kDos = 0x1560;
inline constexpr uint16_t kMany = 0x1580;

}  // namespace zolta::enhanced::testing
