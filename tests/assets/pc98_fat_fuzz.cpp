// Fuzz target: the FAT reader on a raw volume whose boot sector, FATs and folders are changed.
#include "pc98_fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::test::fuzz_pc98_image(data, size, zolta::test::FuzzContainer::kFat);
  return 0;
}
