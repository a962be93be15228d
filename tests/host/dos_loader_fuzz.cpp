// Fuzz target: the MZ loader on any bytes, then a few memory-block calls on whatever it built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/machine_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::host;
  testing::ServiceRig rig;
  const std::vector<uint8_t> image(data, data + size);
  std::string error;
  if (!rig.dos.load_exe(rig.cpu, image, 0x1000, "C:\\ZOLTA.EXE", error)) return 0;
  rig.frame();
  // Block calls driven by the image's last bytes, on the chain the loader wrote.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const uint16_t bx = static_cast<uint16_t>(data[size - 1 - i] << 8 | data[size - 2 - i]);
    rig.cpu.regs.bx = bx;
    rig.cpu.regs.es = static_cast<uint16_t>(0x0FF0 + data[size - 3 - i]);
    static constexpr uint16_t kCalls[] = {0x4800, 0x4900, 0x4A00};
    rig.int21(kCalls[data[size - 4 - i] % 3]);
  }
  return 0;
}
