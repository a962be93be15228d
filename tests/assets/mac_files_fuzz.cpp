// Fuzz target: the file collection's classification of one file (disk image,
// container or plain file), opened alone and inside a folder, with every fork read.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/mac_files.h"

namespace {

// A folder of this run's own, removed at exit.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolta-mac-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void read_everything(const zolta::assets::MacFiles& files) {
  for (const auto& file : files.files) {
    files.data_fork(file);
    const auto fork = files.resources(file);
    // A fork passed over by its type list holds no resource of that type.
    for (const uint32_t type : {0x494E5354u /* INST */, 0x736E6420u /* snd */}) {
      if (!files.may_hold_type(file, type) && fork && !fork->of_type(type).empty()) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (scratch.dir.empty()) return 0;
  const auto file = scratch.dir / "input.bin";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  read_everything(zolta::assets::MacFiles::open(file));
  read_everything(zolta::assets::MacFiles::open(scratch.dir));
  return 0;
}
