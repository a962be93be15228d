#include <SDL.h>

#include <stdexcept>

#include "assets/crc32.h"
#include "assets/game_versions.h"

namespace zolta {

bool identify_zolta_exe(std::span<const uint8_t> exe) {
  if (exe.size() < 2 || exe[0] != 0x4D || exe[1] != 0x5A) {
    throw std::runtime_error("ZOLTA.EXE is not a DOS executable (no MZ signature)");
  }
  const uint32_t crc = crc32(exe, 0);
  const auto size = static_cast<uint32_t>(exe.size());
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "ZOLTA.EXE: %u bytes, CRC32 %08X", size, crc);
  if (exe.size() == kZoltaExeSize && crc == kZoltaExeCrc) {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "ZOLTA.EXE: DOS v1.1 (English)");
    return true;
  }
  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION,
              "ZOLTA.EXE: unknown version (expected DOS v1.1, %u bytes, CRC32 %08X); it may not work",
              kZoltaExeSize, kZoltaExeCrc);
  return false;
}

}  // namespace zolta
