// Big-endian reading and writing of 16- and 32-bit fields, shared by the STUN
// and PCP messages.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta::net {

inline void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value >> 16));
  put16(out, static_cast<uint16_t>(value));
}

inline uint16_t get16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

inline uint32_t get32(const uint8_t* bytes) { return uint32_t{get16(bytes)} << 16 | get16(bytes + 2); }

}  // namespace zolta::net
