// The port interface through which a CPU reaches its devices, and the interrupt
// source it polls between instructions.
#pragma once

#include <cstdint>

namespace zolta::host {

class IoBus {
 public:
  virtual ~IoBus() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access is always two byte accesses, low byte first.
  virtual uint16_t in16(uint16_t port) {
    const uint8_t low = in8(port);
    const uint8_t high = in8(static_cast<uint16_t>(port + 1));
    return static_cast<uint16_t>(high << 8 | low);
  }
  virtual void out16(uint16_t port, uint16_t value) {
    out8(port, static_cast<uint8_t>(value & 0xFF));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
};

class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual bool irq_pending() const = 0;
  virtual uint8_t irq_acknowledge() = 0;  // the vector to enter

  // True when irq_pending()'s answer changes only through a port access, an escape
  // call, a hook or code run between runs of the CPU (never through guest memory, the
  // video window's included), as with the PC's controller: the CPU then asks once
  // before a stretch of instructions and again after each port access in it, not
  // before every instruction.
  bool steady = false;
};

}  // namespace zolta::host
