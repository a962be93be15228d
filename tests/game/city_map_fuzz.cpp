// Fuzz target of the ".zmap" reader: any text parses or fails with a reason, and a map
// that parses writes a text that parses back to the same map.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/city_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<zolta::game::CityMap> map = zolta::game::CityMap::parse(text, error);
  if (!map) {
    if (error.empty()) {
      std::fprintf(stderr, "parse failed without a reason\n");
      std::abort();
    }
    return 0;
  }
  std::string again_error;
  const std::optional<zolta::game::CityMap> again = zolta::game::CityMap::parse(map->serialize(), again_error);
  if (!again || !(*again == *map)) {
    std::fprintf(stderr, "round trip changed the map: %s\n", again_error.c_str());
    std::abort();
  }
  return 0;
}
