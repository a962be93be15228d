// Fuzz target: direct codes and room codes read from any typed text; a code
// that reads back is written canonically and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/direct_code.h"
#include "net/room_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto code = zolta::net::DirectCode::decode(text)) {
    const std::string canonical = code->encode();
    if (zolta::net::DirectCode::decode(canonical) != code) __builtin_trap();
    if (canonical.size() != 14 && canonical.size() != 19) __builtin_trap();
  }
  if (const auto room = zolta::net::normalize_room_code(text)) {
    if (room->size() != 4 || zolta::net::normalize_room_code(zolta::net::format_room_code(*room)) != room) {
      __builtin_trap();
    }
  }
  return 0;
}
