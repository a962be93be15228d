// The BIOS keyboard: IRQ 1 translation of scan codes, the type-ahead buffer and INT 16h.
#include <cstdint>
#include <string>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"

namespace zolta::host {
namespace {

using hle::high;
using hle::peek16;
using hle::peek8;
using hle::poke16;
using hle::poke8;
using hle::set_low;

// Linear address of segment 40h. The head and tail offsets are relative to it, so read_key and
// push_key add it before touching a slot.
constexpr uint32_t kBdaBase = 0x400;
constexpr uint8_t kLastTableCode = 0x39;

// Scan codes 00h-39h of the US layout, scan code set 1.
constexpr char kNormal[kLastTableCode + 1] = {
    0,    0x1B, '1', '2',  '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 0x08, 0x09,
    'q',  'w',  'e', 'r',  't', 'y', 'u', 'i', 'o', 'p', '[', ']', 0x0D, 0,  'a',  's',
    'd',  'f',  'g', 'h',  'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b',  'n',  'm', ',',  '.', '/', 0,   '*', 0,   ' '};
constexpr char kShifted[kLastTableCode + 1] = {
    0,    0x1B, '!', '@',  '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 0x08, 0,
    'Q',  'W',  'E', 'R',  'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 0x0D, 0,  'A',  'S',
    'D',  'F',  'G', 'H',  'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B',  'N',  'M', '<',  '>', '?', 0,   '*', 0,   ' '};

constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The order matters: Shift picks the table, then Caps Lock flips letters only, so both together
// give lower case again. Ctrl and Alt come last and override the rest. A result of 0 leaves the
// key known by its scan code alone.
uint8_t character_of(uint8_t code, bool extended, uint8_t shift) {
  if (extended) return code == 0x1C ? 0x0D : code == 0x35 ? 0x2F : 0;
  if (code > kLastTableCode) return code == 0x4A ? 0x2D : code == 0x4E ? 0x2B : 0;
  uint8_t c = static_cast<uint8_t>((shift & (kRightShift | kLeftShift)) ? kShifted[code] : kNormal[code]);
  if ((shift & 0x40) && is_letter(c)) c ^= 0x20;
  // For Ctrl+C, 'c' is 63h and 63h & 1Fh gives 03h. Characters below 40h, such as the digits, give
  // 0.
  if (shift & kCtrl) c = c < 0x40 ? 0 : static_cast<uint8_t>(c & 0x1F);
  if (shift & kAlt) c = 0;
  return c;
}

// Steps one word and wraps, with both bounds read from guest memory: in a buffer from 1Eh to 3Eh,
// 3Ch is followed by 1Eh.
uint16_t next_slot(const Memory& memory, uint16_t offset) {
  const uint16_t next = static_cast<uint16_t>(offset + 2);
  return next >= peek16(memory, Bios::kKeyEnd) ? peek16(memory, Bios::kKeyStart) : next;
}

}  // namespace

void Bios::keyboard_irq(Cpu& cpu) {
  const uint8_t byte = static_cast<uint8_t>(cpu.regs.ax);
  if (byte == 0xE0) {
    // The prefix arrives as a byte of its own, so it is remembered for the next call, which uses
    // it up.
    e0_prefix = true;
    return;
  }
  const bool extended = e0_prefix;
  e0_prefix = false;
  const uint8_t code = byte & 0x7F;
  const bool release = (byte & 0x80) != 0;
  uint8_t shift = peek8(memory, kShiftFlags);
  auto set_bit = [&](uint8_t bit, bool on) { shift = static_cast<uint8_t>(on ? shift | bit : shift & ~bit); };

  switch (code) {
    case 0x1D: set_bit(kCtrl, !release); break;
    case 0x38: set_bit(kAlt, !release); break;
    // Keyboards send E0 2A and E0 36 around some grey keys by themselves; these must not change
    // the state of the real Shift keys.
    case 0x2A: if (!extended) set_bit(kLeftShift, !release); break;
    case 0x36: if (!extended) set_bit(kRightShift, !release); break;
    case 0x3A: if (!release) shift ^= 0x40; break;
    case 0x45: if (!release) shift ^= 0x20; break;
    case 0x46: if (!release) shift ^= 0x10; break;
    default:
      // Scan code high, character low: A without modifiers queues 1E61h.
      if (!release) push_key(static_cast<uint16_t>(code << 8 | character_of(code, extended, shift)));
      return;
  }
  poke8(memory, kShiftFlags, shift);
}

void Bios::keyboard_service(Cpu& cpu) {
  Registers& r = cpu.regs;
  const uint8_t ah = high(r.ax);
  switch (ah) {
    case 0x00:
    case 0x10: {
      const int word = read_key(true);
      // AX is left alone here, so the function number is still in AH when repeat_int deals with
      // the empty buffer.
      if (word < 0)
        hle::repeat_int(cpu);
      else
        r.ax = static_cast<uint16_t>(word);
      return;
    }
    case 0x01:
    case 0x11: {
      const int word = read_key(false);
      hle::set_saved_flag(cpu, flag::kZero, word < 0);
      if (word >= 0) r.ax = static_cast<uint16_t>(word);
      return;
    }
    case 0x02:
    case 0x12:
      set_low(r.ax, peek8(memory, kShiftFlags));
      return;
    case 0x05:
      push_key(r.cx);
      set_low(r.ax, 0);
      return;
    default:
      log_once("unhandled INT 16h AH=" + std::to_string(ah));
      return;
  }
}

int Bios::read_key(bool remove) {
  const uint16_t head = peek16(memory, kKeyHead);
  // -1 lies outside the range of a 16-bit word, so no queued key can be mistaken for an empty
  // buffer.
  if (head == peek16(memory, kKeyTail)) return -1;
  const uint16_t word = peek16(memory, kBdaBase + head);
  if (remove) poke16(memory, kKeyHead, next_slot(memory, head));
  return word;
}

bool Bios::push_key(uint16_t word) {
  const uint16_t tail = peek16(memory, kKeyTail);
  const uint16_t next = next_slot(memory, tail);
  // One slot stays free: filling it would make tail equal head, and a full buffer would look
  // empty. The new key is refused and the queued ones are kept.
  if (next == peek16(memory, kKeyHead)) return false;
  poke16(memory, kBdaBase + tail, word);
  poke16(memory, kKeyTail, next);
  return true;
}

}  // namespace zolta::host
