// Fuzz target: any text parses into a bank, and that bank's own text reads back
// to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sound/sfx_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<zolta::sound::SfxBank::Problem> problems;
  const zolta::sound::SfxBank bank = zolta::sound::SfxBank::parse(text, &problems);
  for (const auto& p : problems) {
    if (p.line < 1 || static_cast<size_t>(p.line) > size + 1 || p.text.empty()) __builtin_trap();
  }
  const std::string once = bank.serialize();
  std::vector<zolta::sound::SfxBank::Problem> none;
  if (zolta::sound::SfxBank::parse(once, &none).serialize() != once || !none.empty()) __builtin_trap();
  return 0;
}
