// Where the running game shows its menus and keeps its menu choices, for the menu
// driver of a two-player start: each point as segment:offset and as linear address.
#pragma once

#include <cstdint>

namespace zolta::game::two_player {

struct Point {
  uint16_t segment;
  uint16_t offset;
  uint32_t linear;
};

constexpr uint32_t linear_of(Point point) { return (uint32_t{point.segment} << 4) + point.offset; }

// The code of each screen, in the order of TwoPlayerStart::Screen (the waiting screen
// has two points).
constexpr Point kTitle{0x4009, 0xC57E, 0x4C60E};
constexpr Point kCar{0x4009, 0xF74B, 0x4F7DB};
constexpr Point kLevel{0x4009, 0xDF3B, 0x4DFCB};
constexpr Point kOpponent{0x4009, 0xE2A6, 0x4E336};
constexpr Point kCourse{0x4009, 0xF7F8, 0x4F888};
constexpr Point kSetup{0x4009, 0xFA9F, 0x4FB2F};
constexpr Point kWaiting{0x522F, 0x0440, 0x52730};
constexpr Point kWaiting2{0x522F, 0x0465, 0x52755};
constexpr Point kRaceStart{0x4009, 0x0135, 0x401C5};
// Passed on the way from the linked course screen into the race.
constexpr Point kReached{0x5204, 0x0000, 0x52040};

// Menu choices and flags.
constexpr Point kCarChosen{0x4009, 0x8DAE, 0x48E3E};      // word
constexpr Point kLevelChosen{0x4009, 0xF4DA, 0x4F56A};    // byte
constexpr Point kOpponentChosen{0x224A, 0xFA6C, 0x31F0C}; // word, 2 x opponent
constexpr Point kCourseChosen{0x224A, 0xFD0E, 0x321AE};   // word
constexpr Point kSetupCursor{0x1ACB, 0x7709, 0x223B9};    // word u, row u / 2
constexpr Point kSetupRows{0x1ACB, 0x770B, 0x223BB};      // words, value x 4
constexpr Point kLinked{0x4009, 0x0002, 0x40092};         // byte
constexpr Point kSecondSlot{0x4009, 0x0001, 0x40091};     // byte

}  // namespace zolta::game::two_player
