// The PC/AT's 8259 interrupt controller (ports 20h and 21h): fully nested, fixed
// priority with IRQ 0 highest; devices raise a request by setting a bit of irr.
#pragma once

#include <cstdint>

#include "host/io_bus.h"

namespace zolta::host {

class Pic final : public InterruptController {
 public:
  Pic() { steady = true; }  // its state changes only through its fields and ports

  bool irq_pending() const override;
  uint8_t irq_acknowledge() override;  // the vector to enter; base + 7 when nothing is due
  int next_irq() const;                // the level an acknowledge would take, -1 for none

  uint8_t in8(uint16_t port) const;
  void out8(uint16_t port, uint8_t value);  // port 20h is the command port, any other the data port

  uint8_t irr = 0;          // request register, bit n = IRQ n
  uint8_t isr = 0;          // in-service register
  uint8_t imr = 0;          // mask register
  uint8_t vector_base = 8;  // vector of IRQ 0
  uint32_t init_step = 0;   // 0 ready, 2 expecting ICW2, 3 expecting ICW4
  bool icw4_expected = false;
  bool read_isr = false;  // a read of port 20h gives isr rather than irr
};

}  // namespace zolta::host
