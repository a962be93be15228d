// Fuzz target: PC-98 images in the d88 form, opened and read through the FAT reader.
#include "pc98_fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::test::fuzz_pc98_image(data, size, zolta::test::FuzzContainer::kD88);
  return 0;
}
