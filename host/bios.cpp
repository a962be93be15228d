/*
 * Builds the emulated BIOS in guest memory and answers its interrupts in the host. install writes
 * the ROM stubs, the vector table and the data area; a served INT then reaches a stub whose escape
 * opcode names the interrupt for handle, and the stub's IRET resumes the guest. The tick count and
 * midnight flag live in the guest's data area, not in this object. Results return in registers or
 * in the FLAGS word saved on the guest stack.
 */
#include "host/bios.h"

#include <cstdio>

#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/ega.h"

namespace zolta::host {
namespace {

using hle::high;
using hle::low;
using hle::peek16;
using hle::peek32;
using hle::peek8;
using hle::poke16;
using hle::poke32;
using hle::poke8;
using hle::set_high;
using hle::set_low;

// The stubs lie end to end, so each offset is the previous one plus that stub's length: the 7
// bytes at 0101h end just before 0108h, and 15 escape stubs of 4 bytes from 0121h end just before
// 015Dh. Adding a vector or lengthening a stub means moving what follows.
constexpr uint16_t kIret = 0x0100;
constexpr uint16_t kIrqEoi = 0x0101;
constexpr uint16_t kTimerStub = 0x0108;
constexpr uint16_t kKeyboardStub = 0x0115;
constexpr uint16_t kFirstEscapeStub = 0x0121;
constexpr uint16_t kCriticalError = 0x015D;

constexpr uint8_t kRomIret[] = {0xCF};
constexpr uint8_t kRomIrqEoi[] = {0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
constexpr uint8_t kRomTimer[] = {0xFB, 0x50, 0x0F, 0xFF, 0x08, 0xCD, 0x1C, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
constexpr uint8_t kRomKeyboard[] = {0x50, 0xE4, 0x60, 0x0F, 0xFF, 0x09, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
constexpr uint8_t kRomCriticalError[] = {0xB0, 0x03, 0xCF};
// Interrupts served by an "escape nn; IRET" stub, in ROM order.
constexpr uint8_t kEscapeVectors[] = {0x00, 0x06, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                      0x16, 0x17, 0x1A, 0x20, 0x21, 0x2F, 0x33};
constexpr char kBiosDate[] = "01/10/88";

template <size_t N>
void put_rom(Memory& memory, uint16_t offset, const uint8_t (&bytes)[N]) {
  for (size_t i = 0; i < N; ++i) memory.data[hle::linear(Bios::kRomSegment, static_cast<uint16_t>(offset + i))] = bytes[i];
}

void put_vector(Memory& memory, uint8_t vector, uint16_t offset) {
  // An entry takes 4 bytes, offset before segment and low byte first: vector 21h fills linear 84h
  // to 87h.
  const uint32_t at = vector * 4u;
  memory.data[at] = low(offset);
  memory.data[at + 1] = high(offset);
  memory.data[at + 2] = low(Bios::kRomSegment);
  memory.data[at + 3] = high(Bios::kRomSegment);
}

// One decimal digit per nibble: 59 gives 59h. Hundreds are dropped, so time_service passes century
// and year separately.
uint8_t bcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) * 16 + value % 10); }

}  // namespace

Bios::Bios(Memory& memory_in, Ega& ega_in, Options options_in) : memory(memory_in), ega(ega_in), options(options_in) {}

void Bios::install() {
  put_rom(memory, kIret, kRomIret);
  put_rom(memory, kIrqEoi, kRomIrqEoi);
  put_rom(memory, kTimerStub, kRomTimer);
  put_rom(memory, kKeyboardStub, kRomKeyboard);
  for (size_t k = 0; k < sizeof kEscapeVectors; ++k) {
    const uint8_t stub[] = {0x0F, 0xFF, kEscapeVectors[k], 0xCF};
    put_rom(memory, static_cast<uint16_t>(kFirstEscapeStub + 4 * k), stub);
  }
  put_rom(memory, kCriticalError, kRomCriticalError);

  // Every vector first gets the bare IRET, so an unserved INT just returns; the more specific
  // stubs must be set after this loop or it would overwrite them.
  for (int v = 0; v < 256; ++v) put_vector(memory, static_cast<uint8_t>(v), kIret);
  for (uint8_t v = 0x0A; v <= 0x0F; ++v) put_vector(memory, v, kIrqEoi);
  put_vector(memory, 0x08, kTimerStub);
  put_vector(memory, 0x09, kKeyboardStub);
  for (size_t k = 0; k < sizeof kEscapeVectors; ++k)
    put_vector(memory, kEscapeVectors[k], static_cast<uint16_t>(kFirstEscapeStub + 4 * k));
  put_vector(memory, 0x24, kCriticalError);

  // The bound leaves out the literal's closing zero, so 8 characters fill FFF5h to FFFCh.
  for (size_t i = 0; i + 1 < sizeof kBiosDate; ++i)
    memory.data[hle::linear(kRomSegment, static_cast<uint16_t>(0xFFF5 + i))] = static_cast<uint8_t>(kBiosDate[i]);
  memory.data[hle::linear(kRomSegment, 0xFFFE)] = 0xFC;

  for (uint32_t a = 0x400; a < 0x500; ++a) memory.data[a] = 0;
  auto word = [this](uint32_t at, uint16_t value) {
    memory.data[at] = low(value);
    memory.data[at + 1] = high(value);
  };
  memory.data[kEquipment] = 0x01;
  memory.data[kEquipment + 1] = options.joystick ? 0x10 : 0x00;
  word(kMemorySize, 0x0280);
  // Equal head and tail mean an empty key buffer. Its ring runs from 001Eh up to but not including
  // 003Eh, 16 words.
  word(kKeyHead, 0x001E);
  word(kKeyTail, 0x001E);
  word(kKeyStart, 0x001E);
  word(kKeyEnd, 0x003E);
  memory.data[kVideoMode] = 0x03;
  word(kColumns, 0x0050);
  word(kPageSize, 0x1000);
  word(0x463, 0x03D4);
  memory.data[0x484] = 0x18;
  word(0x485, 0x0008);
  memory.data[0x487] = 0x60;
  memory.data[0x488] = 0x09;

  ega.set_mode(3, true);
  memory.write_limit = 0xF0000;
}

void Bios::handle(Cpu& cpu, uint8_t n) {
  Registers& r = cpu.regs;
  switch (n) {
    case 0x00:
      fatal(cpu, "divide error");
      break;
    case 0x06:
      fatal(cpu, "invalid opcode");
      break;
    case 0x08: {
      uint32_t count = peek32(memory, kTickCount) + 1;
      // At 1800B0h ticks, one day, the count restarts at 0 and the midnight flag is raised.
      // Testing with >= also catches a larger count stored by the guest.
      if (count >= kTicksPerDay) {
        poke8(memory, kMidnight, 1);
        count = 0;
      }
      poke32(memory, kTickCount, count);
      break;
    }
    case 0x09:
      keyboard_irq(cpu);
      break;
    case 0x10:
      video(cpu);
      break;
    case 0x11:
      r.ax = peek16(memory, kEquipment);
      break;
    case 0x12:
      r.ax = peek16(memory, kMemorySize);
      break;
    case 0x13: {  // disks: only a reset succeeds
      // AX from 0100h up means a non-zero AH: 0201h fails with AH = 1 and carry set.
      const bool failed = r.ax >= 0x0100;
      set_high(r.ax, failed ? 1 : 0);
      // The stub's IRET reloads FLAGS from the stack, so carry must be changed in the saved word;
      // a change to the live flags would be lost.
      hle::set_saved_flag(cpu, flag::kCarry, failed);
      break;
    }
    case 0x14:
      set_high(r.ax, 0x80);
      break;
    case 0x15:
      // Function 88h reports 0 KB of extended memory; other functions are refused with AH = 86h
      // and carry set.
      if (high(r.ax) == 0x88) {
        r.ax = 0;
        hle::set_saved_flag(cpu, flag::kCarry, false);
      } else {
        set_high(r.ax, 0x86);
        hle::set_saved_flag(cpu, flag::kCarry, true);
      }
      break;
    case 0x16:
      keyboard_service(cpu);
      break;
    case 0x17:
      set_high(r.ax, 0x08);
      break;
    case 0x1A:
      time_service(cpu);
      break;
    case 0x2F:
      break;
    case 0x33:
      mouse_service(cpu);
      break;
    default:
      log_once("unhandled BIOS callback " + std::to_string(n));
      break;
  }
}

void Bios::time_service(Cpu& cpu) {
  Registers& r = cpu.regs;
  const RealTime t = now();
  const uint8_t ah = high(r.ax);
  switch (ah) {
    case 0x00:
      r.cx = peek16(memory, kTickCount + 2);
      r.dx = peek16(memory, kTickCount);
      set_low(r.ax, peek8(memory, kMidnight));
      // Reading the ticks clears the midnight flag, so a passed midnight is reported only once.
      poke8(memory, kMidnight, 0);
      return;
    case 0x01:
      poke16(memory, kTickCount + 2, r.cx);
      poke16(memory, kTickCount, r.dx);
      poke8(memory, kMidnight, 0);
      return;
    case 0x02:
      // Packed as BCD pairs: 14:05 gives CX = 1405h.
      r.cx = static_cast<uint16_t>(bcd(t.hour) << 8 | bcd(t.minute));
      r.dx = static_cast<uint16_t>(bcd(t.second) << 8);
      break;
    case 0x04:
      r.cx = static_cast<uint16_t>(bcd(t.year / 100) << 8 | bcd(t.year % 100));
      r.dx = static_cast<uint16_t>(bcd(t.month) << 8 | bcd(t.day));
      break;
    default:
      break;
  }
  hle::set_saved_flag(cpu, flag::kCarry, false);
}

void Bios::log_once(const std::string& message) { hle::log_once(log, logged, message); }

RealTime Bios::now() const { return clock ? clock() : RealTime{}; }

// Reports the CS:IP that the interrupt saved on the guest stack, so it must run before anything
// changes that frame.
void Bios::fatal(Cpu& cpu, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at %04X:%04X", what, hle::saved_word(cpu, 1), hle::saved_word(cpu, 0));
  if (on_fatal) on_fatal(text);
}

}  // namespace zolta::host
