// The game variables the scene builder reads from a frame's memory image, as offsets in
// the data segment (DS:xxxx, linear 224A0h + xxxx) or the code segment (4009:xxxx).
#pragma once

#include <array>
#include <cstdint>

#include "enhanced/game_addresses.h"

namespace zolta::enhanced::scene_addr {

inline constexpr uint16_t kCamXLow = 0x2C71;   // u16, camera x below 32768
inline constexpr uint16_t kCamYLow = 0x2C73;   // u16
inline constexpr uint16_t kCamZ = 0x2C75;      // s16, camera height
inline constexpr uint16_t kYaw = 0x2C77;       // s16 degrees
inline constexpr uint16_t kPitch = 0x2C79;     // s16 degrees
inline constexpr uint16_t kRoll = 0x2C7B;      // s16 degrees
inline constexpr uint16_t kCamXHigh = 0x2C93;  // s16, units of 32768
inline constexpr uint16_t kCamYHigh = 0x2C95;  // s16
inline constexpr uint16_t kCourse = 0x2CD5;    // u16, the detail level (course) 1-4
inline constexpr uint16_t kFlagA = 0x2ABE;     // u8, zero selects the first draw-state flag
inline constexpr uint16_t kGameFlag = 0x38D7;  // u8, the flag some routines set
inline constexpr uint16_t kMirrorDir = 0x2B87;  // s16: 85, -85 or other
inline constexpr uint16_t kWinTop = 0x315A, kWinBottom = 0x315C, kWinLeft = 0x315E, kWinRight = 0x3160;
inline constexpr uint16_t kCentreX = 0x3169, kCentreY = 0x316B;
// Mirror window records: left, top, right, bottom, centre row, centre column.
inline constexpr uint16_t kMirrorRight85 = 0x3587, kMirrorLeft85 = 0x3595, kMirrorBack = 0x35A3;
inline constexpr uint16_t kFreeway = 0x2AD4;     // u8, FFh on the freeway
inline constexpr uint16_t kFreewayCity = 0x8411;  // u8, non-zero: the city is shown from the freeway
inline constexpr uint16_t kNoObjects = 0x0019;   // u8, non-zero hides the cells' standing objects
inline constexpr uint16_t kTraceToggle = 0x35C3;  // u8, written by the positional traces
inline constexpr uint16_t kTraceSameCell = 0x35C4;
inline constexpr uint16_t kObjX = 0x3220, kObjY = 0x3222, kObjZ = 0x3224;
// 4009:259E, the object-distance word the game's routines pick their detail by.
inline constexpr uint16_t kDistanceWord = 0x259E;
inline constexpr uint32_t kDistanceWordLinear = 0x4262E;

inline constexpr uint32_t ds(uint16_t offset) { return 0x224A0u + offset; }

// Each address by segment and offset beside its linear address, for checks.
inline constexpr std::array<GameAddress, 5> kChecked = {{
    {kDataSegment, kCamXLow, 0x25111},
    {kDataSegment, kFreeway, 0x24F74},
    {kDataSegment, kFreewayCity, 0x2A8B1},
    {kDataSegment, kNoObjects, 0x224B9},
    {kCodeSegment, kDistanceWord, kDistanceWordLinear},
}};

}  // namespace zolta::enhanced::scene_addr
