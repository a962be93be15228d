// A bare CPU over its own memory, a port bus that records traffic and an
// interrupt controller whose request line a test raises by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "host/cpu.h"

namespace zolta::host::test {

class RecordingBus : public IoBus {
 public:
  uint8_t in8(uint16_t port) override {
    reads.push_back(port);
    return in_value;
  }
  void out8(uint16_t port, uint8_t value) override {
    writes.emplace_back(port, value);
    if (on_out) on_out(port, value);
  }

  std::function<void(uint16_t, uint8_t)> on_out;
  uint8_t in_value = 0xFF;
  std::vector<uint16_t> reads;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

class ManualPic : public InterruptController {
 public:
  bool irq_pending() const override {
    if (polls_until_pending > 0 && --polls_until_pending == 0) pending = true;
    return pending;
  }
  uint8_t irq_acknowledge() override {
    pending = false;
    ++acknowledged;
    return vector;
  }

  mutable bool pending = false;
  mutable int polls_until_pending = 0;  // when positive, the request rises at that poll
  uint8_t vector = 0x08;
  int acknowledged = 0;
};

class CpuRig : public ::testing::Test {
 protected:
  static constexpr uint16_t kCode = 0x1000;   // code segment of the loaded program
  static constexpr uint16_t kStack = 0x3000;  // SS, with SP at 1000h
  static constexpr uint16_t kData = 0x2000;   // DS and ES

  CpuRig() : cpu(memory, bus) { start_at(0); }

  // Registers as at the start of a test (all others 0), with CS:IP at kCode:ip.
  void start_at(uint16_t ip) {
    cpu.regs = Registers{};
    cpu.regs.cs = kCode;
    cpu.regs.ip = ip;
    cpu.regs.ss = kStack;
    cpu.regs.sp = 0x1000;
    cpu.regs.ds = kData;
    cpu.regs.es = kData;
    cpu.halted = false;
  }

  static uint32_t linear(uint16_t segment, uint16_t offset) { return ((segment << 4) + offset) & 0xFFFFF; }

  void poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) memory.data[address++ & 0xFFFFF] = b;
  }
  void poke16(uint32_t address, uint16_t value) { poke(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}); }
  uint16_t peek16(uint32_t address) const {
    return static_cast<uint16_t>(memory.data[address & 0xFFFFF] | memory.data[(address + 1) & 0xFFFFF] << 8);
  }

  // Places code at CS:IP (default 1000:0000), or at kCode:offset.
  void code(std::initializer_list<uint8_t> bytes) { poke(linear(cpu.regs.cs, cpu.regs.ip), bytes); }
  void code_at(uint16_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) memory.data[linear(kCode, static_cast<uint16_t>(offset + i))] = bytes[i];
  }

  // Points interrupt vector v at seg:off and puts an IRET there.
  void handler(uint8_t vector, uint16_t segment, uint16_t offset) {
    poke16(vector * 4u, offset);
    poke16(vector * 4u + 2, segment);
    poke(linear(segment, offset), {0xCF});
  }

  // Attaches the rig's interrupt controller, whose vector 08h enters an IRET at 0500:0000.
  void attach_pic() {
    cpu.pic = &pic;
    handler(0x08, 0x0500, 0x0000);
  }

  // Runs exactly one instruction (or hook, or interrupt entry) and returns its cycles.
  int64_t step() { return cpu.run(1); }

  Memory memory;
  RecordingBus bus;
  ManualPic pic;
  Cpu cpu;
};

}  // namespace zolta::host::test
