// Fuzz target of the two-player set-up text: a decoded setup has a course in 1..4 and
// encodes to a text that decodes to the same setup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "game/two_player_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zolta::game::TwoPlayerSetup;
  const auto setup = TwoPlayerSetup::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!setup) return 0;
  if (setup->course < 1 || setup->course > 4 || TwoPlayerSetup::decode(setup->encode()) != setup) {
    std::fprintf(stderr, "bad setup\n");
    std::abort();
  }
  return 0;
}
