// Guest-memory helpers of the emulated BIOS and DOS services: little-endian words,
// zero-terminated strings and the FLAGS and IP words an INT saved on the guest stack.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/memory.h"

namespace zolta::host::hle {

inline uint32_t linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & Memory::kMask;
}

// Direct reads of `data` (the vector table, the BIOS data area, the stack).
inline uint8_t peek8(const Memory& memory, uint32_t address) { return memory.data[address & Memory::kMask]; }
inline uint16_t peek16(const Memory& memory, uint32_t address) {
  return static_cast<uint16_t>(peek8(memory, address) | peek8(memory, address + 1) << 8);
}
inline uint32_t peek32(const Memory& memory, uint32_t address) {
  return peek16(memory, address) | static_cast<uint32_t>(peek16(memory, address + 2)) << 16;
}
inline void poke8(Memory& memory, uint32_t address, uint8_t value) { memory.write8(address, value); }
inline void poke16(Memory& memory, uint32_t address, uint16_t value) {
  memory.write8(address, static_cast<uint8_t>(value));
  memory.write8(address + 1, static_cast<uint8_t>(value >> 8));
}
inline void poke32(Memory& memory, uint32_t address, uint32_t value) {
  poke16(memory, address, static_cast<uint16_t>(value));
  poke16(memory, address + 2, static_cast<uint16_t>(value >> 16));
}

// A word at segment:offset whose high byte wraps within the segment.
inline uint16_t peek16(const Memory& memory, uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(peek8(memory, linear(segment, offset)) |
                               peek8(memory, linear(segment, static_cast<uint16_t>(offset + 1))) << 8);
}
inline void poke16(Memory& memory, uint16_t segment, uint16_t offset, uint16_t value) {
  memory.write8(linear(segment, offset), static_cast<uint8_t>(value));
  memory.write8(linear(segment, static_cast<uint16_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}

// The bytes at segment:offset+i (offset wrapping at 16 bits) up to the first 0 or max bytes.
std::string read_asciiz(Memory& memory, uint16_t segment, uint16_t offset, size_t max);

// The frame an INT pushed: IP at SS:SP, CS at SS:SP+2, FLAGS at SS:SP+4.
inline uint16_t saved_word(const Cpu& cpu, uint16_t index) {
  return peek16(cpu.memory, cpu.regs.ss, static_cast<uint16_t>(cpu.regs.sp + 2 * index));
}
inline void set_saved_word(Cpu& cpu, uint16_t index, uint16_t value) {
  poke16(cpu.memory, cpu.regs.ss, static_cast<uint16_t>(cpu.regs.sp + 2 * index), value);
}
inline void set_saved_flag(Cpu& cpu, uint16_t mask, bool on) {
  const uint16_t flags = saved_word(cpu, 2);
  set_saved_word(cpu, 2, static_cast<uint16_t>(on ? flags | mask : flags & ~mask));
}
// Makes the guest run its INT instruction again on return (a wait done in the guest).
inline void repeat_int(Cpu& cpu) { set_saved_word(cpu, 0, static_cast<uint16_t>(saved_word(cpu, 0) - 2)); }

// How many different messages one once-list passes: a program that asks for ever new
// things that aren't there (ports, names) is told of in its first ones.
inline constexpr size_t kMaxOnceLines = 256;

// Passes message to log unless it was passed before or the list is full (nothing
// happens without a log).
inline void log_once(const std::function<void(const std::string&)>& log, std::vector<std::string>& logged,
                     const std::string& message) {
  if (!log || logged.size() >= kMaxOnceLines || std::find(logged.begin(), logged.end(), message) != logged.end())
    return;
  logged.push_back(message);
  log(logged.size() < kMaxOnceLines ? message : message + " (no more such lines are logged)");
}

inline uint8_t low(uint16_t value) { return static_cast<uint8_t>(value); }
inline uint8_t high(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
inline void set_low(uint16_t& reg, uint8_t value) { reg = static_cast<uint16_t>((reg & 0xFF00) | value); }
inline void set_high(uint16_t& reg, uint8_t value) { reg = static_cast<uint16_t>((reg & 0x00FF) | value << 8); }

}  // namespace zolta::host::hle
