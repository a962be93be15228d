/*
 * Works out every answer from a channel's mode, reload and start tick, so nothing has to be
 * stepped as time passes. out8() and set_gate2() set the start tick; count(), output() and
 * next_irq0_after() derive the phase from it and the tick passed in. in8() changes state too: it
 * alternates between low and high byte and releases a latched count.
 */
#include "host/pit.h"

#include "host/clock.h"

namespace zolta::host {

namespace {

uint64_t elapsed(const Pit::Channel& c, uint64_t now) { return now >= c.start ? now - c.start : 0; }

}  // namespace

Pit::Pit() { channels[2].gate = false; }

uint16_t Pit::count(int channel, uint64_t now) const {
  const Channel& c = channels.at(static_cast<size_t>(channel));
  const uint64_t r = c.reload;
  const uint64_t e = elapsed(c, now);
  // With the gate low the periodic modes stand still at the reload value.
  if (!c.gate && (c.mode == 2 || c.mode == 3)) return static_cast<uint16_t>(r);
  switch (c.mode) {
    case 2:
      return static_cast<uint16_t>(r - e % r);
    case 3: {
      const uint64_t p = e % r;
      const uint64_t h = (r + 1) / 2;
      // Mode 3 counts down by two, once for each half of the wave: r = 5 gives h = 3 and the
      // counts 5, 3, 1, then 5, 3.
      return static_cast<uint16_t>(p < h ? r - 2 * p : r + 2 * h - 2 * p);
    }
    default:
      // The cast wraps modulo 65536, so the count runs on through FFFFh after zero.
      return static_cast<uint16_t>(r - e);
  }
}

bool Pit::output(int channel, uint64_t now) const {
  const Channel& c = channels.at(static_cast<size_t>(channel));
  if (!c.gate) return c.mode != 0;
  const uint64_t r = c.reload;
  const uint64_t e = elapsed(c, now);
  switch (c.mode) {
    case 0:
      return e >= r;
    case 2:
      return e % r != r - 1;
    case 3:
      return e % r < (r + 1) / 2;
    default:
      return true;
  }
}

uint64_t Pit::next_irq0_after(uint64_t now) const {
  const Channel& c = channels[0];
  if (!c.gate || c.write_high_next) return kNever;
  const uint64_t r = c.reload;
  switch (c.mode) {
    case 2:
    case 3:
      // Strictly after now: start 100, reload 10 and now 120 give 100 + 10 x 3 = 130, not 120.
      return c.start + r * (elapsed(c, now) / r + 1);
    case 0:
      return now < c.start + r ? c.start + r : kNever;
    default:
      return kNever;
  }
}

uint8_t Pit::in8(uint16_t port, uint64_t now) {
  const int index = port & 3;
  if (index == 3) return 0xFF;
  Channel& c = channels[static_cast<size_t>(index)];
  const uint16_t v = c.latched ? c.latch_value : count(index, now);
  const auto low = static_cast<uint8_t>(v & 0xFF);
  const auto high = static_cast<uint8_t>(v >> 8);
  switch (c.access) {
    case 1:
      c.latched = false;
      return low;
    case 2:
      c.latched = false;
      return high;
    default:
      if (!c.read_high_next) {
        c.read_high_next = true;
        return low;
      }
      c.read_high_next = false;
      c.latched = false;
      return high;
  }
}

void Pit::out8(uint16_t port, uint8_t value, uint64_t now) {
  const int index = port & 3;
  if (index == 3) {
    const int target = value >> 6;
    if (target == 3) return;  // read-back command: not supported
    Channel& c = channels[static_cast<size_t>(target)];
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      // A second latch command before the first value is read out changes nothing.
      if (!c.latched) {
        c.latch_value = count(target, now);
        c.latched = true;
        c.read_high_next = false;
      }
      return;
    }
    uint8_t mode = (value >> 1) & 7;
    // Modes 6 and 7 are aliases of 2 and 3.
    if (mode >= 6) mode = static_cast<uint8_t>(mode - 4);
    c.access = access;
    c.mode = mode;
    c.write_high_next = false;
    c.read_high_next = false;
    c.latched = false;
    return;
  }
  Channel& c = channels[static_cast<size_t>(index)];
  uint32_t reload = 0;
  switch (c.access) {
    case 1:
      reload = value;
      break;
    case 2:
      reload = static_cast<uint32_t>(value) << 8;
      break;
    default:
      // The low byte is only held; the old reload and start stay in force until the high byte
      // completes the pair.
      if (!c.write_high_next) {
        c.low_byte = value;
        c.write_high_next = true;
        return;
      }
      reload = static_cast<uint32_t>(value) << 8 | c.low_byte;
      c.write_high_next = false;
      break;
  }
  // Keeping the reload above zero also keeps the divisions by it valid.
  c.reload = reload == 0 ? 0x10000 : reload;
  c.start = now;
}

void Pit::set_gate2(bool level, uint64_t now) {
  Channel& c = channels[2];
  // Only a rising edge restarts the count; repeating a high level leaves the phase alone.
  if (level && !c.gate) c.start = now;
  c.gate = level;
}

}  // namespace zolta::host
