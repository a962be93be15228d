// The PICT reader: finding the picture header, and the opcode table that keeps
// the drawing state and hands the drawing opcodes to the drawing operations.
#include <algorithm>

#include "assets/pict_player.h"

namespace zolta::assets {

using pict_internal::Player;
using pict_internal::Reader;
using pict_internal::Rect;
using pict_internal::Shape;
using pict_internal::Region;
using pict_internal::RegionRead;

namespace {

// Holds for both versions: a version 1 opcode byte of 0xFF widens to the same value as the version
// 2 word.
constexpr uint16_t kOpEndPic = 0x00FF;
constexpr int kMaxOpcodes = 1000000;
constexpr size_t kFileHeaderSize = 512;

// The eight colour constants of the original QuickDraw; anything else is black.
uint32_t old_color(uint32_t value) {
  switch (value) {
    case 30: return 0xFFFFFF;
    case 69: return 0xFCF305;
    case 137: return 0xF20884;
    case 205: return 0xDD0806;
    case 273: return 0x02ABEA;
    case 341: return 0x1FB714;
    case 409: return 0x0000D4;
    default: return 0x000000;
  }
}

uint32_t rgb_color(Reader& in) {
  const uint32_t r = in.u16() >> 8;
  const uint32_t g = in.u16() >> 8;
  const uint32_t b = in.u16() >> 8;
  return (r << 16) | (g << 8) | b;
}

// The length is checked first, so a short read leaves the old pattern whole instead of half
// overwritten.
void read_pattern(Reader& in, std::array<uint8_t, 8>& pattern) {
  if (!in.has(8)) return in.fail();
  for (auto& b : pattern) b = in.u8();
}

// 1 or 2 when the bytes hold a picture header of that version, else 0.
int header_version(std::span<const uint8_t> data) {
  // Bytes 0 to 1 are a size word and 2 to 9 the frame, so the version opcode starts at byte 10. It
  // takes two bytes in version 1 and four in version 2, hence the two minimum lengths.
  if (data.size() < 12) return 0;
  if (data[10] == 0x11 && data[11] == 0x01) return 1;
  if (data.size() >= 14 && data[10] == 0x00 && data[11] == 0x11 && data[12] == 0x02 && data[13] == 0xFF) return 2;
  return 0;
}

}  // namespace

// Unpacks PackBits data until size bytes are written and returns how many source bytes that took,
// or -1 when the source runs out first. With unit 2, counts and repeats work on byte pairs. dst
// must have room for size bytes.
std::ptrdiff_t unpack_bits(std::span<const uint8_t> src, uint8_t* dst, size_t size, int unit) {
  const size_t width = unit == 2 ? 2 : 1;
  size_t in = 0;
  size_t out = 0;
  while (out < size) {
    if (in >= src.size()) return -1;
    const uint8_t control = src[in++];
    if (control < 0x80) {
      const size_t n = (size_t{control} + 1) * width;
      if (src.size() - in < n) return -1;
      // A literal run longer than the room left is cut in the output, yet its whole length counts
      // as consumed, so the returned count still covers the full run.
      const size_t copy = std::min(n, size - out);
      std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(in), copy, dst + out);
      in += n;
      out += copy;
    } else if (control > 0x80) {
      if (src.size() - in < width) return -1;
      // The repeat count is 257 minus the control byte: 0xFE followed by 0xAA gives three 0xAA
      // bytes, and 0x81 gives 128 repeats. A control byte of 0x80 matches neither branch and is
      // passed over alone.
      for (int k = 0; k < 257 - control && out < size; ++k) {
        for (size_t b = 0; b < width && out < size; ++b) dst[out++] = src[in + b];
      }
      in += width;
    }
  }
  return static_cast<std::ptrdiff_t>(in);
}

// Resets out before anything else. A failure during play leaves in out what was drawn up to then,
// so callers must go by the return value. error may be null.
bool decode_pict(std::span<const uint8_t> data, Pict& out, std::string* error) {
  out = Pict{};
  auto fail = [error](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  int version = header_version(data);
  // The header is looked for at the very start first, and only then behind a 512-byte file header.
  // From here on, offsets count from the start of the picture itself.
  if (version == 0 && data.size() > kFileHeaderSize) {
    data = data.subspan(kFileHeaderSize);
    version = header_version(data);
  }
  if (version == 0) return fail("not a PICT (no version opcode)");

  Reader in(data.data(), data.size());
  in.seek(2);
  const Rect frame = in.rect();
  out.version = data[10] == 0 ? 2 : 1;
  out.left = frame.left;
  out.top = frame.top;
  out.width = frame.right - frame.left;
  out.height = frame.bottom - frame.top;
  // Both sides are bounded as well as the area: 8192 by 4096 is exactly kMaxPixels and passes,
  // 8192 by 8192 does not. This precedes the allocation below, which is sized from the file's
  // numbers.
  if (out.width <= 0 || out.height <= 0 || out.width > pict_internal::kMaxSide ||
      out.height > pict_internal::kMaxSide || int64_t{out.width} * out.height > pict_internal::kMaxPixels) {
    return fail("bad picture frame");
  }
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);

  // Playing starts at the version opcode itself, which step passes over together with its
  // argument.
  in.seek(10);
  Player player(in, out, version == 2);
  player.frame_left = frame.left;
  player.frame_top = frame.top;
  // The clip is kept in raster coordinates and starts as the whole raster.
  player.clip_x1 = out.width;
  player.clip_y1 = out.height;
  std::string reason;
  if (!player.play(reason)) return fail(reason);
  return true;
}

namespace pict_internal {

// Loops over opcodes until OpEndPic. Two kinds of failure meet here: step returning false with
// error already set, and a cleared reader flag, which is explained by reason or, without one,
// reported as truncation.
bool Player::play(std::string& error) {
  for (int count = 0;; ++count) {
    // Version 2 opcodes start at even offsets, so odd-length data is followed by a pad byte. At
    // the end of the data this may step one past it, which has() below turns down.
    if (v2 && (in.pos() & 1)) in.seek(in.pos() + 1);
    const size_t width = v2 ? 2 : 1;
    if (!in.has(width)) {
      error = "picture ends without OpEndPic";
      return false;
    }
    const uint16_t opcode = v2 ? in.u16() : in.u8();
    if (opcode == kOpEndPic) {
      clip_mask.clear();
      return true;
    }
    // Cleared for each opcode so that a text left by an earlier one cannot be reported for this
    // one.
    reason.clear();
    if (!step(opcode, error)) return false;
    if (!in.ok()) {
      error = reason.empty() ? "truncated data for opcode " + std::to_string(opcode) : reason;
      return false;
    }
    if (count + 1 >= kMaxOpcodes) {
      error = "too many opcodes";
      return false;
    }
  }
}

// Records a text item instead of drawing it. Relative moves count from the start of the previous
// text, not from its end, so text_x and text_y stay at the start after the item is stored.
bool Player::text(int dx, int dy, bool absolute) {
  if (absolute) {
    text_y = in.s16();
    text_x = in.s16();
  } else {
    text_x += dx;
    text_y += dy;
  }
  const uint8_t count = in.u8();
  if (!in.has(count)) return in.fail(), false;
  PictText item;
  // The subtraction is done in 64 bits because Origin opcodes can add up: a million moves of 32767
  // come to about 33 billion, beyond an int.
  item.x = static_cast<int>(std::clamp<int64_t>(text_x - frame_left, INT32_MIN, INT32_MAX));
  item.y = static_cast<int>(std::clamp<int64_t>(text_y - frame_top, INT32_MIN, INT32_MAX));
  item.font = text_font;
  item.size = text_size;
  item.face = text_face;
  item.text.assign(reinterpret_cast<const char*>(in.here()), count);
  in.skip(count);
  pict.texts.push_back(std::move(item));
  return true;
}

// Plays one opcode other than OpEndPic. Returns false only for failures with a
// text of their own; a short read is caught by the caller through in.ok().
bool Player::step(uint16_t op, std::string& error) {
  auto skip16 = [this] { in.skip(in.u16()); };
  auto skip32 = [this] { in.skip(in.u32()); };
  auto hard_fail = [&error](const char* text) {
    error = text;
    return false;
  };

  // Only version 2 gets here, as a version 1 opcode is a single byte.
  if (op >= 0x0100) {
    if (op == 0x0C00) {  // HeaderOp: a shortage surfaces as the missing OpEndPic
      in.seek(std::min(in.pos() + 24, in.size()));
      return true;
    }
    if (op <= 0x7FFF) {
      // The high byte gives the data length in words: 0x0300 is followed by 6 bytes.
      if (!in.skip(uint64_t(op >> 8) * 2)) return hard_fail("truncated opcode data");
      return true;
    }
    if (op <= 0x80FF) return true;
    const uint32_t length = in.u32();
    if (!in.ok() || !in.skip(length)) return hard_fail("truncated opcode data");
    return true;
  }

  switch (op) {
    case 0x0000: return true;
    case 0x0001: {  // Clip
      Region region;
      // A size word of 10 covers just itself and the bounds, a plain rectangle, so a mask is asked
      // for from 11 up. Any result other than kRead leaves the clip as it was.
      if (read_region(11, region) == RegionRead::kRead) {
        clip_x0 = std::max(0, rx(region.bounds.left));
        clip_y0 = std::max(0, ry(region.bounds.top));
        clip_x1 = std::min(pict.width, rx(region.bounds.right));
        clip_y1 = std::min(pict.height, ry(region.bounds.bottom));
        // Moved even when empty, so a rectangular clip also removes the mask of an earlier
        // irregular one.
        clip_mask = std::move(region.mask);
      }
      return true;
    }
    case 0x0002: read_pattern(in, bk_pat); return true;
    case 0x0003: text_font = in.s16(); return true;
    case 0x0004: text_face = in.u8(); return true;
    case 0x0005: in.skip(2); return true;
    case 0x0006: in.skip(4); return true;
    case 0x0007: pen_h = in.s16(); pen_w = in.s16(); return true;
    case 0x0008: pen_mode = in.u16(); return true;
    case 0x0009: read_pattern(in, pen_pat); return true;
    case 0x000A: read_pattern(in, fill_pat); return true;
    case 0x000B: oval_h = in.s16(); oval_w = in.s16(); return true;
    // Horizontal comes first here, unlike in points and sizes. Moving the origin by dh = 10 puts h
    // = 15 at raster x 5 if frame_left was 0. The clip, already in raster coordinates, does not
    // move with it.
    case 0x000C: {
      const int dh = in.s16();
      const int dv = in.s16();
      if (in.ok()) {
        frame_left += dh;
        frame_top += dv;
      }
      return true;
    }
    case 0x000D: text_size = in.s16(); return true;
    case 0x000E: fg = old_color(in.u32()); return true;
    case 0x000F: bg = old_color(in.u32()); return true;
    case 0x0010: in.skip(8); return true;
    case 0x0011: in.seek(std::min(in.pos() + (v2 ? 2 : 1), in.size())); return true;
    case 0x0012:
    case 0x0013:
    case 0x0014: skip_pixpat(); return true;
    case 0x0015:
    case 0x0016: in.skip(2); return true;
    case 0x001A:
    case 0x001B: {
      const uint32_t color = rgb_color(in);
      if (in.ok()) (op == 0x001A ? fg : bg) = color;
      return true;
    }
    case 0x001D:
    case 0x001F: in.skip(6); return true;
    case 0x0020: {
      // Points are stored vertical first. Each declarator is evaluated before the next, so the
      // reads keep this order; as arguments of one call they would not be sure to.
      const int y0 = in.s16(), x0 = in.s16(), y1 = in.s16(), x1 = in.s16();
      if (!in.ok()) return true;
      op_line(x0, y0, x1, y1);
      pen_x = x1;
      pen_y = y1;
      return true;
    }
    case 0x0021: {
      const int y1 = in.s16(), x1 = in.s16();
      if (!in.ok()) return true;
      op_line(pen_x, pen_y, x1, y1);
      pen_x = x1;
      pen_y = y1;
      return true;
    }
    case 0x0022: {
      const int y0 = in.s16(), x0 = in.s16();
      // The offsets are signed bytes: 0xFE moves by -2.
      const int dh = static_cast<int8_t>(in.u8()), dv = static_cast<int8_t>(in.u8());
      if (!in.ok()) return true;
      op_line(x0, y0, x0 + dh, y0 + dv);
      pen_x = x0 + dh;
      pen_y = y0 + dv;
      return true;
    }
    case 0x0023: {
      const int dh = static_cast<int8_t>(in.u8()), dv = static_cast<int8_t>(in.u8());
      if (!in.ok()) return true;
      op_line(pen_x, pen_y, pen_x + dh, pen_y + dv);
      pen_x += dh;
      pen_y += dv;
      return true;
    }
    // The result can be dropped because a failure in text also clears the reader's flag, which
    // play checks.
    case 0x0028: text(0, 0, true); return true;
    case 0x0029: {
      const int dh = in.u8();
      if (in.ok()) text(dh, 0, false);
      return true;
    }
    case 0x002A: {
      const int dv = in.u8();
      if (in.ok()) text(0, dv, false);
      return true;
    }
    case 0x002B: {
      const int dh = in.u8();
      const int dv = in.u8();
      if (in.ok()) text(dh, dv, false);
      return true;
    }
    case 0x002C: {
      const uint16_t length = in.u16();
      if (!in.has(length)) return in.fail(), true;
      // The first two bytes of the data are the font number; the rest is passed over. The has()
      // check above must come first, since here() does no bounds check.
      if (length >= 2) text_font = static_cast<int16_t>((in.here()[0] << 8) | in.here()[1]);
      in.skip(length);
      return true;
    }
    case 0x00A0: in.skip(2); return true;
    case 0x00A1: in.skip(2); skip16(); return true;
    case 0x0090:
    case 0x0091:
    case 0x0098:
    case 0x0099:
    case 0x009A:
    case 0x009B: op_bits(op); return true;
    default: break;
  }

  // Opcodes with a 16-bit length before their data, which is passed over without adding to
  // pict.skipped.
  if ((op >= 0x0024 && op <= 0x0027) || (op >= 0x002D && op <= 0x002F) || (op >= 0x0092 && op <= 0x0097) ||
      (op >= 0x009C && op <= 0x009F) || (op >= 0x00A2 && op <= 0x00AF)) {
    skip16();
    return true;
  }
  if (op >= 0x00D0 && op <= 0x00FE) {
    skip32();
    return true;
  }
  if (op >= 0x00B0 && op <= 0x00CF) {
    ++pict.skipped;
    return true;
  }
  // The high digit picks the shape and the low one the verb: 0x0041 paints a rounded rectangle.
  // Low digits 0 to 4 bring a rectangle and 8 to 12 reuse the last one of the same shape, so
  // 0x005B inverts the last oval.
  if (op >= 0x0030 && op <= 0x005F) {  // rectangles, rounded rectangles, ovals
    const auto shape = static_cast<Shape>((op - 0x0030) >> 4);
    Rect& last = last_rect[static_cast<size_t>(shape)];
    const int low = op & 0x0F;
    if (low <= 0x04) {
      const Rect rect = in.rect();
      if (!in.ok()) return true;
      last = rect;
      op_shape(shape, low, rect);
    } else if (low <= 0x07) {
      // The rectangle is passed over without being remembered, so later reuse still finds the
      // earlier one.
      in.skip(8);
    } else if (low <= 0x0C) {
      op_shape(shape, low & 7, last);
    }
    return true;
  }
  if (op >= 0x0060 && op <= 0x0067) {  // arcs: remembered, not drawn
    const Rect rect = in.rect();
    in.skip(4);
    if (in.ok()) last_rect[3] = rect;
    ++pict.skipped;
    return true;
  }
  // These carry only 4 bytes and no rectangle, so last_rect stays as it is.
  if (op >= 0x0068 && op <= 0x006F) {
    in.skip(4);
    ++pict.skipped;
    return true;
  }
  if (op >= 0x0070 && op <= 0x0077) {
    op_poly(op & 7);
    return true;
  }
  if (op >= 0x0080 && op <= 0x0087) {
    op_region(op & 7);
    return true;
  }
  // Counted as skipped without reading anything, so the next opcode is expected right behind.
  if ((op >= 0x0078 && op <= 0x007F) || (op >= 0x0088 && op <= 0x008F)) {
    ++pict.skipped;
    return true;
  }
  return true;  // 0x0017-0x0019, 0x001C, 0x001E: nothing
}

}  // namespace pict_internal
}  // namespace zolta::assets
