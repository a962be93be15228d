// Shared body of the PC-98 image fuzz targets: a valid tiny image in one container,
// changed by the fuzz input (byte edits and a cut), then opened and read in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/pc98_files.h"
#include "pc98_image_kit.h"

namespace zolta::test {

enum class FuzzContainer { kNfd, kD88, kFdi, kHdi, kNhd, kThd, kRaw, kFat };

inline std::vector<uint8_t> fuzz_base_image(FuzzContainer kind, std::string& name) {
  const std::vector<uint8_t> volume = tiny_fat12_volume();
  const FloppyGeometry g{512, 2, 8};
  switch (kind) {
    case FuzzContainer::kNfd: name = "fuzz.nfd"; return wrap_nfd(volume, g);
    case FuzzContainer::kD88: name = "fuzz.d88"; return wrap_d88(volume, g);
    case FuzzContainer::kFdi: name = "fuzz.fdi"; return wrap_fdi(volume, g);
    case FuzzContainer::kHdi: name = "fuzz.hdi"; return wrap_fdi(volume, g);
    case FuzzContainer::kNhd: name = "fuzz.nhd"; return wrap_nhd(volume, g);
    case FuzzContainer::kThd: name = "fuzz.thd"; return wrap_thd(volume);
    case FuzzContainer::kRaw: name = "fuzz.hdd"; return volume;
    case FuzzContainer::kFat: name = "fuzz.img"; return volume;
  }
  return volume;
}

// The first input byte says how many edits follow (1 to 6, so that most images stay
// nearly valid and the deep paths are reached); each edit is 3 bytes: a 16-bit
// position, then the new value. Positions reach the container's header (or, for the
// FAT target, the volume's boot sector, FATs, root and first folders) more often.
inline void fuzz_pc98_image(const uint8_t* data, size_t size, FuzzContainer kind) {
  std::string name;
  std::vector<uint8_t> image = fuzz_base_image(kind, name);
  const size_t header = kind == FuzzContainer::kFat ? 4096 : image.size() - tiny_fat12_volume().size();
  if (size == 0) return;
  if (size % 7 == 3) image.resize(image.size() * data[size - 1] / 256);  // sometimes cut the image
  const size_t edits = 1 + data[0] % 6;
  for (size_t i = 1; i + 3 <= size && i < 1 + 3 * edits && !image.empty(); i += 3) {
    size_t at = static_cast<size_t>(data[i] | (data[i + 1] << 8));
    const size_t span = (data[i + 1] & 0x80) && header > 0 ? header : image.size();
    at %= span == 0 ? image.size() : std::min(span, image.size());
    image[at] = data[i + 2];
  }
  std::string error;
  if (auto files = assets::Pc98Files::open_image(image, name, error)) {
    for (const std::string& file : files->names) {
      std::vector<uint8_t> out;
      if (!files->read(file, out)) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();  // every refusal gives a reason
  }
}

}  // namespace zolta::test
