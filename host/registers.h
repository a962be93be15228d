// The 80286's fourteen 16-bit registers in the machine's encoding order: general
// registers 0-7, segment registers 0-3, then IP and FLAGS.
#pragma once

#include <cstdint>

namespace zolta::host {

struct Registers {
  uint16_t ax = 0, cx = 0, dx = 0, bx = 0, sp = 0, bp = 0, si = 0, di = 0;
  uint16_t es = 0, cs = 0, ss = 0, ds = 0;
  uint16_t ip = 0, flags = 2;
};

namespace flag {
inline constexpr uint16_t kCarry = 1u << 0;
inline constexpr uint16_t kParity = 1u << 2;
inline constexpr uint16_t kAux = 1u << 4;
inline constexpr uint16_t kZero = 1u << 6;
inline constexpr uint16_t kSign = 1u << 7;
inline constexpr uint16_t kTrap = 1u << 8;
inline constexpr uint16_t kInterrupt = 1u << 9;
inline constexpr uint16_t kDirection = 1u << 10;
inline constexpr uint16_t kOverflow = 1u << 11;
}  // namespace flag

}  // namespace zolta::host
