// The standard CRC-32 (ISO-HDLC, as zlib and PKZIP use it), able to continue
// from an earlier value; identifies ZOLTA.EXE and checks files in the launch menu.
#pragma once

#include <cstdint>
#include <span>

namespace zolta {

// The CRC-32 of `bytes` continued from `crc`; pass 0 to start.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc);

}  // namespace zolta
