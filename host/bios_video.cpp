// The BIOS video service (INT 10h): mode set, cursor bookkeeping, pages and the EGA palette.
#include <string>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/ega.h"

namespace zolta::host {

// Dispatches on AH. Mode, page and cursor state live in guest memory, where later calls read them
// back, while the display itself is driven through ega.
void Bios::video(Cpu& cpu) {
  using hle::high;
  using hle::low;
  Registers& r = cpu.regs;
  const uint8_t ah = high(r.ax);
  const uint8_t al = low(r.ax);
  switch (ah) {
    case 0x00: {
      // Bit 7 of AL is a request flag, not part of the mode number; when set, it makes the second
      // argument of set_mode false.
      const uint8_t mode = al & 0x7F;
      ega.set_mode(mode, (al & 0x80) == 0);
      hle::poke8(memory, kVideoMode, mode);
      hle::poke16(memory, kColumns, (mode == 0x0D || mode <= 1) ? 40 : 80);
      // A 640x350 page takes 6D60h bytes, so mode 10h pages lie 8000h apart.
      hle::poke16(memory, kPageSize, mode == 0x0D ? 0x2000 : mode < 0x0E ? 0x1000 : mode == 0x10 ? 0x8000 : 0x4000);
      hle::poke16(memory, kPageStart, 0);
      hle::poke8(memory, kActivePage, 0);
      for (uint32_t page = 0; page < 8; ++page) hle::poke16(memory, kCursorPos + 2 * page, 0);
      break;
    }
    case 0x01:
      hle::poke16(memory, kCursorShape, r.cx);
      break;
    case 0x02:
      // Each page has its own cursor word; the mask keeps the page within the eight that a mode
      // set clears.
      hle::poke16(memory, kCursorPos + 2u * (high(r.bx) & 7), r.dx);
      break;
    case 0x03:
      r.dx = hle::peek16(memory, kCursorPos + 2u * (high(r.bx) & 7));
      r.cx = hle::peek16(memory, kCursorShape);
      break;
    case 0x05: {
      hle::poke8(memory, kActivePage, al);
      // In mode 0Dh, page 3 starts at 3 x 2000h = 6000h. The product is cut to 16 bits, so page 2
      // of mode 10h wraps to 0.
      const uint16_t start = static_cast<uint16_t>(hle::peek16(memory, kPageSize) * al);
      hle::poke16(memory, kPageStart, start);
      // The CRT controller takes a register index at 3D4h, then its data at 3D5h, so each pair
      // must stay in this order.
      ega.out8(0x3D4, 0x0C);
      ega.out8(0x3D5, high(start));
      ega.out8(0x3D4, 0x0D);
      ega.out8(0x3D5, low(start));
      break;
    }
    case 0x0F:
      r.ax = static_cast<uint16_t>(hle::peek8(memory, kColumns) << 8 | hle::peek8(memory, kVideoMode));
      hle::set_high(r.bx, hle::peek8(memory, kActivePage));
      break;
    case 0x10:
      if (al == 0x00) {
        ega.set_palette_register(low(r.bx), high(r.bx));
      } else if (al == 0x01) {
        ega.set_border(high(r.bx));
      } else if (al == 0x02) {
        // ES:DX points to 17 bytes, 16 palette registers and then the border; offsets wrap within
        // the segment.
        for (uint16_t i = 0; i < 16; ++i)
          ega.set_palette_register(static_cast<uint8_t>(i),
                                   hle::peek8(memory, hle::linear(r.es, static_cast<uint16_t>(r.dx + i))));
        ega.set_border(hle::peek8(memory, hle::linear(r.es, static_cast<uint16_t>(r.dx + 16))));
      }
      break;
    case 0x12:
      if (low(r.bx) == 0x10) {
        r.bx = 0x0003;
        r.cx = 0x0009;
      }
      break;
    // AL keeps the caller's value instead of the function number with which a VGA BIOS confirms
    // support.
    case 0x1A:
    case 0x1B:
      break;
    default:
      log_once("unhandled INT 10h AH=" + std::to_string(ah));
      break;
  }
}

}  // namespace zolta::host
