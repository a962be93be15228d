// The game's driving variables in its data segment (224Ah), read and written as the
// game itself does: little-endian words, every write through the memory's journal.
#pragma once

#include <cstdint>

#include "host/memory.h"

namespace zolta::game::driving_vars {

inline constexpr uint32_t kDataBase = 0x224A0;  // the game's data segment 224Ah

inline uint8_t byte(const host::Memory& m, uint16_t offset) { return m.data[kDataBase + offset]; }
inline uint16_t uword(const host::Memory& m, uint16_t offset) {
  return static_cast<uint16_t>(m.data[kDataBase + offset] | m.data[(kDataBase + offset + 1) & host::Memory::kMask] << 8);
}
inline int16_t word(const host::Memory& m, uint16_t offset) { return static_cast<int16_t>(uword(m, offset)); }
inline void put(host::Memory& m, uint16_t offset, int value) {
  const auto v = static_cast<uint16_t>(value);
  m.write8(kDataBase + offset, static_cast<uint8_t>(v));
  m.write8(kDataBase + offset + 1, static_cast<uint8_t>(v >> 8));
}

// The player's car: position words, height, heading, pitch, flight word, speed, ground
// sent to the other game, and the step length of this frame.
inline constexpr uint16_t kCarXLow = 0x2D35, kCarYLow = 0x2D37, kCarXHigh = 0x2D57, kCarYHigh = 0x2D59;
inline constexpr uint16_t kCarZ = 0x2D39, kHeading = 0x2D3B, kPitch = 0x2D3D, kPitchNext = 0x2D3F;
inline constexpr uint16_t kFlightWord = 0x2D41, kSpeed = 0x2D43, kGroundSent = 0x2D53, kStepLength = 0x2D55;
// The movement the step follows, the skid flag and the grip row.
inline constexpr uint16_t kMoveHeading = 0x2C45, kMovePitch = 0x2C47, kMovePitchNext = 0x2C49;
inline constexpr uint16_t kSkid = 0x2C4B, kExactOff = 0x2C51, kGripRow = 0x2C67, kSkidLoss = 0x2C6D;
inline constexpr uint16_t kCameraPitch = 0x2C79, kCameraLock = 0x2C7D, kCameraLockByte = 0x2ACF;
inline constexpr uint16_t kFreeway = 0x2AD4, kNoAids = 0x2AD5, kLaneLevel = 0x2AD8;
inline constexpr uint16_t kSteering = 0x2B84, kGripTable = 0x2BF1, kFramesPerSecond = 0x2CD3;
inline constexpr uint16_t kStepX = 0x3261, kStepY = 0x3263;
// The other player's car record and whether its flight may be shown.
inline constexpr uint16_t kOtherShown = 0x2B00, kOtherZ = 0x2F0D, kOtherPitch = 0x2F11;
inline constexpr uint16_t kOtherFlight = 0x2F15, kOtherSpeed = 0x2F17, kOtherGround = 0x2F27;
inline constexpr uint16_t kGripColumn = 0xFC4F;
inline constexpr uint32_t kGripBytes = 0x51973;  // linear: [column x 4 + row]
inline constexpr uint32_t kTwoPlayer = 0x40092;  // linear byte: not 0 in a two-player race

// The car's full position: high word x 32768 + low word.
inline double full(const host::Memory& m, uint16_t low, uint16_t high) {
  return static_cast<double>(word(m, high)) * 32768.0 + uword(m, low);
}

}  // namespace zolta::game::driving_vars
