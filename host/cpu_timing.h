// Cycle costs of the emulated 80286 without wait states, and the sign, zero and
// parity flag table the decoder uses for byte results.
#pragma once

#include <array>
#include <cstdint>

namespace zolta::host::timing {

// Indexed by 2 x opcode + (operand in memory ? 1 : 0); 0 where the cost is charged elsewhere.
inline constexpr std::array<uint8_t, 512> kOp = {
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 3, 3, 5, 5,  // 00h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 3, 3, 0, 0,  // 08h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 3, 3, 5, 5,  // 10h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 3, 3, 5, 5,  // 18h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 0, 0, 3, 3,  // 20h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 0, 0, 3, 3,  // 28h
    2, 7, 2, 7, 2, 7, 2, 7, 3, 3, 3, 3, 0, 0, 3, 3,  // 30h
    2, 7, 2, 7, 2, 6, 2, 6, 3, 3, 3, 3, 0, 0, 3, 3,  // 38h
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 40h
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 48h
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 50h
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  // 58h
    17, 17, 19, 19, 13, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 60h
    3, 3, 21, 24, 3, 3, 21, 24, 5, 5, 5, 5, 5, 5, 5, 5,  // 68h
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 70h
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 78h
    0, 0, 0, 0, 0, 0, 0, 0, 2, 6, 2, 6, 3, 5, 3, 5,  // 80h
    2, 3, 2, 3, 2, 5, 2, 5, 2, 3, 3, 3, 2, 5, 5, 5,  // 88h
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 90h
    2, 2, 2, 2, 15, 15, 3, 3, 3, 3, 5, 5, 2, 2, 2, 2,  // 98h
    5, 5, 5, 5, 3, 3, 3, 3, 5, 5, 5, 5, 8, 8, 8, 8,  // A0h
    3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7,  // A8h
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // B0h
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // B8h
    0, 0, 0, 0, 13, 13, 13, 13, 7, 7, 7, 7, 2, 3, 2, 3,  // C0h
    11, 11, 5, 5, 17, 17, 17, 17, 25, 25, 25, 25, 3, 3, 19, 19,  // C8h
    0, 0, 0, 0, 0, 0, 0, 0, 16, 16, 14, 14, 2, 2, 5, 5,  // D0h
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,  // D8h
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 3, 3, 3, 3,  // E0h
    9, 9, 9, 9, 13, 13, 9, 9, 5, 5, 5, 5, 3, 3, 3, 3,  // E8h
    0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0,  // F0h
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0,  // F8h
};

// Opcode groups, indexed by 2 x ModRM reg + (operand in memory ? 1 : 0).
inline constexpr std::array<uint8_t, 16> kGrp0F01 = {11, 11, 12, 12, 11, 11, 12, 12, 2, 3, 0, 0, 3, 6, 0, 0};
inline constexpr std::array<uint8_t, 16> kGrp45 = {2, 7, 2, 7, 9, 13, 18, 18, 9, 13, 17, 17, 3, 5, 0, 0};
inline constexpr std::array<uint8_t, 16> kGrp1 = {3, 7, 3, 7, 3, 7, 3, 7, 3, 7, 3, 7, 3, 7, 3, 6};
inline constexpr std::array<uint8_t, 16> kGrp3b = {3, 6, 3, 6, 2, 7, 2, 7, 13, 16, 13, 16, 14, 17, 17, 20};
inline constexpr std::array<uint8_t, 16> kGrp3w = {3, 6, 3, 6, 2, 7, 2, 7, 21, 24, 21, 24, 22, 25, 25, 28};

// A string instruction with a REP prefix: `setup` at every start or restart,
// `per_item` after every repetition.
struct RepCost {
  uint8_t setup;
  uint8_t per_item;
};

// The string forms, in the order of kRep.
enum class StrOp : uint8_t { movs = 0, cmps = 1, scas = 2, lods = 3, stos = 4, ins = 5, outs = 6 };

inline constexpr std::array<RepCost, 7> kRep = {{{5, 4}, {5, 9}, {5, 8}, {5, 4}, {4, 3}, {5, 4}, {5, 4}}};

// Extra cycles outside the tables.
inline constexpr uint8_t kEffectiveAddress = 1;  // base + index + displacement operand
inline constexpr uint8_t kException = 25;        // a fault raised by the CPU
inline constexpr uint8_t kHardwareInterrupt = 28;
inline constexpr uint8_t kSingleStep = 25;
inline constexpr uint8_t kCodeHook = 1;
inline constexpr uint8_t kEscape = 20;
inline constexpr uint8_t kClts = 2;
inline constexpr uint8_t kJccTaken = 9;
inline constexpr uint8_t kLoopTaken = 10;
inline constexpr uint8_t kIntoTaken = 26;

// SF, ZF and PF of every byte value.
inline constexpr std::array<uint8_t, 256> kSzp = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned ones = 0;
    for (unsigned b = v; b != 0; b >>= 1) ones += b & 1;
    table[v] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? 0x40 : 0) | ((ones & 1) == 0 ? 0x04 : 0));
  }
  return table;
}();

}  // namespace zolta::host::timing
