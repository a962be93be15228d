#include "host/pic.h"

#include <bit>

namespace zolta::host {

int Pic::next_irq() const {
  // Polled before every instruction: the usual answer, nothing requested, costs one test.
  const unsigned requested = static_cast<unsigned>(irr & ~imr) & 0xFFu;
  if (requested == 0) return -1;
  const int level = std::countr_zero(requested);
  // A level in service blocks itself and every lower-priority level.
  const unsigned blocking = isr & ((2u << level) - 1);
  return blocking != 0 ? -1 : level;
}

bool Pic::irq_pending() const { return next_irq() >= 0; }

uint8_t Pic::irq_acknowledge() {
  const int level = next_irq();
  if (level < 0) return static_cast<uint8_t>(vector_base + 7);  // spurious IRQ 7
  const uint8_t bit = static_cast<uint8_t>(1u << level);
  irr = static_cast<uint8_t>(irr & ~bit);
  isr = static_cast<uint8_t>(isr | bit);
  return static_cast<uint8_t>(vector_base + level);
}

uint8_t Pic::in8(uint16_t port) const {
  if (port == 0x21) return imr;
  return read_isr ? isr : irr;
}

void Pic::out8(uint16_t port, uint8_t value) {
  if (port != 0x20) {
    switch (init_step) {
      case 2:
        vector_base = static_cast<uint8_t>(value & 0xF8);
        init_step = icw4_expected ? 3 : 0;
        break;
      case 3:
        init_step = 0;  // ICW4: nothing in it matters here
        break;
      default:
        imr = value;
        break;
    }
    return;
  }
  if ((value & 0x10) != 0) {  // ICW1
    init_step = 2;
    icw4_expected = (value & 0x01) != 0;
    isr = 0;
    imr = 0;
    read_isr = false;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if ((value & 0x02) != 0) read_isr = (value & 0x01) != 0;
    return;
  }
  // OCW2: only the two end-of-interrupt forms do anything.
  switch (value & 0xE0) {
    case 0x60:
      isr = static_cast<uint8_t>(isr & ~(1u << (value & 7)));
      break;
    case 0x20:
      isr = static_cast<uint8_t>(isr & (isr - 1));  // lowest set bit
      break;
    default:
      break;
  }
}

}  // namespace zolta::host
