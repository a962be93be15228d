// Fuzz target: race settings text from a peer; accepted settings serialize
// within the limit and parse back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/race_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto settings = zolta::net::RaceSettings::parse(text)) {
    const std::string again = settings->serialize();
    if (again.size() > zolta::net::RaceSettings::kMaxTextBytes) __builtin_trap();
    if (zolta::net::RaceSettings::parse(again) != settings) __builtin_trap();
    for (const auto& [key, value] : settings->pairs()) {
      if (settings->get(key) != value) __builtin_trap();
      settings->get_bool(key, false);
    }
  }
  return 0;
}
