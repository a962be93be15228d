// The BIOS-side mouse driver: host motion and buttons, and the INT 33h services.
#include <algorithm>
#include <string>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"

namespace zolta::host {
namespace {

// A ratio is the number of mickeys per 8 pixels. The part of a move too small for a pixel is
// carried over: at ratio 16, a delta of 3 gives 24, so 1 pixel and remainder 8; the next 3 gives
// 32, so 2 pixels and remainder 0. Mickeys keep counting when the position is held at a limit. The
// ratio must not be 0.
void move_axis(int delta, int ratio, int low_limit, int high_limit, int& mickeys, int& remainder, int& position) {
  mickeys += delta;
  const int a = delta * 8 + remainder;
  remainder = a % ratio;
  position = std::clamp(position + a / ratio, low_limit, high_limit);
}

int as_signed(uint16_t value) { return static_cast<int16_t>(value); }

}  // namespace

void Bios::mouse_motion(int dx, int dy) {
  Mouse& m = mouse;
  move_axis(dx, m.ratio_x, m.min_x, m.max_x, m.mickeys_x, m.rem_x, m.mouse_x);
  move_axis(dy, m.ratio_y, m.min_y, m.max_y, m.mickeys_y, m.rem_y, m.mouse_y);
}

void Bios::mouse_buttons(uint8_t state) {
  Mouse& m = mouse;
  // Only changes against the stored state count, so repeating a state adds nothing. Going from 1
  // to 2 records a release of button 0 and a press of button 1.
  for (int b = 0; b < 2; ++b) {
    const bool was = (m.buttons >> b) & 1;
    const bool is = (state >> b) & 1;
    if (!was && is) {
      ++m.press_count[b];
      m.press_x[b] = static_cast<uint16_t>(m.mouse_x);
      m.press_y[b] = static_cast<uint16_t>(m.mouse_y);
    } else if (was && !is) {
      ++m.release_count[b];
      m.release_x[b] = static_cast<uint16_t>(m.mouse_x);
      m.release_y[b] = static_cast<uint16_t>(m.mouse_y);
    }
  }
  m.buttons = state & 3;
}

void Bios::mouse_service(Cpu& cpu) {
  Registers& r = cpu.regs;
  Mouse& m = mouse;
  if (!options.mouse) {
    if (r.ax == 0x0000) r.ax = 0;
    return;
  }
  switch (r.ax) {
    case 0x0000:
    case 0x0021: {
      // The reset keeps the buttons, or one held down would count as a new press at the next
      // mouse_buttons call.
      const uint8_t buttons = m.buttons;
      m = Mouse{};
      m.buttons = buttons;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    }
    case 0x0001:
      // Hides add up and shows stop at 0: after two hides from level 0, two shows are needed, and
      // further ones change nothing.
      if (m.cursor_level < 0 && ++m.cursor_level == 0) log_once("mouse cursor shown (driver cursor is not drawn yet)");
      break;
    case 0x0002:
      --m.cursor_level;
      break;
    case 0x0003:
      r.bx = m.buttons;
      r.cx = static_cast<uint16_t>(m.mouse_x);
      r.dx = static_cast<uint16_t>(m.mouse_y);
      break;
    case 0x0004:
      m.mouse_x = std::clamp(as_signed(r.cx), m.min_x, m.max_x);
      m.mouse_y = std::clamp(as_signed(r.dx), m.min_y, m.max_y);
      break;
    case 0x0005:
    case 0x0006: {
      const int b = r.bx == 0 ? 0 : 1;
      // Read before AX is overwritten with the button state.
      const bool press = r.ax == 0x0005;
      r.ax = m.buttons;
      uint16_t& count = press ? m.press_count[b] : m.release_count[b];
      r.bx = count;
      r.cx = press ? m.press_x[b] : m.release_x[b];
      r.dx = press ? m.press_y[b] : m.release_y[b];
      count = 0;
      break;
    }
    case 0x0007:
    case 0x0008: {
      // The limits may come in either order; sorting them keeps min <= max, which std::clamp
      // requires.
      const int a = as_signed(r.cx), b = as_signed(r.dx);
      const bool horizontal = r.ax == 0x0007;
      (horizontal ? m.min_x : m.min_y) = std::min(a, b);
      (horizontal ? m.max_x : m.max_y) = std::max(a, b);
      m.mouse_x = std::clamp(m.mouse_x, m.min_x, m.max_x);
      m.mouse_y = std::clamp(m.mouse_y, m.min_y, m.max_y);
      break;
    }
    case 0x000B:
      // Movement since the last such call, as a 16-bit two's complement value: -3 reads as FFFDh.
      r.cx = static_cast<uint16_t>(m.mickeys_x);
      r.dx = static_cast<uint16_t>(m.mickeys_y);
      m.mickeys_x = m.mickeys_y = 0;
      break;
    case 0x000F:
      // A zero ratio would make move_axis divide by zero.
      m.ratio_x = r.cx == 0 ? 1 : r.cx;
      m.ratio_y = r.dx == 0 ? 1 : r.dx;
      break;
    case 0x001A:
    case 0x001D:
      break;
    case 0x001B:
      r.bx = r.cx = r.dx = 50;
      break;
    case 0x001E:
      r.bx = 0;
      break;
    case 0x0024:
      r.bx = 0x0805;
      r.cx = 0x0400;
      break;
    default:
      log_once("unhandled INT 33h AX=" + std::to_string(r.ax));
      break;
  }
}

}  // namespace zolta::host
