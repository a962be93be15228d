/*
 * Emulates an EGA card: port writes and mode tables fill raw registers, from which decoded copies
 * are made for the memory path and the beam timing. Guest reads of video memory load a latch that
 * later writes combine with the written byte, four planes at a time. Nothing runs in the
 * background: beam place, retrace and the displayed start address are worked out from the time
 * source when somebody asks. Rendering turns the planes into one colour index per pixel plus a
 * 16-entry palette. A register that has a decoded copy must be followed by its update function, or
 * the two drift apart.
 */
#include "host/ega.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "host/clock.h"

namespace zolta::host {

struct Ega::State {
  // Plane n sits in bits 8n to 8n + 7, here and in the masks below, so one 32-bit operation
  // handles four planes.
  uint32_t latch = 0;
  uint32_t write_planes = 0;
  uint32_t set_reset = 0;
  uint32_t set_reset_enable = 0;
  uint32_t bit_mask = 0;
  uint32_t color_compare = 0;
  uint32_t color_dont_care = 0;
  uint8_t write_mode = 0;
  uint8_t rotate = 0;
  uint8_t logic_op = 0;
  uint8_t read_shift = 0;
  uint8_t read_mode = 0;
  bool window_enabled = true;
  uint8_t mode = 0;
  uint8_t misc = 0;
  uint8_t feature = 0;
  uint8_t seq_index = 0;
  uint8_t seq[5] = {};
  uint8_t gc_index = 0;
  uint8_t gc[9] = {};
  uint8_t crtc_index = 0;
  uint8_t crtc[25] = {};
  uint8_t attr_index = 0;
  uint8_t attr_flipflop = 0;
  uint8_t palette_source = 1;
  uint8_t attr[20] = {};
  // Dots per nanosecond as a fraction, set by update_timing.
  uint64_t clock_num = 1;
  uint64_t clock_den = 1;
  uint32_t char_dots = 8;
  uint32_t line_dots = 1;
  uint64_t frame_dots = 1;
  Divider per_char, per_line, per_frame;  // char_dots, line_dots and frame_dots as divisors
  // The beam's place at the last status read (dot count, line, dot in line), so that
  // the next read a few dots later needs no division; cleared when the timing changes.
  bool beam_known = false;
  uint64_t beam_dots = 0;
  uint32_t beam_line = 0;
  uint32_t beam_dot = 0;
  uint32_t display_chars = 0;
  uint32_t total_lines = 1;
  uint32_t display_lines = 0;
  uint32_t retrace_start = 0;
  uint32_t retrace_lines = 1;
  // The start address in force before the latest write to the start registers; that write counts
  // from the first retrace after start_write_ns.
  uint16_t latched_start = 0;
  uint64_t start_write_ns = 0;
  uint64_t irq_clear_ns = 0;
  std::function<uint64_t()> time_source;
  bool has_time_source = false;
  // One element for each byte address, with the bytes of the four planes side by side.
  std::array<uint32_t, 0x10000> planes = {};
};

namespace {

static_assert(std::endian::native == std::endian::little, "the renderer stores eight pixels as one u64");

// Register values for load_mode. Width and height serve render_page alone; the beam timing comes
// from the registers. The sequencer values begin at register 1, as load_mode sets register 0
// itself.
struct ModeTable {
  uint8_t mode;
  uint32_t width;
  uint32_t height;
  uint8_t seq[4];  // sequencer 1-4
  uint8_t misc;
  uint8_t crtc[25];
  uint8_t attr[20];
  uint8_t gc[9];
};

constexpr ModeTable kModes[] = {
    {0x0D, 320, 200, {0x0B, 0x0F, 0x00, 0x06}, 0x23,
     {0x37, 0x27, 0x2D, 0x37, 0x31, 0x15, 0x04, 0x11, 0, 0, 0, 0, 0, 0, 0, 0,
      0xE1, 0x24, 0xC7, 0x14, 0x00, 0xE0, 0xF0, 0xE3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x01, 0x00, 0x0F, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
    {0x0E, 640, 200, {0x01, 0x0F, 0x00, 0x06}, 0x23,
     {0x70, 0x4F, 0x59, 0x2D, 0x5E, 0x06, 0x04, 0x11, 0, 0, 0, 0, 0, 0, 0, 0,
      0xE0, 0x23, 0xC7, 0x28, 0x00, 0xDF, 0xEF, 0xE3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x01, 0x00, 0x0F, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
    {0x10, 640, 350, {0x01, 0x0F, 0x00, 0x06}, 0xA7,
     {0x5B, 0x4F, 0x53, 0x37, 0x52, 0x00, 0x6C, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0,
      0x5E, 0x2B, 0x5D, 0x28, 0x0F, 0x5F, 0x0A, 0xE3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
      0x01, 0x00, 0x0F, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
};

// Null for a mode without a table, such as 3: set_mode then leaves the registers alone and
// render_page gives an empty frame.
const ModeTable* find_mode(uint8_t mode) {
  for (const ModeTable& m : kModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

// Bit n of the index gives FFh in byte n.
constexpr std::array<uint32_t, 16> kExpand4 = [] {
  // For example, 5 gives 00FF00FFh: planes 0 and 2.
  std::array<uint32_t, 16> table{};
  for (uint32_t i = 0; i < 16; ++i) {
    for (uint32_t n = 0; n < 4; ++n) {
      if ((i >> n & 1) != 0) table[i] |= 0xFFu << (8 * n);
    }
  }
  return table;
}();

// The 8 bits of a byte as 8 bytes of 0 or 1, the most significant bit first in memory.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    for (uint32_t j = 0; j < 8; ++j) {
      if ((i >> (7 - j) & 1) != 0) table[i] |= uint64_t{1} << (8 * j);
    }
  }
  return table;
}();

// Dot clocks in dots per ns: 16.257 MHz for clock select 1, else 14.318 MHz
// (157.5 MHz / 11), each as a reduced fraction.
constexpr uint64_t kClock16Num = 16'257;
constexpr uint64_t kClock16Den = 1'000'000;
// 157.5 / 11,000 dots per ns, with both sides divided by 2.5.
constexpr uint64_t kClock14Num = 63;
constexpr uint64_t kClock14Den = 4'400;

// With 350 lines the six bits are two per colour, worth AAh and 55h; otherwise bit 4 brightens all
// three colours and bits 3 and 5 are ignored. So 14h is AA5500h with 350 lines but FF5555h with
// 200.
uint32_t attr_colour(uint8_t value, bool lines350) {
  const auto bit = [value](int n) -> uint32_t { return (value >> n) & 1u; };
  uint32_t red = 0, green = 0, blue = 0;
  if (lines350) {
    blue = 0xAA * bit(0) + 0x55 * bit(3);
    green = 0xAA * bit(1) + 0x55 * bit(4);
    red = 0xAA * bit(2) + 0x55 * bit(5);
  } else {
    const uint32_t intensity = bit(4) != 0 ? 0x55 : 0;
    blue = intensity + 0xAA * bit(0);
    green = intensity + 0xAA * bit(1);
    red = intensity + 0xAA * bit(2);
    if ((value & 0x17) == 0x06) green = 0x55;  // brown
  }
  return red << 16 | green << 8 | blue;
}

// Must run after a change to the clock select, sequencer 1 or one of the CRTC registers read here;
// out8 and load_mode see to that. The constants added to the totals also keep the divisors above
// zero.
void update_timing(Ega::State& s) {
  if ((s.misc & 0x0C) == 0x04) {
    s.clock_num = kClock16Num;
    s.clock_den = kClock16Den;
  } else {
    s.clock_num = kClock14Num;
    s.clock_den = kClock14Den;
  }
  s.char_dots = ((s.seq[1] & 0x01) != 0 ? 8u : 9u) * ((s.seq[1] & 0x08) != 0 ? 2u : 1u);
  s.display_chars = s.crtc[0x01] + 1u;
  s.line_dots = s.char_dots * (s.crtc[0x00] + 2u);
  const uint8_t overflow = s.crtc[0x07];
  s.total_lines = s.crtc[0x06] + 256u * (overflow & 1u) + 2u;
  s.display_lines = s.crtc[0x12] + 256u * (overflow >> 1 & 1u) + 1u;
  s.retrace_start = s.crtc[0x10] + 256u * (overflow >> 2 & 1u);
  // The end register holds just the low four bits of the line where retrace ends, so the length is
  // a difference modulo 16: start E1h and end 24h give 3 lines. Equal low bits mean 16 lines.
  s.retrace_lines = (s.crtc[0x11] - s.crtc[0x10]) & 0x0Fu;
  if (s.retrace_lines == 0) s.retrace_lines = 16;
  s.frame_dots = static_cast<uint64_t>(s.line_dots) * s.total_lines;
  s.per_char = Divider(s.char_dots);
  s.per_line = Divider(s.line_dots);
  s.per_frame = Divider(s.frame_dots);
  // The remembered place was worked out with the old line length.
  s.beam_known = false;
}

void update_gc(Ega::State& s, int index) {
  switch (index) {
    case 0:
    case 1:
      // Masked with the enable bits here, so that vram_write can simply OR it in; this is why a
      // write to either register redoes both values.
      s.set_reset = kExpand4[s.gc[0] & s.gc[1] & 0x0F];
      s.set_reset_enable = kExpand4[s.gc[1] & 0x0F];
      break;
    case 2:
      s.color_compare = kExpand4[s.gc[2] & 0x0F];
      break;
    case 3:
      s.rotate = s.gc[3] & 7;
      s.logic_op = s.gc[3] >> 3 & 3;
      break;
    case 4:
      s.read_shift = static_cast<uint8_t>((s.gc[4] & 3) * 8);
      break;
    case 5:
      s.write_mode = s.gc[5] & 3;
      if (s.write_mode == 3) s.write_mode = 0;
      s.read_mode = s.gc[5] >> 3 & 1;
      break;
    case 6:
      s.window_enabled = (s.gc[6] & 0x08) == 0;
      break;
    case 7:
      s.color_dont_care = kExpand4[s.gc[7] & 0x0F];
      break;
    case 8:
      // The same eight mask bits for each of the four planes.
      s.bit_mask = s.gc[8] * 0x01010101u;
      break;
    default:
      break;
  }
}

void load_mode(Ega::State& s, const ModeTable& m) {
  s.misc = m.misc;
  s.seq[0] = 3;
  std::memcpy(s.seq + 1, m.seq, sizeof m.seq);
  std::memcpy(s.crtc, m.crtc, sizeof m.crtc);
  std::memcpy(s.attr, m.attr, sizeof m.attr);
  std::memcpy(s.gc, m.gc, sizeof m.gc);
  s.attr_index = 0;
  s.attr_flipflop = 0;
  s.palette_source = 1;
  s.write_planes = kExpand4[s.seq[2] & 0x0F];
  // Decoding comes after the raw registers are copied, as it reads them.
  for (int i = 0; i < 9; ++i) update_gc(s, i);
  update_timing(s);
}

uint16_t start_registers(const Ega::State& s) { return static_cast<uint16_t>(s.crtc[0x0C] << 8 | s.crtc[0x0D]); }

// Without a source time stands still at 0, so no retrace ever passes.
uint64_t now_ns(const Ega::State& s) { return s.has_time_source ? s.time_source() : 0; }

// The two dot clocks get their own constant divisors, which the compiler turns into multiplications.
uint64_t dots_at(const Ega::State& s, uint64_t t) {
  if (t <= kNever / kClock16Num) {  // the product fits: one division gives the same floor
    if (s.clock_num == kClock14Num && s.clock_den == kClock14Den) return t * kClock14Num / kClock14Den;
    if (s.clock_num == kClock16Num && s.clock_den == kClock16Den) return t * kClock16Num / kClock16Den;
  }
  return scale_floor(t, s.clock_num, s.clock_den);
}

// A start line beyond the frame is never reached. The other retrace functions rely on this check,
// as retraces_by would otherwise subtract more than a frame.
bool has_retrace(const Ega::State& s) { return s.retrace_start < s.total_lines; }

// Number of retrace starts up to dot d (each frame's start counted once).
uint64_t retraces_by(const Ega::State& s, uint64_t d) {
  return (d + s.frame_dots - static_cast<uint64_t>(s.retrace_start) * s.line_dots) / s.frame_dots;
}

// Whether a vertical retrace started after t0, seen at time t.
bool retrace_started_between(const Ega::State& s, uint64_t t0, uint64_t t) {
  // A start exactly at t0 is not counted, one exactly at t is.
  return t0 < t && has_retrace(s) && retraces_by(s, dots_at(s, t0)) != retraces_by(s, dots_at(s, t));
}

// The beam's place in the frame at time t: its line and its dot within the line.
struct Beam {
  uint32_t line;
  uint32_t dot;
};

Beam beam_at_dot(const Ega::State& s, uint64_t d) {
  // A frame has at most 513 lines of 4626 dots, so the place fits in 32 bits.
  const auto p = static_cast<uint32_t>(d - s.per_frame.quotient(d) * s.frame_dots);
  const auto line = static_cast<uint32_t>(s.per_line.quotient(p));
  return {line, p - line * s.line_dots};
}

Beam beam_at(const Ega::State& s, uint64_t t) { return beam_at_dot(s, dots_at(s, t)); }

// As beam_at, but moves on from the place of the last call while the beam stays on its line.
Beam follow_beam(Ega::State& s, uint64_t t) {
  const uint64_t d = dots_at(s, t);
  // The quick path needs time that didn't run backwards and an advance that ends before the line
  // does: at dot 90 of 100, 9 more dots pass but 10 need the full division.
  if (s.beam_known && d >= s.beam_dots && d - s.beam_dots < s.line_dots - s.beam_dot) {
    s.beam_dot += static_cast<uint32_t>(d - s.beam_dots);
  } else {
    const Beam place = beam_at_dot(s, d);
    s.beam_line = place.line;
    s.beam_dot = place.dot;
    s.beam_known = true;
  }
  s.beam_dots = d;
  return {s.beam_line, s.beam_dot};
}

bool in_retrace_on(const Ega::State& s, uint32_t line) {
  if (!has_retrace(s)) return false;
  const uint32_t lines = line >= s.retrace_start ? line - s.retrace_start : line + s.total_lines - s.retrace_start;
  return lines < s.retrace_lines;
}

bool in_retrace_at(const Ega::State& s, uint64_t t) { return has_retrace(s) && in_retrace_on(s, beam_at(s, t).line); }

void append_line(std::string& out, const char* name, unsigned index, unsigned mine, unsigned theirs) {
  char line[96];
  std::snprintf(line, sizeof line, "%s[%X]: %X vs %X\n", name, index, mine, theirs);
  out += line;
}

}  // namespace

Ega::Ega() : state_(std::make_unique<State>()) {
  State& s = *state_;
  // The registers get valid timing from mode 0Eh, but the mode reported is 3, which has no table,
  // so frames stay empty until set_mode picks a graphics mode.
  load_mode(s, *find_mode(0x0E));
  s.latched_start = start_registers(s);
  s.mode = 3;
}

Ega::~Ega() = default;

void Ega::set_mode(uint8_t mode, bool clear) {
  State& s = *state_;
  s.mode = mode & 0x7F;
  const ModeTable* table = find_mode(s.mode);
  if (table == nullptr) return;
  load_mode(s, *table);
  // A mode set shows its start address at once instead of waiting for the next retrace.
  s.latched_start = start_registers(s);
  s.start_write_ns = now_ns(s);
  // Bit 7 of the mode number asks for video memory to be kept, as in the BIOS call.
  if ((mode & 0x80) == 0 && clear) s.planes.fill(0);
}

uint8_t Ega::mode() const { return state_->mode; }

uint8_t Ega::vram_read(uint32_t offset) {
  State& s = *state_;
  if (!s.window_enabled) return 0xFF;
  // Loading the latch is a side effect that vram_write depends on: a masked write keeps the
  // latched bits, so programs read an address before they write it.
  s.latch = s.planes[offset & 0xFFFF];
  if (s.read_mode == 0) return static_cast<uint8_t>(s.latch >> s.read_shift);
  // Read mode 1 compares colours. Planes that differ and are cared about leave set bits, the
  // shifts fold the four bytes into one, and the inverted result has a 1 for each matching pixel.
  // With no plane cared about, all eight pixels match.
  uint32_t x = (s.latch ^ s.color_compare) & s.color_dont_care;
  x |= x >> 16;
  x |= x >> 8;
  return static_cast<uint8_t>(~x);
}

void Ega::vram_write(uint32_t offset, uint8_t value) {
  State& s = *state_;
  if (!s.window_enabled) return;
  // Write mode 1 stores the latch as it is, past the rotation, logic operation and bit mask, which
  // makes fast copies within video memory; the plane mask still applies.
  uint32_t d = s.latch;
  if (s.write_mode != 1) {
    uint32_t v = 0;
    if (s.write_mode == 0) {
      // Rotates right: 81h by 1 gives C0h. A rotation of 0 shifts by 0 both ways and leaves the
      // value.
      const auto rotated = static_cast<uint8_t>(value >> s.rotate | value << ((8 - s.rotate) & 7));
      v = rotated * 0x01010101u;
      // Planes with set/reset enabled take FFh or 00h from it; the others take the rotated byte.
      v = (v & ~s.set_reset_enable) | s.set_reset;
    } else {
      // Write mode 2: the low four bits are a colour, one bit for each plane, spread over the
      // eight pixels.
      v = kExpand4[value & 0x0F];
    }
    switch (s.logic_op) {
      case 1:
        v &= s.latch;
        break;
      case 2:
        v |= s.latch;
        break;
      case 3:
        v ^= s.latch;
        break;
      default:
        break;
    }
    // Bits masked off come from the latch, not from the memory cell, which may be another address.
    d = (v & s.bit_mask) | (s.latch & ~s.bit_mask);
  }
  uint32_t& cell = s.planes[offset & 0xFFFF];
  cell = (d & s.write_planes) | (cell & ~s.write_planes);
}


uint8_t Ega::in8(uint16_t port) {
  State& s = *state_;
  switch (port) {
    case 0x3DA: {
      // Programs read this port to make sure that the next write to 3C0h is taken as an index.
      s.attr_flipflop = 0;
      const Beam beam = follow_beam(s, now_ns(s));
      const uint64_t column = s.per_char.quotient(beam.dot);
      // Bit 0 is set while the beam is outside the displayed lines or characters; bit 3, added
      // below, marks vertical retrace.
      uint8_t value = (beam.line >= s.display_lines || column >= s.display_chars) ? 0x05 : 0x04;
      if (in_retrace_on(s, beam.line)) value |= 0x08;
      return value;
    }
    case 0x3C2: {
      const int clock = s.misc >> 2 & 3;
      uint8_t value = (clock == 0 || clock == 3) ? 0x10 : 0x00;
      if ((s.crtc[0x11] & 0x10) != 0 && s.has_time_source) {
        const uint64_t t = now_ns(s);
        // The retrace interrupt is not stored anywhere: it is pending when a retrace has started
        // since bit 4 of CRTC register 11h last went from 0 to 1.
        if (retrace_started_between(s, s.irq_clear_ns, t)) value |= 0x80;
      }
      return value;
    }
    case 0x3D5: {
      const uint8_t index = s.crtc_index;
      if (index >= 0x0C && index <= 0x0F) return s.crtc[index];
      // On an EGA these indexes read the light pen, not the retrace registers that are written
      // there.
      if (index == 0x10 || index == 0x11) return 0x00;
      return 0xFF;
    }
    default:
      return 0xFF;
  }
}

void Ega::out8(uint16_t port, uint8_t value) {
  State& s = *state_;
  switch (port) {
    case 0x3C0:
    case 0x3C1:
      // One port takes index and data in turn, and the flip-flop tells which is next.
      if (s.attr_flipflop == 0) {
        s.attr_index = value & 0x1F;
        s.palette_source = value >> 5 & 1;
      } else {
        const uint8_t index = s.attr_index;
        if (index < 0x10) {
          // Palette entries change only while the last index had bit 5 clear. The screen shows the
          // overscan colour in that state, until an index with bit 5 set is written.
          if (s.palette_source == 0) s.attr[index] = value & 0x3F;
        } else if (index == 0x11) {
          s.attr[index] = value & 0x3F;
        } else if (index <= 0x13) {
          s.attr[index] = value;
        }
      }
      s.attr_flipflop ^= 1;
      break;
    case 0x3C2:
      s.misc = value;
      update_timing(s);
      break;
    case 0x3C4:
      s.seq_index = value & 7;
      break;
    case 0x3C5:
      if (s.seq_index > 4) break;
      s.seq[s.seq_index] = value;
      if (s.seq_index == 1) update_timing(s);
      if (s.seq_index == 2) s.write_planes = kExpand4[value & 0x0F];
      break;
    case 0x3CE:
      s.gc_index = value & 0x0F;
      break;
    case 0x3CF:
      if (s.gc_index > 8) break;
      s.gc[s.gc_index] = value;
      update_gc(s, s.gc_index);
      break;
    case 0x3D4:
      s.crtc_index = value & 0x1F;
      break;
    case 0x3D5: {
      const uint8_t index = s.crtc_index;
      if (index > 0x18) break;
      if (index == 0x0C || index == 0x0D) {
        const uint64_t t = now_ns(s);
        // Runs before the new byte is stored: if a retrace has passed since the last start write,
        // the card has already taken the old registers, so they become the start in force. Both
        // halves written between two retraces thus appear together, while a retrace between them
        // shows the half-changed address.
        if (retrace_started_between(s, s.start_write_ns, t)) s.latched_start = start_registers(s);
        s.start_write_ns = t;
      } else if (index == 0x11 && (value & 0x10) != 0 && (s.crtc[0x11] & 0x10) == 0) {
        s.irq_clear_ns = now_ns(s);
      }
      s.crtc[index] = value;
      switch (index) {
        case 0x00:
        case 0x01:
        case 0x06:
        case 0x07:
        case 0x10:
        case 0x11:
        case 0x12:
          update_timing(s);
          break;
        default:
          break;
      }
      break;
    }
    case 0x3DA:
      s.feature = value;
      break;
    default:
      break;
  }
}

// Writes an entry directly, whatever the palette source, then leaves the attribute controller with
// the picture on and expecting an index. An index above 13h changes no entry but still does the
// latter.
void Ega::set_palette_register(uint8_t index, uint8_t value) {
  State& s = *state_;
  if (index < 0x10 || index == 0x11) {
    s.attr[index] = value & 0x3F;
  } else if (index <= 0x13) {
    s.attr[index] = value;
  }
  s.attr_index = 0;
  s.attr_flipflop = 0;
  s.palette_source = 1;
}

void Ega::set_border(uint8_t value) { set_palette_register(0x11, value); }

void Ega::set_time_source(std::function<uint64_t()> source) {
  State& s = *state_;
  s.has_time_source = static_cast<bool>(source);
  s.time_source = std::move(source);
  // Times taken from the old source mean nothing to the new one, so the current start counts as in
  // force and both time marks restart from the new source's present.
  s.latched_start = start_registers(s);
  s.start_write_ns = now_ns(s);
  s.irq_clear_ns = s.start_write_ns;
}

uint16_t Ega::display_start() const {
  const State& s = *state_;
  if (!s.has_time_source) return start_registers(s);
  // Being const, this works out the start in force without storing it; out8 settles latched_start
  // at the next start write.
  return retrace_started_between(s, s.start_write_ns, now_ns(s)) ? start_registers(s) : s.latched_start;
}

bool Ega::in_vertical_retrace() const { return in_retrace_at(*state_, now_ns(*state_)); }

uint64_t Ega::next_vertical_retrace_ns(bool start) const {
  const State& s = *state_;
  if (!has_retrace(s)) return kNever;
  const uint64_t now = now_ns(s);
  const uint64_t event_line = s.retrace_start + (start ? 0 : s.retrace_lines);
  // The end of a retrace may fall in the next frame, hence the remainder.
  const uint64_t e = event_line * s.line_dots % s.frame_dots;
  const uint64_t d = dots_at(s, now);
  const uint64_t p = d % s.frame_dots;
  // The next such dot strictly after d. With frames of 1000 dots and the event at 600, dot 2300
  // gives 2600; dot 2700 is past it and gives 3600, and dot 2600 itself also gives 3600.
  const uint64_t n = d - p + e + (p < e ? 0 : s.frame_dots);
  // The first ns at which the dot count reaches n.
  const uint64_t t = scale_ceil(n, s.clock_den, s.clock_num);
  // Always later than now, so a caller that sleeps until the result moves forward.
  return std::max(t, now + 1);
}

void Ega::render(Frame& frame) const { render_page(display_start(), frame); }

void Ega::render_page(uint16_t start, Frame& frame) const {
  const State& s = *state_;
  const bool lines350 = (s.misc & 0x80) != 0;
  for (int i = 0; i < 16; ++i) frame.palette[i] = attr_colour(s.attr[i], lines350);
  const ModeTable* table = find_mode(s.mode);
  if (table == nullptr) {
    frame.width = 0;
    frame.height = 0;
    frame.pixels.clear();
    return;
  }
  frame.width = static_cast<int>(table->width);
  frame.height = static_cast<int>(table->height);
  frame.pixels.assign(static_cast<size_t>(table->width) * table->height, 0);
  if (s.palette_source == 0) {
    const uint32_t overscan = attr_colour(s.attr[0x11], lines350);
    // The pixels are all 0 here, and the whole palette is made the same so that each index shows
    // the overscan colour.
    for (uint32_t& entry : frame.palette) entry = overscan;
    return;
  }
  // Colour plane enable, repeated for eight pixels: a plane switched off loses its bit in each
  // colour index.
  const uint64_t mask = (s.attr[0x12] & 0x0Fu) * 0x0101010101010101ull;
  // The offset register counts words, so 28h means rows 80 bytes apart. Addresses wrap at 64 KiB
  // for the row and for each byte in it.
  const uint32_t row_words = s.crtc[0x13] * 2u;
  const uint32_t bytes = table->width / 8;
  uint8_t* out = frame.pixels.data();
  for (uint32_t y = 0; y < table->height; ++y) {
    const uint32_t row = (start + y * row_words) & 0xFFFF;
    for (uint32_t n = 0; n < bytes; ++n) {
      const uint32_t w = s.planes[(row + n) & 0xFFFF];
      // Each plane gives eight bytes of 0 or 1, shifted to its bit of the colour index; no shift
      // leaves its byte. With the top bit set in planes 0 and 2, the first pixel is 1 + 4 = 5.
      const uint64_t eight = kSpread[w & 0xFF] | kSpread[w >> 8 & 0xFF] << 1 | kSpread[w >> 16 & 0xFF] << 2 |
                             kSpread[w >> 24] << 3;
      const uint64_t shown = eight & mask;
      std::memcpy(out, &shown, 8);
      out += 8;
    }
  }
}

void Ega::copy_state_from(const Ega& other) {
  if (&other == this) return;
  State& s = *state_;
  // Set aside because the assignment below overwrites it: this card keeps its own clock. The
  // copied time marks fit only if both clocks count from the same origin.
  std::function<uint64_t()> source = std::move(s.time_source);
  const bool has_source = s.has_time_source;
  s = *other.state_;
  s.time_source = std::move(source);
  s.has_time_source = has_source;
}

std::string Ega::diff_state(const Ega& other, size_t max_lines) const {
  const State& a = *state_;
  const State& b = *other.state_;
  std::string out;
  size_t found = 0;
  const auto compare = [&](const char* name, unsigned index, unsigned mine, unsigned theirs) {
    if (mine == theirs) return;
    // Counts differences beyond max_lines too, so that the last line can say how many were left
    // out.
    if (found++ < max_lines) append_line(out, name, index, mine, theirs);
  };
  // Time marks, the latched start, the palette source and the feature register are not compared,
  // so an empty result doesn't prove that the two behave alike.
  compare("latch", 0, a.latch, b.latch);
  compare("mode", 0, a.mode, b.mode);
  compare("misc", 0, a.misc, b.misc);
  compare("seq_index", 0, a.seq_index, b.seq_index);
  compare("gc_index", 0, a.gc_index, b.gc_index);
  compare("crtc_index", 0, a.crtc_index, b.crtc_index);
  compare("attr_index", 0, a.attr_index, b.attr_index);
  compare("attr_flipflop", 0, a.attr_flipflop, b.attr_flipflop);
  for (unsigned i = 0; i < 5; ++i) compare("seq", i, a.seq[i], b.seq[i]);
  for (unsigned i = 0; i < 9; ++i) compare("gc", i, a.gc[i], b.gc[i]);
  for (unsigned i = 0; i < 25; ++i) compare("crtc", i, a.crtc[i], b.crtc[i]);
  for (unsigned i = 0; i < 20; ++i) compare("attr", i, a.attr[i], b.attr[i]);
  for (unsigned i = 0; i < 0x10000; ++i) compare("vram(planes 3210)", i, a.planes[i], b.planes[i]);
  if (found > max_lines) out += "... " + std::to_string(found - max_lines) + " more\n";
  return out;
}

}  // namespace zolta::host
