/*
 * Refuses bytes without the MZ signature by throwing, then measures size and CRC-32 against the
 * supported build; a mismatch only leaves `known` false, so the caller decides.
 */
#include <stdexcept>

#include "assets/crc32.h"
#include "assets/game_versions.h"

namespace zolta {

ExeIdentity identify_zolta_exe(std::span<const uint8_t> exe) {
  if (exe.size() < 2 || exe[0] != 0x4D || exe[1] != 0x5A) {
    throw std::runtime_error("ZOLTA.EXE is not a DOS executable (no MZ signature)");
  }
  ExeIdentity identity;
  identity.size = static_cast<uint32_t>(exe.size());
  identity.crc = crc32(exe, 0);
  identity.known = exe.size() == kZoltaExeSize && identity.crc == kZoltaExeCrc;
  return identity;
}

}  // namespace zolta
