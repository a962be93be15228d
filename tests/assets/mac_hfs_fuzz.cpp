// Fuzz target: an HFS disk image, mounted and every fork read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/hfs.h"

// Feeds arbitrary bytes to the HFS reader: it locates a volume, mounts it, then reads both forks
// of each entry and looks up its path. Results are ignored, so only crashes, hangs or sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  const auto source = ByteSource::from_memory(std::vector<uint8_t>(data, data + size));
  std::string error;
  locate_hfs(*source, &error);
  const auto volume = HfsVolume::open(source, &error);
  if (!volume) return 0;
  std::vector<uint8_t> out;
  for (const HfsEntry& entry : volume->entries) {
    volume->read_fork(entry, false, out, &error);
    volume->read_fork(entry, true, out, &error);
    volume->find(entry.path);
  }
  return 0;
}
