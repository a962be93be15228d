// The machine's two serial ports: COM1 at 3F8h (IRQ 4) and COM2 at 2F8h (IRQ 3),
// which exist once a link is first attached; the link follows the port whose DTR the game raises.
#include <algorithm>

#include "host/bios_guest.h"
#include "host/machine.h"

namespace zolta::host {

// The first call makes both ports exist for good, even if link is null. Only the UART of
// serial_com gets the link, and the other is cleared, so one link never serves two ports.
void Machine::attach_serial(SerialLink* link) {
  if (!serial_enabled) {
    serial_enabled = true;
    serial_bda();
  }
  serial_link = link;
  serial_link_alive = link != nullptr ? link->lifetime() : std::weak_ptr<const void>();
  uarts[serial_com].link = link;
  uarts[1 - serial_com].link = nullptr;
}

void Machine::serial_bda() {
  hle::poke16(memory, 0x400, 0x3F8);
  hle::poke16(memory, 0x402, 0x2F8);
  // Bits 1 to 3 of this equipment byte hold the number of serial ports; they are set to 2 and the
  // rest kept, so 0Fh becomes 05h.
  hle::poke8(memory, 0x411, static_cast<uint8_t>((hle::peek8(memory, 0x411) & 0xF1) | 0x04));
}

int Machine::serial_port(uint16_t port) const {
  if (!serial_enabled) return -1;
  if (port >= 0x3F8 && port <= 0x3FF) return 0;
  if (port >= 0x2F8 && port <= 0x2FF) return 1;
  return -1;
}

void Machine::drop_dead_link() {
  // Must run before a UART touches its link, since the raw pointer does not keep the link alive.
  if (serial_link != nullptr && serial_link_alive.expired()) attach_serial(nullptr);
}

uint8_t Machine::serial_read(int com, uint16_t port) {
  drop_dead_link();
  const uint8_t value = uarts[com].read(port & 7, emulated_ns());
  serial_irq(com);
  // The access may have created an event earlier than the slice planned for; ending the slice lets
  // run_for schedule it.
  if (serial_next_cycle() < slice_end) end_slice();
  return value;
}

void Machine::serial_write(int com, uint16_t port, uint8_t value) {
  drop_dead_link();
  const int reg = port & 7;
  uarts[com].write(reg, value, emulated_ns());
  // Register 4 is modem control and bit 0 is DTR. Lowering DTR leaves the link where it is; only
  // raising it on the other port moves it.
  if (reg == 4 && (value & 1) && com != serial_com) {
    serial_com = com;  // the game chooses its port by raising DTR
    attach_serial(serial_link);
  }
  serial_irq(0);
  serial_irq(1);
  if (serial_next_cycle() < slice_end) end_slice();
}

// Requests on the rising edge only: an acknowledge clears the irr bit, and a line still high must
// not set it again. A falling line withdraws a request not yet taken.
void Machine::serial_irq(int com) {
  const bool level = uarts[com].interrupt();
  if (level && !com_irq_level[com]) raise_irq(kComIrq[com]);
  if (!level && com_irq_level[com]) lower_irq(kComIrq[com]);
  com_irq_level[com] = level;
}

void Machine::service_serial() {
  if (!serial_enabled) return;
  drop_dead_link();
  const uint64_t now = emulated_ns();
  for (int com = 0; com < 2; ++com) {
    uarts[com].advance(now);
    serial_irq(com);
  }
}

void Machine::flush_serial() {
  drop_dead_link();
  for (Uart& uart : uarts) uart.flush();
}

uint64_t Machine::serial_next_cycle() const {
  if (!serial_enabled) return kNever;
  return std::min(cycle_at_ns(uarts[0].next_event_ns()), cycle_at_ns(uarts[1].next_event_ns()));
}

}  // namespace zolta::host
