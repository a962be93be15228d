/*
 * Keeps a shadow of the emulated EGA page by watching the guest's drawing routines. Each watch
 * action reads its routine's registers and variables, turns segment:offset pairs into page offsets
 * and repeats the effect on tags and marks, mostly through shared rectangle and glyph operations.
 * overlay projects the shadow from the display start and passes a colour tag only where the frame
 * still shows that colour, so a tag overdrawn in another colour drops out. A mode set wipes the
 * shadow, and overlay then returns false until an operation sets `drawn`.
 */
#include "graphics/draw_tracker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zolta::graphics {

namespace {

constexpr uint32_t kCode = 0x40090;  // ZOLTA.EXE's code segment 4009h

// Guest variables the drawing routines use (linear addresses).
constexpr uint32_t kDrawSegment = 0x48E3B;    // 4009:8DAB, segment of the page being drawn
constexpr uint32_t kShownSegment = 0x48E39;   // 4009:8DA9, segment of the page on display
constexpr uint32_t kStrideExtra = 0x492FB;    // 4009:926B, row bytes beyond 40
constexpr uint32_t kHalfWidth = 0x492FA;      // 4009:926A, 1 on the 320-pixel screens
constexpr uint32_t kFillE600Stride = 0x22413; // row step of the box routine at 4009:E600
constexpr uint32_t kRowStarts = 0x48FDA;      // 4009:8F4A, offsets of the text rows
constexpr uint32_t kPattern = 0x4E68E;        // 4009:E5FE, the patterned text's row masks
constexpr uint32_t kFont8x10 = 0x3187E;       // the 8x10 font, from character 20h
constexpr uint32_t kFont8x7 = 0x337AE;        // the 8x7 font, indexed by character
constexpr uint32_t kSpriteReturn = 0x854F;    // 4009:854F, after the one sprite call at 854C
constexpr uint32_t kSpriteLeft = 0x48031;
constexpr uint32_t kSpriteRight = 0x48035;
constexpr uint32_t kSpriteRightSource = 0x4803B;
constexpr uint32_t kSpriteSourceSkip = 0x48041;
constexpr uint32_t kSpriteDestSkip = 0x48043;
constexpr uint32_t kSpriteSource = 0x48045;
constexpr uint32_t kSpriteDest = 0x48047;
constexpr uint32_t kSpriteWidth = 0x48049;
constexpr uint32_t kSpriteRows = 0x4804B;
constexpr uint16_t kTextRowStepOffset = 0x7763;  // DS:7763
constexpr int kMaxString = 256;
constexpr int kMaxSpriteColumns = 128;
constexpr int kMaxSpriteRows = 480;

// The cast keeps the low byte of the sum: 10 rows give 160 + 240 = 400 (0x190), so row 0 becomes
// 0x91. Using row + 1 keeps a mark from being 0, which means no glyph.
uint8_t glyph_mark(int count, int row) { return static_cast<uint8_t>((count * 16 + 240) | (row + 1)); }

// Rows beyond the first pass over the page only repeat it: a bad row count (from a
// damaged register) is cut to the rows that cover the page once.
DrawTracker::Rect bounded(DrawTracker::Rect r) {
  r.width = std::min(r.width, 0x10000);
  // Rounded up so that the last partial row counts: a stride of 80 allows 820 rows. A stride of 0
  // would only revisit the same bytes, so one row is left.
  const int cap = r.stride > 0 ? (0x10000 + r.stride - 1) / r.stride : 1;
  r.height = std::min(r.height, cap);
  return r;
}

size_t page_pos(const DrawTracker::Rect& r, int row, int column) {
  // Offset 0xFFF0, one row down at stride 80, is 0x10040 and wraps to 0x0040.
  return static_cast<size_t>((static_cast<int64_t>(r.offset) + static_cast<int64_t>(row) * r.stride + column) & 0xFFFF);
}

std::string format(const char* pattern, unsigned a, unsigned b, unsigned c) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// The destination advances a byte per character with a 16-bit wrap inside the page;
// outside it stays outside, so the glyphs do nothing.
uint32_t next_cell(uint32_t destination) { return destination > 0xFFFF ? destination : (destination + 1) & 0xFFFF; }

}  // namespace

// Entry i runs actions[i] of the constructor, so both tables must keep the same order. 0x51E96 is
// a full linear address, beyond the 64 KB that kCode plus an offset reaches.
const uint32_t DrawTracker::kWatchAddresses[kWatchCount] = {
    kCode + 0x88EB, kCode + 0xF3E1, kCode + 0x5D55, kCode + 0x858F, kCode + 0x8666, 0x51E96, kCode + 0x8820,
    kCode + 0x88AF, kCode + 0x886E, kCode + 0xCD22, kCode + 0xC9A5, kCode + 0x884B, kCode + 0xF318, kCode + 0xE600,
    kCode + 0x7FE7, kCode + 0x8285, kCode + 0x82B1, kCode + 0x8F00, kCode + 0x8F25,
};

DrawTracker::DrawTracker(host::Machine& owner)
    : machine(owner), tags(0x80000, kNone), marks(0x10000, 0), revealed(kRevealBytes, 0) {
  using host::Cpu;
  const std::function<void(Cpu&)> actions[kWatchCount] = {
      [this](Cpu& cpu) { text_88eb(cpu); },
      [this](Cpu& cpu) { text_f3e1(cpu); },
      [this](Cpu& cpu) { text_5d55(cpu); },
      [this](Cpu& cpu) { sprite_mask(cpu); },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        // BX holds the width in its high byte: 2800h means 40 bytes, or 320 pixels. An unpacked
        // picture has no single colour to tag, so its area goes back to untracked and old text
        // under it is forgotten.
        clear({page_offset(r.ax, r.di), r.bx >> 8, r.bp, 80}, "unpack");
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        clear({page_offset(r.ax, r.di), r.bx >> 8, r.bp, 40}, "unpack320");
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        const int stride = mem8(kStrideExtra) + 40;
        copy({page_offset(r.ax, r.si), r.bx >> 8, r.bp, stride}, {page_offset(r.dx, r.di), r.bx >> 8, r.bp, stride},
             true);
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        fill({page_offset(r.ax, r.di), r.bx >> 8, r.bp, mem8(kStrideExtra) + 40}, static_cast<uint8_t>(r.bx));
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        xor_colour({page_offset(r.ax, r.di), r.bx >> 8, r.bp, 80 >> (mem8(kHalfWidth) & 7)}, static_cast<uint8_t>(r.bx));
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        copy({page_offset(0xA800, r.si), r.cx, 1, r.cx}, {page_offset(mem16(kDrawSegment), r.di), r.cx, 1, r.cx}, true);
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        copy({page_offset(mem16(kDrawSegment), r.si), r.cx, 1, r.cx},
             {page_offset(mem16(kShownSegment), r.di), r.cx, 1, r.cx}, true);
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        // 8000 bytes are 100 rows of 80, and 0x1F40 is 8000, so with 80-byte rows this covers rows
        // 100 to 199 of the drawn page.
        copy({page_offset(0xA800, r.si), 8000, 1, 8000}, {page_offset(mem16(kDrawSegment), 0x1F40), 8000, 1, 8000},
             true);
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        clear({r.di, r.cx, 1, r.cx}, "fillF318");
      },
      [this](Cpu& cpu) {
        const auto& r = cpu.regs;
        // BX is used the other way round from the unpack routines: width in the low byte, rows in
        // the high byte.
        clear({r.di, r.bx & 0xFF, r.bx >> 8, mem8(kFillE600Stride)}, "fillE600");
      },
      [this](Cpu& cpu) { transition_start(cpu); },
      [this](Cpu& cpu) { transition_step(cpu); },
      [this](Cpu&) { transition_end(); },
      [this](Cpu&) { mode_set(); },
      [this](Cpu&) { mode_set(); },
  };
  watch_ids.reserve(kWatchCount);
  for (int i = 0; i < kWatchCount; ++i) watch_ids.push_back(machine.cpu.add_watch(kWatchAddresses[i], actions[i]));
}

DrawTracker::~DrawTracker() {
  for (uint64_t id : watch_ids) machine.cpu.remove_watch(id);
}

int DrawTracker::page_offset(uint32_t segment, uint32_t offset) {
  const uint32_t linear = segment * 16 + offset;
  return linear >= 0xA0000 && linear <= 0xAFFFF ? static_cast<int>(linear - 0xA0000) : kOutside;
}

uint8_t DrawTracker::mem8(uint32_t linear) const { return machine.memory.data[linear & 0xFFFFF]; }

uint16_t DrawTracker::mem16(uint32_t linear) const {
  return static_cast<uint16_t>(mem8(linear) | mem8(linear + 1) << 8);
}

void DrawTracker::log(const std::string& line) const {
  if (draw_log) draw_log(line);
}

void DrawTracker::clear(Rect area, const char* name) {
  if (logging()) {
    log(std::string(name) + " " + std::to_string(area.offset) + " " + std::to_string(area.width) + "x" +
        std::to_string(area.height));
  }
  if (area.offset > 0xFFFF || area.width < 1) return;
  area = bounded(area);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const size_t pos = page_pos(area, y, x);
      std::memset(&tags[pos * 8], kNone, 8);
      marks[pos] = 0;
    }
  }
}

void DrawTracker::fill(Rect area, uint8_t colour) {
  if (logging()) {
    log("fill88AF " + std::to_string(area.offset) + " " + std::to_string(area.width) + "x" +
        std::to_string(area.height));
  }
  if (area.offset > 0xFFFF || area.width < 1 || area.height < 1) return;
  drawn = true;
  area = bounded(area);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const size_t pos = page_pos(area, y, x);
      // The AND limits the tag to 0-15; a larger guest value could otherwise read as kKeep or
      // kNone. The mark goes because the fill covers any glyph beneath it.
      std::memset(&tags[pos * 8], colour & 0x0F, 8);
      marks[pos] = 0;
    }
  }
}

// Tags and marks move together, so text prepared on one page is still known as text after a copy
// to another. transition_step passes `logged` as false, as it copies a single byte column per
// call.
void DrawTracker::copy(Rect from, Rect to, bool logged) {
  if (logged && logging()) {
    log("copy " + std::to_string(from.offset) + " -> " + std::to_string(to.offset) + " " +
        std::to_string(from.width) + "x" + std::to_string(from.height));
  }
  if (from.offset > 0xFFFF || to.offset > 0xFFFF || from.width < 1 || from.height < 1) return;
  from = bounded(from);
  to = bounded(to);
  // With different strides, bounded can cap the two heights differently. The target must not
  // exceed the source, since the buffer holds just the source's rows and columns.
  to.width = std::min(to.width, from.width);
  to.height = std::min(to.height, from.height);
  // Gathered first, so that overlapping areas copy as they were.
  std::vector<uint8_t> buffer(static_cast<size_t>(from.width) * static_cast<size_t>(from.height) * 9);
  size_t at = 0;
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x, at += 9) {
      const size_t pos = page_pos(from, y, x);
      std::memcpy(&buffer[at], &tags[pos * 8], 8);
      buffer[at + 8] = marks[pos];
    }
  }
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      const size_t pos = page_pos(to, y, x);
      const size_t src = (static_cast<size_t>(y) * static_cast<size_t>(from.width) + static_cast<size_t>(x)) * 9;
      std::memcpy(&tags[pos * 8], &buffer[src], 8);
      marks[pos] = buffer[src + 8];
    }
  }
}

void DrawTracker::xor_colour(Rect area, uint8_t colour) {
  if (area.offset > 0xFFFF || area.width < 1) return;
  area = bounded(area);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      uint8_t* t = &tags[page_pos(area, y, x) * 8];
      for (int p = 0; p < 8; ++p) {
        // Follows the guest's XOR: tag 15 with colour 5 becomes 10. kKeep and kNone are not
        // colours and must survive, or they would turn into false ones.
        if (t[p] <= 0xFD) t[p] = static_cast<uint8_t>((t[p] ^ colour) & 0x0F);
      }
    }
  }
}

// Draws without a background: a clear bit leaves the tag beneath alone. The mark is set on every
// row, blank or not, so a space still marks its cell. `rows` must hold `count` bytes.
void DrawTracker::glyph(uint32_t offset, int stride, const uint8_t* rows, int count, uint8_t colour) {
  if (offset > 0xFFFF) return;
  drawn = true;
  for (int r = 0; r < count; ++r) {
    const size_t pos = (offset + static_cast<uint32_t>(r * stride)) & 0xFFFF;
    marks[pos] = glyph_mark(count, r);
    for (int p = 0; p < 8; ++p) {
      if (rows[r] & (0x80 >> p)) tags[pos * 8 + static_cast<size_t>(p)] = colour & 0x0F;
    }
  }
}

void DrawTracker::text_88eb(const host::Cpu& cpu) {
  const auto& r = cpu.regs;
  const uint8_t colour = static_cast<uint8_t>(r.ax >> 8);
  uint32_t destination = static_cast<uint32_t>(page_offset(mem16(kDrawSegment), r.di));
  std::string text;
  for (int i = 0; i < kMaxString; ++i) {
    const uint8_t c = mem8(r.ds * 16u + ((r.si + i) & 0xFFFFu));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
    uint8_t rows[10] = {};
    if (c != ' ') {
      // The font starts at 20h, so 'A' (41h) is entry 33, at byte 330.
      for (int k = 0; k < 10; ++k) rows[k] = mem8(kFont8x10 + static_cast<uint32_t>((c - 0x20) & 0xFF) * 10 + k);
    }
    glyph(destination, 80, rows, 10, colour);
    destination = next_cell(destination);
  }
  if (logging()) log(format("text88EB page %04X di %04X colour %d: ", mem16(kDrawSegment), r.di, colour) + text);
}

// Differs from text_88eb in taking the page segment from DX, with rows 40 bytes apart and glyphs 7
// rows high.
void DrawTracker::text_5d55(const host::Cpu& cpu) {
  const auto& r = cpu.regs;
  const uint8_t colour = static_cast<uint8_t>(r.ax >> 8);
  uint32_t destination = static_cast<uint32_t>(page_offset(r.dx, r.di));
  std::string text;
  for (int i = 0; i < kMaxString; ++i) {
    const uint8_t c = mem8(r.ds * 16u + ((r.si + i) & 0xFFFFu));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
    uint8_t rows[7] = {};
    if (c != ' ') {
      // From 3Ah upward, clearing bit 20h gives small and capital letters one glyph: 'a' (61h) and
      // 'A' both use entry 65, at byte 455.
      const uint32_t index = c < 0x3A ? c : (c & 0xDFu);
      for (int k = 0; k < 7; ++k) rows[k] = mem8(kFont8x7 + index * 7 + static_cast<uint32_t>(k));
    }
    glyph(destination, 40, rows, 7, colour);
    destination = next_cell(destination);
  }
  if (logging()) log(format("text5D55 page %04X di %04X colour %d: ", r.dx, r.di, colour) + text);
}

void DrawTracker::text_f3e1(const host::Cpu& cpu) {
  const auto& r = cpu.regs;
  // The string starts with its length. Read as signed, 0 and lengths from 128 up draw nothing.
  const auto n = static_cast<int8_t>(mem8(r.ds * 16u + r.si));
  if (n <= 0) return;
  const int row_step = mem8(r.ds * 16u + kTextRowStepOffset);
  const uint16_t pattern = mem16(kPattern);
  // Table offsets are halved on the 320-pixel screens, so 800 becomes 400; CX then adds the column
  // in bytes.
  const uint32_t row_start = mem16(kRowStarts + 2u * r.bx) >> (mem8(kHalfWidth) & 7);
  uint32_t destination = static_cast<uint32_t>(page_offset(mem16(kShownSegment), (row_start + r.cx) & 0xFFFF));
  const uint8_t colour = static_cast<uint8_t>(r.ax >> 8);
  for (int k = 1; k <= n; ++k) {
    const uint8_t c = mem8(r.ds * 16u + ((r.si + k) & 0xFFFFu));
    if (c >= 0x20) {
      uint8_t rows[10];
      for (int i = 0; i < 10; ++i) {
        // Even rows use the pattern's low byte, odd rows the high one. With AA55h, row 0 keeps the
        // pixels of 55h and row 1 those of AAh, so only the dots let through get a tag.
        const uint8_t mask = static_cast<uint8_t>(i % 2 == 0 ? pattern & 0xFF : pattern >> 8);
        // 0x3173E is kFont8x10 less 32 x 10 bytes, so the character indexes the same font without
        // subtracting 20h.
        rows[i] = static_cast<uint8_t>(mem8(0x3173E + c * 10u + static_cast<uint32_t>(i)) & mask);
      }
      glyph(destination, row_step, rows, 10, colour);
    }
    destination = next_cell(destination);
  }
  log("textF3E1");
}

void DrawTracker::sprite_mask(const host::Cpu& cpu) {
  const auto& r = cpu.regs;
  // The word on top of the guest stack is the return address; comparing it lets through just the
  // one call this shadow follows.
  if (mem16(r.ss * 16u + r.sp) != kSpriteReturn) return;
  const uint16_t segment = mem16(kDrawSegment);
  uint32_t d = mem16(kSpriteDest);
  if (page_offset(segment, d) > 0xFFFF) return;
  // Trim masks for the first and last byte of a row: a left edge with low bits 3 gives 1Fh (pixels
  // 3-7), a right edge with low bits 2 gives E0h (pixels 0-2, the edge included).
  const uint8_t first = static_cast<uint8_t>(0xFF >> (mem8(kSpriteLeft) & 7));
  const uint8_t last = static_cast<uint8_t>(0xFF << (7 - (mem16(kSpriteRight) & 7)));
  const auto diff = static_cast<int16_t>(mem16(kSpriteRight) - mem16(kSpriteRightSource));
  const auto rows = static_cast<int16_t>(mem16(kSpriteRows));
  const auto width = static_cast<int16_t>(mem16(kSpriteWidth));
  const uint32_t dest_skip = mem16(kSpriteDestSkip);
  const uint32_t source_skip = mem16(kSpriteSourceSkip);
  uint32_t s = (r.si + mem16(kSpriteSource)) & 0xFFFFu;
  drawn = true;
  if (rows <= 0) return;
  const int row_count = std::min<int>(rows, kMaxSpriteRows);
  const int columns = width >= 2 ? std::min<int>(width, kMaxSpriteColumns) : 1;
  for (int y = 0; y < row_count; ++y) {
    for (int k = 0; k < columns; ++k) {
      const int pos = page_offset(segment, (d + static_cast<uint32_t>(k)) & 0xFFFF);
      // A segment above A000h can carry a later byte past 0xAFFFF; that byte is skipped, not
      // wrapped.
      if (pos > 0xFFFF) continue;
      uint8_t edge = 0xFF;
      if (k == 0) {
        edge = first;
      } else if (k == width - 1 && diff < 8) {
        edge = last;
      }
      // Mask bits are clear on the sprite, so inverting gives a set bit per sprite pixel: F0h with
      // edge 1Fh gives 0Fh, pixels 4-7.
      const uint8_t m = static_cast<uint8_t>(~mem8(r.ds * 16u + ((s + static_cast<uint32_t>(k)) & 0xFFFF)) & edge);
      for (int p = 0; p < 8; ++p) {
        if (m & (0x80 >> p)) tags[static_cast<size_t>(pos) * 8 + static_cast<size_t>(p)] = kKeep;
      }
    }
    // The skips run from the end of one row to the start of the next: 5 columns and a skip of 75
    // step 80 bytes.
    d = (d + dest_skip + static_cast<uint32_t>(columns)) & 0xFFFF;
    s = (s + source_skip + static_cast<uint32_t>(columns)) & 0xFFFF;
  }
}

void DrawTracker::transition_start(const host::Cpu& cpu) {
  const uint16_t ax = cpu.regs.ax;
  // A800h gives page offset 0x8000; a segment outside A000h-AFFFh leaves the reveal untracked.
  transition_page = (ax & 0xF000) == 0xA000 ? (ax - 0xA000) * 16 : kOutside;
  std::fill(revealed.begin(), revealed.end(), 0);
  drawn = true;
  log("transition start");
}

void DrawTracker::transition_step(const host::Cpu& cpu) {
  const auto& r = cpu.regs;
  // One call moves a byte column of five rows at the same offset in both pages: SI 100 covers
  // bytes 100, 180, 260, 340 and 420. The tags are copied even when the transition page is
  // outside.
  copy({page_offset(r.ds, r.si), 1, 5, 80}, {page_offset(r.es, r.si), 1, 5, 80}, false);
  if (transition_page > 0xFFFF) return;
  for (int k = 0; k < 5; ++k) {
    const int i = (r.si + 80 * k) & 0xFFFF;
    if (i < kRevealBytes) revealed[static_cast<size_t>(i)] = 1;
  }
}

void DrawTracker::transition_end() {
  transition_page = kOutside;
  log("transition end");
}

void DrawTracker::mode_set() {
  std::fill(tags.begin(), tags.end(), kNone);
  std::fill(marks.begin(), marks.end(), 0);
  drawn = false;
  transition_page = kOutside;
  log("mode set");
}

bool DrawTracker::overlay(const uint8_t* frame, int width, int height, std::vector<uint8_t>& out_tags,
                          std::vector<uint8_t>& out_marks) {
  if (frame == nullptr || !drawn || (width != 640 && width != 320) || height <= 0) return false;
  const uint32_t start = machine.ega.display_start();
  const int row_bytes = width / 8;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  out_tags.assign(count, kNone);
  out_marks.assign(count, 0);
  bool any = false;
  bool any_mark = false;

  // Unrevealed bytes are set to kKeep first, because the second pass skips kKeep and so cannot put
  // the page's own tags on them.
  if (transition_page <= 0xFFFF && static_cast<uint32_t>(transition_page) == start) {
    for (int y = 0; y < height; ++y) {
      for (int j = 0; j < row_bytes; ++j) {
        const int i = y * row_bytes + j;
        if (i >= kRevealBytes || revealed[static_cast<size_t>(i)] == 0) {
          std::memset(&out_tags[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(j) * 8], kKeep,
                      8);
          any = true;
        }
      }
    }
  }

  for (int y = 0; y < height; ++y) {
    const size_t line = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int j = 0; j < row_bytes; ++j) {
      const size_t pos = (start + static_cast<uint32_t>(y * row_bytes + j)) & 0xFFFF;
      const uint8_t mark = marks[pos];
      uint64_t shadow;
      std::memcpy(&shadow, &tags[pos * 8], 8);
      // Eight kNone tags read as one word of all ones, so an untracked byte without a mark is
      // passed over at once.
      if (mark == 0 && shadow == ~uint64_t{0}) continue;
      const size_t o = line + static_cast<size_t>(j) * 8;
      if (mark != 0) {
        std::memset(&out_marks[o], mark, 8);
        any_mark = true;
      }
      for (size_t p = 0; p < 8; ++p) {
        if (out_tags[o + p] == kKeep) continue;
        const uint8_t t = tags[pos * 8 + p];
        // A tag of 14 over a frame pixel of 2 no longer describes the picture, so that pixel stays
        // kNone.
        if (t == kKeep || (t != kNone && t == frame[o + p])) {
          out_tags[o + p] = t;
          any = true;
        }
      }
    }
  }
  return any || any_mark;
}

}  // namespace zolta::graphics
