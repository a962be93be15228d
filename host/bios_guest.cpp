/*
 * Reads guest strings byte by byte, computing each address anew so that offset FFFFh is followed
 * by 0000h.
 */
#include "host/bios_guest.h"

namespace zolta::host::hle {

std::string read_asciiz(Memory& memory, uint16_t segment, uint16_t offset, size_t max) {
  std::string out;
  for (size_t i = 0; i < max; ++i) {
    const uint8_t c = memory.read8(linear(segment, static_cast<uint16_t>(offset + i)));
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace zolta::host::hle
