// The machine's port map, keyboard controller, port 61h and game port.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/machine.h"

namespace zolta::host {

uint8_t Machine::in8(uint16_t port) {
  if (Ega::handles(port)) return ega.in8(port);
  switch (port) {
    case 0x20:
    case 0x21:
      return pic.in8(port);
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      return pit.in8(port, pit_now());
    case 0x60:
      // Reading frees the latch and starts the gap before the next code. The slice is not ended,
      // so that code arrives at the first slice boundary after the gap. A repeated read returns
      // the same code and restarts the gap.
      key_waiting = false;
      next_key_tick = pit_now() + kKeyGapTicks;
      return key_latch;
    case 0x61:
      return port61_read();
    case 0x64:
      // Bit 0 tells the guest that a scan code is waiting: 15h with one, 14h without.
      return static_cast<uint8_t>(0x14 | (key_waiting ? 1 : 0));
    case 0x201:
      return game_port_read();
    default:
      break;
  }
  if (const int com = serial_port(port); com >= 0) return serial_read(com, port);
  if (port >= 0x2F8 && port <= 0x3FF && (port <= 0x2FF || port >= 0x3F8)) return 0xFF;  // no serial ports yet
  log_once("unhandled port read " + std::to_string(port));
  return 0xFF;
}

void Machine::out8(uint16_t port, uint8_t value) {
  if (Ega::handles(port)) return ega.out8(port, value);
  switch (port) {
    case 0x20:
    case 0x21:
      return pic.out8(port, value);
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      return timer_write(port, value);
    case 0x60:
      // The byte written is ignored. The acknowledge overtakes queued scan codes, but not one
      // already in key_latch.
      keys.push_front(0xFA);  // the controller's acknowledge goes out first
      return;
    case 0x61: {
      const uint64_t now_tick = pit_now();
      port61 = value;
      // The gate changes before speaker.update, which is handed the timer in its new state.
      pit.set_gate2(value & 1, now_tick);
      speaker.update(now_tick, (value & 2) != 0, pit);
      return;
    }
    case 0x64:
    case 0x80:
      return;
    case 0x201:
      joystick_start_tick = pit_now();
      return;
    default:
      break;
  }
  if (const int com = serial_port(port); com >= 0) return serial_write(com, port, value);
  if (port >= 0x2F8 && port <= 0x3FF && (port <= 0x2FF || port >= 0x3F8)) return;  // no serial ports yet
  log_once("unhandled port write " + std::to_string(port));
}

void Machine::timer_write(uint16_t port, uint8_t value) {
  const uint64_t now_tick = pit_now();
  pit.out8(port, value, now_tick);
  // The top two bits of a control byte select the counter, so values up to 3Fh address counter 0:
  // 36h does, B6h does not. The next IRQ 0 may now come sooner than the running slice assumed, so
  // the slice ends and run_for plans again.
  if (port == 0x40 || (port == 0x43 && value <= 0x3F)) {
    next_irq0_tick = pit.next_irq0_after(now_tick);
    end_slice();
  }
  speaker.update(now_tick, (port61 & 2) != 0, pit);
}

uint8_t Machine::port61_read() {
  const uint64_t now_tick = pit_now();
  uint8_t value = port61 & 0x0F;
  // Bit 4 flips every 18 timer ticks, about 15 us, so a guest loop waiting for it to change makes
  // progress.
  if ((now_tick / 18) % 2) value |= 0x10;
  if (pit.output(2, now_tick)) value |= 0x20;
  return value;
}

uint8_t Machine::game_port_read() {
  if (!config.bios.joystick) return 0xFF;
  const uint64_t elapsed = pit_now() - joystick_start_tick;
  // Buttons read as 0 when pressed: joystick_buttons of 1 gives ECh before the axis bits. Bits 2
  // and 3 stay set.
  uint8_t value = static_cast<uint8_t>(0x0C | (~joystick_buttons & 0x0F) << 4);
  for (int axis = 0; axis < 2; ++axis) {
    // A one-shot of 24.2 us at -1, 574.2 us at 0 and 1124.2 us at +1.
    const double us = (joystick_xy[axis] + 1.0) * 1100.0 * 0.5 + 24.2;
    // A centred axis lasts about 685 timer ticks; its bit reads 1 until that many have passed
    // since the last write to port 201h.
    const auto duration = static_cast<uint64_t>(us * static_cast<double>(kPitHz) / 1e6);
    if (duration > elapsed) value |= static_cast<uint8_t>(1 << axis);
  }
  return value;
}

void Machine::key(uint8_t scan_code) { keys.push_back(scan_code); }

void Machine::deliver_key() {
  // run_for calls this between slices. One code is handed over at a time, after the guest has read
  // the previous one and the gap has passed, so a queued burst cannot overwrite key_latch.
  if (key_waiting || keys.empty() || pit_now() < next_key_tick) return;
  key_latch = keys.front();
  keys.pop_front();
  key_waiting = true;
  raise_irq(1);
}

// Appends to out and empties samples, which otherwise keeps growing with each run_for.
void Machine::take_audio(std::vector<int16_t>& out) {
  out.insert(out.end(), samples.begin(), samples.end());
  samples.clear();
}

void Machine::joystick_axes(float x, float y) {
  // std::clamp would let NaN through, and game_port_read converts the result to an unsigned
  // integer. Limiting to -1 also keeps the duration positive.
  auto axis = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); };
  joystick_xy[0] = axis(x);
  joystick_xy[1] = axis(y);
}

}  // namespace zolta::host
