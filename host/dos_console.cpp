// DOS console: character input from the BIOS keyboard buffer (extended keys as two
// reads) and character output to the console sink.
#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"

namespace zolta::host {

void Dos::console_input(Cpu& cpu, bool wait, bool echo) {
  Registers& r = cpu.regs;
  if (pending_scan >= 0) {
    hle::set_low(r.ax, static_cast<uint8_t>(pending_scan));
    pending_scan = -1;
    hle::set_saved_flag(cpu, flag::kZero, false);
    return;
  }
  const int word = bios.read_key(true);
  if (word < 0) {
    if (wait) {
      hle::repeat_int(cpu);
    } else {
      hle::set_low(r.ax, 0);
      hle::set_saved_flag(cpu, flag::kZero, true);
    }
    return;
  }
  const uint8_t ch = static_cast<uint8_t>(word);
  if (ch == 0x00 || ch == 0xE0) {
    pending_scan = word >> 8;
    hle::set_low(r.ax, 0);
  } else {
    hle::set_low(r.ax, ch);
    if (echo) console_out(ch);
  }
  hle::set_saved_flag(cpu, flag::kZero, false);
}

void Dos::console_string(Cpu& cpu) {
  // One full turn of the offset at most, so a string without '$' still ends.
  for (uint32_t i = 0; i < 0x10000; ++i) {
    const uint8_t c = memory.read8(hle::linear(cpu.regs.ds, static_cast<uint16_t>(cpu.regs.dx + i)));
    if (c == '$') return;
    console_out(c);
  }
}

void Dos::console_out(uint8_t c) {
  if (console) console(static_cast<char>(c));
}

}  // namespace zolta::host
