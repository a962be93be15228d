/*
 * Answers the DOS interrupts 20h and 21h of the emulated program in host code. int21 dispatches on
 * AH, settles small requests directly in registers and guest memory, and passes console, file and
 * memory block requests to other methods. Results return in the CPU registers, and ok and fail add
 * the carry flag that tells the program whether a call succeeded. Termination requests end in
 * end_program, which stops the CPU.
 */
#include "host/dos.h"

#include <string>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"

namespace zolta::host {

using hle::high;
using hle::low;
using hle::set_high;
using hle::set_low;

Dos::Dos(Memory& memory_in, Bios& bios_in, Paths paths_in)
    : memory(memory_in), bios(bios_in), paths(std::move(paths_in)) {}

Dos::~Dos() {
  // Both callbacks are cleared first so that close_all cannot report through them during
  // destruction.
  log = nullptr;
  warn = nullptr;
  close_all();
}

void Dos::int20(Cpu& cpu) { end_program(cpu, 0); }

void Dos::int21(Cpu& cpu) {
  Registers& r = cpu.regs;
  const uint8_t ah = high(r.ax);
  const uint8_t al = low(r.ax);
  switch (ah) {
    case 0x00: end_program(cpu, 0); break;
    case 0x01: console_input(cpu, true, true); break;
    case 0x02: console_out(low(r.dx)); break;
    case 0x06:
      if (low(r.dx) == 0xFF)
        console_input(cpu, false, false);
      else
        console_out(low(r.dx));
      break;
    case 0x07:
    case 0x08: console_input(cpu, true, false); break;
    case 0x09: console_string(cpu); break;
    case 0x0B: set_low(r.ax, (bios.read_key(false) >= 0 || pending_scan >= 0) ? 0xFF : 0x00); break;
    case 0x0C:
      // Moving the head up to the tail empties the key buffer without erasing it. The function
      // named in AL then runs through a second int21 call; 0Ch itself is not accepted there, so
      // the nesting ends after one level.
      hle::poke16(memory, Bios::kKeyHead, hle::peek16(memory, Bios::kKeyTail));
      pending_scan = -1;
      if (al == 0x01 || al == 0x06 || al == 0x07 || al == 0x08) {
        set_high(r.ax, al);
        int21(cpu);
      }
      break;
    case 0x0E: set_low(r.ax, 5); break;
    case 0x19: set_low(r.ax, 2); break;
    case 0x1A:
      dta_segment = r.ds;
      dta_offset = r.dx;
      break;
    case 0x25:
      // A vector takes four bytes, offset before segment: for AL=21h they go to 84h and 86h.
      hle::poke16(memory, al * 4u, r.dx);
      hle::poke16(memory, al * 4u + 2, r.ds);
      break;
    case 0x2A: {
      const RealTime t = now();
      r.cx = static_cast<uint16_t>(t.year);
      r.dx = static_cast<uint16_t>(t.month << 8 | t.day);
      set_low(r.ax, static_cast<uint8_t>(weekday(t.year, t.month, t.day)));
      break;
    }
    case 0x2C: {
      const RealTime t = now();
      r.cx = static_cast<uint16_t>(t.hour << 8 | t.minute);
      r.dx = static_cast<uint16_t>(t.second << 8 | t.hundredths);
      break;
    }
    case 0x2F:
      r.es = dta_segment;
      r.bx = dta_offset;
      break;
    case 0x30:
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x33:
      if (al == 0x00) set_low(r.dx, 0);
      // Drives count from 1 here, so 3 is C:, whereas function 19h counts from 0 and reports C: as
      // 2.
      if (al == 0x05) set_low(r.dx, 3);
      break;
    case 0x35:
      r.bx = hle::peek16(memory, al * 4u);
      r.es = hle::peek16(memory, al * 4u + 2);
      break;
    case 0x3B: ok(cpu); break;
    case 0x3C: open(cpu, true); break;
    case 0x3D: open(cpu, false); break;
    case 0x3E: close(cpu); break;
    case 0x3F: read(cpu); break;
    case 0x40: write(cpu); break;
    case 0x41: remove(cpu); break;
    case 0x42: seek(cpu); break;
    case 0x43: attributes(cpu); break;
    case 0x44:
      // Bit 7 marks a character device: it is set in 80D3h for the handles below kFirstFileHandle
      // and clear in 0002h for files.
      if (al == 0x00) r.dx = r.bx < kFirstFileHandle ? 0x80D3 : 0x0002;
      if (al == 0x08) r.ax = 1;
      ok(cpu);
      break;
    case 0x47:
      hle::poke8(memory, hle::linear(r.ds, r.si), 0);
      ok(cpu);
      break;
    case 0x48: allocate(cpu); break;
    case 0x49: release(cpu); break;
    case 0x4A: resize(cpu); break;
    case 0x4C: end_program(cpu, al); break;
    case 0x4D: r.ax = static_cast<uint16_t>(exit_code); break;
    case 0x50: psp = r.bx; break;
    case 0x51:
    case 0x62: r.bx = psp; break;
    case 0x58:
      if (al == 0x00) r.ax = 0;
      ok(cpu);
      break;
    case 0x59: r.ax = last_error; break;
    default:
      // AH is logged in decimal, so function 5Bh appears as 91.
      log_once("unhandled INT 21h AH=" + std::to_string(ah));
      fail(cpu, kInvalidFunction);
      break;
  }
}

void Dos::ok(Cpu& cpu) { hle::set_saved_flag(cpu, flag::kCarry, false); }

// The code is also kept for function 59h. ok() leaves it alone, so a later success does not erase
// it.
void Dos::fail(Cpu& cpu, uint16_t code) {
  last_error = code;
  cpu.regs.ax = code;
  hle::set_saved_flag(cpu, flag::kCarry, true);
}

void Dos::log_once(const std::string& message) { hle::log_once(log, logged, message); }

void Dos::end_program(Cpu& cpu, uint32_t code) {
  close_all();
  exited = true;
  exit_code = code;
  cpu.stop = true;
}

RealTime Dos::now() const { return clock ? clock() : RealTime{}; }

// Returns 0 for Sunday. January and February count towards the previous year, which puts the leap
// day last. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and the remainder 5 is
// Friday.
int weekday(int year, int month, int day) {
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int y = month < 3 ? year - 1 : year;
  return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[(month - 1) % 12] + day) % 7;
}

}  // namespace zolta::host
