// The emulated 80286 in real mode: registers, the cycle counter, the run loop with
// hardware interrupts, and the code hooks and watches at 20-bit linear addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/io_bus.h"
#include "host/memory.h"
#include "host/registers.h"

namespace zolta::host {

class Cpu {
 public:
  using Hook = std::function<void(Cpu&)>;

  Cpu(Memory& memory, IoBus& io);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  void reset();
  // Runs until `cycles` reaches cycles + budget; returns the cycles executed.
  int64_t run(int64_t budget);
  void interrupt(uint8_t vector);
  void push16(uint16_t value);
  uint16_t pop16();

  uint64_t add_watch(uint32_t address, Hook callback);
  void remove_watch(uint64_t id);
  void set_watch(uint32_t address, Hook callback);
  void clear_watch(uint32_t address);
  void set_code_hook(uint32_t address, Hook callback);
  void clear_code_hook(uint32_t address);

  struct Impl;

  Registers regs;
  std::unique_ptr<Impl> impl;
  Memory& memory;
  IoBus& io;
  InterruptController* pic = nullptr;
  std::function<void(Cpu&, uint8_t)> escape;
  uint64_t cycles = 0;
  bool halted = false;
  bool stop = false;
};

}  // namespace zolta::host
