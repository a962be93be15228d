// The stand-in PC-98 executables for the PC-98 music tests, and the byte positions
// of their driver's data, as laid out by pc98_driver.asm.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace zolta::sound::test {

inline constexpr size_t kHeaderBytes = 32;
inline constexpr uint32_t kMarker = 0x181;  // set once the escape command has gone on

// "usual" (driver at FFD0h), "moved" (2000h) or "offgrid" (2008h).
inline std::vector<uint8_t> pc98_exe(const std::string& variant) {
  return testing::read_bytes(std::filesystem::path(ZOLTA_FIXTURE_DIR) / ("pc98_exe_" + variant + ".exe"));
}

// File offset of a driver offset in the usual executable.
inline size_t at_driver(uint32_t offset) { return kHeaderBytes + 0xFFD0 + offset; }

inline void put_word(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace zolta::sound::test
