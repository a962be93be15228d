// Fuzz target: one 'snd ' and one 'INST' resource.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "assets/mac_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  decode_snd(bytes, 128, "skid", &error);
  decode_inst(bytes, 1, "engine", &error);
  return 0;
}
