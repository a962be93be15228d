// Fuzz target: PC-98 raw sector dumps, opened and read through the FAT reader.
#include "pc98_fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::test::fuzz_pc98_image(data, size, zolta::test::FuzzContainer::kRaw);
  return 0;
}
