// The CPU's private state: what survives between instructions (the IRQ shadow,
// machine status word, descriptor-table registers) and the tables of hooks and
// watches. The per-instruction decoder state lives in cpu_step.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/cpu.h"

namespace zolta::host {

struct Cpu::Impl {
  struct WatchEntry {
    uint64_t id;
    std::shared_ptr<const Hook> callback;
  };

  explicit Impl(Cpu& owner) : cpu(owner), hook_bits(Memory::kSize / 8, 0) {}

  // Runs the watches and the code hook of CS:IP, whose bit in hook_bits is set;
  // true when the instruction is taken care of.
  bool run_hook();
  // Back to the state after construction (hook tables excepted).
  void reset_state();
  void update_hook_bit(uint32_t address);
  // Whether any address of the 64 KiB segment at this base has its hook bit set.
  bool segment_hooked(uint32_t base) const {
    for (uint32_t page = base >> 12; page <= (base + 0xFFFF) >> 12; ++page) {
      if (hooked_in_page[page & 0xFF] != 0) return true;
    }
    return false;
  }
  void erase_watch(uint64_t id);

  Cpu& cpu;

  bool irq_shadow = false;  // MOV SS, POP SS or STI: the next instruction cannot be interrupted
  uint16_t msw = 0xFFF0;
  uint32_t gdt_base = 0;
  uint32_t idt_base = 0;
  uint16_t gdt_limit = 0;
  uint16_t idt_limit = 0x3FF;

  std::vector<uint8_t> hook_bits;  // one bit per linear address with a code hook or a watch
  std::array<uint16_t, 256> hooked_in_page{};  // addresses with their bit set, per 4 KiB page
  std::unordered_map<uint32_t, std::shared_ptr<const Hook>> code_hooks;
  std::unordered_map<uint32_t, std::vector<WatchEntry>> watches;
  std::unordered_map<uint64_t, uint32_t> watch_addresses;
  std::unordered_map<uint32_t, uint64_t> named_watches;
  uint64_t next_watch_id = 1;
  uint64_t deadline = 0;   // cycle count at which the current run ends
  bool has_hooks = false;  // either table is non-empty
  uint64_t fast_target = 0;  // the run loop's back-to-back stretch ends here; 0 ends it at once
};

}  // namespace zolta::host
