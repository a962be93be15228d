// settings.ini text from a user's disk: parsing never fails, and what it gives
// serialises to a file that parses back to the same settings, every line understood.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zolta::Settings settings = zolta::Settings::parse(text);
  const std::string written = settings.serialize();
  std::vector<int> not_understood;
  if (zolta::Settings::parse(written, &not_understood).serialize() != written || !not_understood.empty()) std::abort();
  zolta::with_changes(settings, zolta::Settings{}, zolta::Settings::parse(written));
  return 0;
}
