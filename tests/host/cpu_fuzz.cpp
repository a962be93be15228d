// Fuzz target of the CPU: random instruction bytes from a random register state,
// with the video window, journal, read-only top, interrupt controller, escape
// callback and hooks switched on by the input, run for a bounded number of cycles.
// The CPU and its memory are built once; each input starts from zeroed memory,
// reset registers and no hooks, as a fresh CPU would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/cpu.h"

namespace {

using zolta::host::Cpu;
using zolta::host::InterruptController;
using zolta::host::IoBus;
using zolta::host::Memory;
using zolta::host::VideoMemory;

class Bus : public IoBus {
 public:
  uint8_t in8(uint16_t port) override { return static_cast<uint8_t>(port * 7 + 1); }
  void out8(uint16_t, uint8_t) override {}
};

// 64 KiB of video memory; any offset outside it would be a decoder fault.
class Video : public VideoMemory {
 public:
  uint8_t vram_read(uint32_t offset) override { return plane.at(offset); }
  void vram_write(uint32_t offset, uint8_t value) override { plane.at(offset) = value; }
  std::vector<uint8_t> plane = std::vector<uint8_t>(0x10000, 0);
};

class Pic : public InterruptController {
 public:
  bool irq_pending() const override { return (++polls & 0x3F) == 0; }
  uint8_t irq_acknowledge() override { return vector++; }
  mutable uint32_t polls = 0;
  uint8_t vector = 0;
};

// Everything one input runs on, built once for the whole fuzzing run.
struct Rig {
  Memory memory;
  Bus bus;
  Video video;
  Pic pic;
  std::vector<Memory::JournalEntry> journal;
  Cpu cpu{memory, bus};

  // Back to the state of a newly built rig.
  void reset() {
    std::memset(memory.data.data(), 0, memory.data.size());
    memory.journal = nullptr;
    memory.video = nullptr;
    memory.write_limit = Memory::kSize;
    std::memset(video.plane.data(), 0, video.plane.size());
    pic.polls = 0;
    pic.vector = 0;
    journal.clear();
    cpu.reset();
    cpu.pic = nullptr;
    cpu.escape = nullptr;
    cpu.cycles = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 29;  // fourteen registers and an options byte
  if (size < kHeader) return 0;
  static Rig* const rig = new Rig;  // lives for the whole run
  rig->reset();
  Memory& memory = rig->memory;
  Cpu& cpu = rig->cpu;
  uint64_t self_removing = 0;

  uint16_t regs[14];
  std::memcpy(regs, data, sizeof regs);
  std::memcpy(&cpu.regs, regs, sizeof regs);
  const uint8_t options = data[28];
  const uint8_t* payload = data + kHeader;
  const size_t length = size - kHeader;

  // The payload becomes the code at CS:IP, the interrupt vector table and the data at DS:0.
  const auto place = [&](uint32_t at) {
    for (size_t i = 0; i < length; ++i) memory.data[(at + i) & Memory::kMask] = payload[i];
  };
  place(((static_cast<uint32_t>(cpu.regs.cs) << 4) + cpu.regs.ip) & Memory::kMask);
  place(0);
  place(static_cast<uint32_t>(cpu.regs.ds) << 4);

  if (options & 0x01) memory.video = &rig->video;
  if (options & 0x02) memory.journal = &rig->journal;
  if (options & 0x04) cpu.pic = &rig->pic;
  if (options & 0x08) memory.write_limit = 0xF0000;
  if (options & 0x10) {
    cpu.escape = [](Cpu& c, uint8_t number) {
      c.regs.ax = number;
      if (number == 0x20) c.stop = true;
    };
  }
  const uint32_t at = ((static_cast<uint32_t>(cpu.regs.cs) << 4) + cpu.regs.ip + (options >> 6)) & Memory::kMask;
  if (options & 0x20) {
    self_removing = cpu.add_watch(at, [&self_removing](Cpu& c) {
      c.regs.bx ^= 0x5555;
      c.remove_watch(self_removing);
    });
    cpu.set_watch(at + 1, [](Cpu& c) { c.regs.dx += 1; });
    cpu.set_code_hook(at + 3, [](Cpu& c) { c.regs.ip = static_cast<uint16_t>(c.regs.ip + 1); });
  }

  for (int slice = 0; slice < 4; ++slice) cpu.run(2500);
  memory.undo_journal();
  if (options & 0x20) {
    cpu.remove_watch(self_removing);
    cpu.clear_watch(at + 1);
    cpu.clear_code_hook(at + 3);
  }
  return 0;
}
