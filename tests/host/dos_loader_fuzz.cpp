// Fuzz target: the MZ loader on any bytes, then a few memory-block calls on whatever it built.
// Memory, EGA, BIOS tables and CPU are built once; each input starts from a copy of the
// memory and EGA state as built, reset registers and a new DOS, as a fresh machine would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"
#include "host/ega.h"
#include "host/io_bus.h"
#include "host/memory.h"

namespace {

using namespace zolta::host;

class NullBus final : public IoBus {
 public:
  uint8_t in8(uint16_t) override { return 0xFF; }
  void out8(uint16_t, uint8_t) override {}
};

// The DOS services over their own memory, called directly as the escape dispatcher would.
struct Rig {
  static constexpr uint16_t kStackSegment = 0x7000;
  static constexpr uint16_t kFrameSp = 0xFF00;

  Memory memory;
  NullBus bus;
  Ega ega;
  Ega built_ega;
  Bios bios{memory, ega, Bios::Options{}};
  Cpu cpu{memory, bus};
  std::vector<uint8_t> built_memory;
  std::optional<Dos> dos;

  Rig() {
    memory.video = &ega;
    bios.install();
    bios.log = [](const std::string&) {};
    bios.on_fatal = [](const std::string&) {};
    built_memory = memory.data;
    built_ega.copy_state_from(ega);
  }

  // Back to the machine as built, with a new DOS and an interrupt frame on the stack.
  void reset() {
    std::copy(built_memory.begin(), built_memory.end(), memory.data.begin());
    ega.copy_state_from(built_ega);
    cpu.reset();
    cpu.cycles = 0;
    dos.emplace(memory, bios, Dos::Paths{});
    dos->log = [](const std::string&) {};
    dos->console = [](char) {};
    frame();
  }

  // The stack as an INT from 4009:0123 left it.
  void frame() {
    cpu.regs.ss = kStackSegment;
    cpu.regs.sp = kFrameSp;
    hle::set_saved_word(cpu, 0, 0x0123);
    hle::set_saved_word(cpu, 1, 0x4009);
    hle::set_saved_word(cpu, 2, 0x0202);
  }

  void int21(uint16_t ax) {
    cpu.regs.ax = ax;
    dos->int21(cpu);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig* const rig = new Rig;  // lives for the whole run
  rig->reset();
  const std::vector<uint8_t> image(data, data + size);
  std::string error;
  if (!rig->dos->load_exe(rig->cpu, image, 0x1000, "C:\\ZOLTA.EXE", error)) return 0;
  rig->frame();
  // Block calls driven by the image's last bytes, on the chain the loader wrote.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const uint16_t bx = static_cast<uint16_t>(data[size - 1 - i] << 8 | data[size - 2 - i]);
    rig->cpu.regs.bx = bx;
    rig->cpu.regs.es = static_cast<uint16_t>(0x0FF0 + data[size - 3 - i]);
    static constexpr uint16_t kCalls[] = {0x4800, 0x4900, 0x4A00};
    rig->int21(kCalls[data[size - 4 - i] % 3]);
  }
  return 0;
}
