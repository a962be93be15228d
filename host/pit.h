// The 8254 programmable interval timer (ports 40h-43h): three counters whose
// counts and outputs are computed from their load times in 1,193,182 Hz ticks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zolta::host {

class Pit {
 public:
  struct Channel {
    uint8_t mode = 3;         // counting mode 0-5
    uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
    uint32_t reload = 0x10000;  // 1 to 10000h (a written 0 means 10000h)
    uint64_t start = 0;       // tick of the last load or rising gate
    bool gate = true;
    bool write_high_next = false;
    bool read_high_next = false;
    bool latched = false;
    uint16_t latch_value = 0;
    uint8_t low_byte = 0;
  };

  Pit();

  uint16_t count(int channel, uint64_t now) const;
  bool output(int channel, uint64_t now) const;
  // Tick of counter 0's next rising output strictly after now; kNever when none.
  uint64_t next_irq0_after(uint64_t now) const;

  uint8_t in8(uint16_t port, uint64_t now);
  void out8(uint16_t port, uint8_t value, uint64_t now);
  void set_gate2(bool level, uint64_t now);

  std::array<Channel, 3> channels;
};

}  // namespace zolta::host
