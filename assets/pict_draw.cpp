// The PICT drawing operations: patterns and pen modes, lines, rectangles,
// rounded rectangles, ovals, polygons, regions, pixel patterns and bitmaps.
#include <algorithm>
#include <cmath>

#include "assets/pict_player.h"

namespace zolta::assets::pict_internal {
namespace {

constexpr int kMaxLinePoints = 32768;
constexpr uint16_t kRegionEnd = 0x7FFF;

// Whether the pixel centre (px, py) lies inside the shape from (x0, y0) to
// (x1, y1) whose corners are ellipse quarters of radii rx and ry.
bool inside_rounded(double px, double py, double x0, double y0, double x1, double y1, double rx, double ry) {
  // ddx and ddy tell how far the point reaches past the straight part into a corner; with either
  // at 0 it is inside, given that callers pass only points within the bounding rectangle. For a
  // shape from 0 to 10 with radii 4, the centre (0.5, 0.5) gives 12.25/16 twice, 1.53, outside;
  // (1.5, 1.5) gives 0.78, inside. The radii must not be 0.
  double ddx = 0;
  if (px < x0 + rx) {
    ddx = x0 + rx - px;
  } else if (px > x1 - rx) {
    ddx = px - (x1 - rx);
  }
  double ddy = 0;
  if (py < y0 + ry) {
    ddy = y0 + ry - py;
  } else if (py > y1 - ry) {
    ddy = py - (y1 - ry);
  }
  return ddx == 0 || ddy == 0 || (ddx * ddx) / (rx * rx) + (ddy * ddy) / (ry * ry) <= 1;
}

bool is_drawn_mode(int mode) { return mode == 0 || mode == 1 || mode == 3 || mode == 4 || mode == 36; }

}  // namespace

// The drawing methods here all paint through this one, which applies every clip. The bounds test
// comes first because i indexes the pixels and both masks, which hold one byte per picture pixel.
// An empty clip_mask means no mask. The forced alpha byte sets painted pixels apart from untouched
// ones, which are 0.
void Player::plot(int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= pict.width || y >= pict.height) return;
  if (x < clip_x0 || x >= clip_x1 || y < clip_y0 || y >= clip_y1) return;
  const size_t i = static_cast<size_t>(y) * static_cast<size_t>(pict.width) + static_cast<size_t>(x);
  if (!clip_mask.empty() && clip_mask[i] == 0) return;
  if (bits_mask && (*bits_mask)[i] == 0) return;
  pict.pixels[i] = color | 0xFF000000u;
}

// The pattern is tied to the picture's origin and not to the shape, so neighbouring shapes tile
// without a seam. Bit 7 is the leftmost pixel: x = 10 uses bit 5 of row y & 7.
void Player::pat_plot(int x, int y, const std::array<uint8_t, 8>& pattern, int mode) {
  const bool bit = (pattern[static_cast<size_t>(y & 7)] >> (7 - (x & 7))) & 1;
  switch (mode & 0x3F) {
    case 9:   // patOr
    case 10:  // patXor
      if (bit) plot(x, y, fg);
      break;
    case 11:  // patBic
      if (bit) plot(x, y, bg);
      break;
    default:  // patCopy and the rest
      plot(x, y, bit ? fg : bg);
      break;
  }
}

// Erase and fill copy their pattern with mode 8; only the pen follows pen_mode. The callers here
// turn kInvert away first, since the default case would paint it with the pen.
void Player::verb_plot(int x, int y, int verb) {
  switch (verb) {
    case kErase: pat_plot(x, y, bk_pat, 8); break;
    case kFill: pat_plot(x, y, fill_pat, 8); break;
    default: pat_plot(x, y, pen_pat, pen_mode); break;
  }
}

// Stamps the pen along a Bresenham line. The stamps of consecutive points
// overlap, so each raster row is painted once, as the union of the pen
// rectangles that reach it.
void Player::op_line(int x0, int y0, int x1, int y1) {
  if (pen_w <= 0 || pen_h <= 0) return;
  x0 = rx(x0);
  x1 = rx(x1);
  y0 = ry(y0);
  y1 = ry(y1);
  struct Run {
    int lo;
    int hi;
  };
  // Each run holds the lowest and highest x of the path on one row. A path from (0, 0) to (5, 2)
  // gives 0-1, 2-3 and 4-5.
  std::vector<Run> runs;  // one per path row, in path order
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  int last_y = y0;
  for (int n = 0; n < kMaxLinePoints; ++n) {
    if (runs.empty() || y != last_y) {
      runs.push_back({x, x});
      last_y = y;
    } else {
      runs.back().lo = std::min(runs.back().lo, x);
      runs.back().hi = std::max(runs.back().hi, x);
    }
    if (x == x1 && y == y1) break;
    const int e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  // Path rows are consecutive; put them in ascending order.
  int first_y = y0;
  if (sy < 0) {
    std::reverse(runs.begin(), runs.end());
    first_y = y0 - static_cast<int>(runs.size()) + 1;
  }
  const int count = static_cast<int>(runs.size());
  const int64_t row_end = std::min<int64_t>(pict.height, int64_t{first_y} + count - 1 + pen_h);
  for (int64_t r = std::max<int64_t>(0, first_y); r < row_end; ++r) {
    // a to b are the path rows whose pen reaches raster row r. For the runs 0-1, 2-3 and 4-5 from
    // row 0 with a 2 by 2 pen, row 1 takes the first two: lo is 0, hi is 3 + 2, and pixels 0 to 4
    // are painted.
    const int64_t a = std::max<int64_t>(0, r - pen_h + 1 - first_y);
    const int64_t b = std::min<int64_t>(count - 1, r - first_y);
    if (a > b) continue;
    // x is monotone along the path, so the window's extremes lie at its ends.
    const int lo = std::min(runs[static_cast<size_t>(a)].lo, runs[static_cast<size_t>(b)].lo);
    const int64_t hi = int64_t{std::max(runs[static_cast<size_t>(a)].hi, runs[static_cast<size_t>(b)].hi)} + pen_w;
    const int64_t end = std::min<int64_t>(hi, std::min(pict.width, clip_x1));
    for (int64_t px = std::max({0, lo, clip_x0}); px < end; ++px) {
      pat_plot(static_cast<int>(px), static_cast<int>(r), pen_pat, pen_mode);
    }
  }
}

// Paints the pixels whose centres lie in the shape; a frame is the outer shape minus an inner one,
// shrunk by the pen on each side. Right and bottom edges are excluded, so an empty or reversed
// rectangle paints nothing.
void Player::op_shape(Shape shape, int verb, const Rect& rect) {
  if (verb == kInvert || verb > kFill) {
    ++pict.skipped;
    return;
  }
  const int x0 = rx(rect.left), x1 = rx(rect.right);
  const int y0 = ry(rect.top), y1 = ry(rect.bottom);
  const int w = x1 - x0, h = y1 - y0;
  int cw = 0, ch = 0;
  if (shape == Shape::kOval) {
    cw = w;
    ch = h;
  } else if (shape == Shape::kRoundRect) {
    cw = std::min(oval_w, w);
    ch = std::min(oval_h, h);
  }
  // With a corner under 2 pixels the shape is treated as square there, which also keeps the radii
  // handed to inside_rounded at 1 or more.
  const bool rounded = shape != Shape::kRect && cw >= 2 && ch >= 2;

  // The inner shape of a frame.
  const int ix0 = x0 + pen_w, iy0 = y0 + pen_h, ix1 = x1 - pen_w, iy1 = y1 - pen_h;
  int icw = 0, ich = 0;
  if (shape == Shape::kOval) {
    icw = ix1 - ix0;
    ich = iy1 - iy0;
  } else if (shape == Shape::kRoundRect) {
    icw = std::min(oval_w - 2 * pen_w, ix1 - ix0);
    ich = std::min(oval_h - 2 * pen_h, iy1 - iy0);
  }

  const int ys = std::max({0, y0, clip_y0}), ye = std::min({pict.height, y1, clip_y1});
  const int xs = std::max({0, x0, clip_x0}), xe = std::min({pict.width, x1, clip_x1});
  for (int y = ys; y < ye; ++y) {
    const double py = y + 0.5;
    for (int x = xs; x < xe; ++x) {
      const double px = x + 0.5;
      if (rounded && !inside_rounded(px, py, x0, y0, x1, y1, cw / 2.0, ch / 2.0)) continue;
      // Only the inner rectangle can be hollow. When the pen is too thick to leave one, ix0
      // reaches ix1 and the frame comes out solid. Pixels in the inner corners but outside the
      // inner curve still belong to the frame.
      if (verb == kFrame && x >= ix0 && x < ix1 && y >= iy0 && y < iy1) {
        if (shape == Shape::kRect || icw < 2 || ich < 2) continue;
        if (inside_rounded(px, py, ix0, iy0, ix1, iy1, icw / 2.0, ich / 2.0)) continue;
      }
      verb_plot(x, y, verb);
    }
  }
}

// Reads a whole polygon before looking at the verb, so the stream stands behind it even when
// nothing is drawn. The size counts itself and the bounds, 10 bytes, and then 4 per point: 22
// means 3 points.
void Player::op_poly(int verb) {
  const size_t start = in.pos();
  const int size = in.u16();
  in.rect();
  if (!in.ok()) return;
  if (size < 10) return in.fail();
  std::vector<std::pair<int, int>> points;  // (h, v)
  const int count = (size - 10) / 4;
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int v = in.s16();
    const int h = in.s16();
    points.emplace_back(h, v);
  }
  if (!in.ok() || start + static_cast<size_t>(size) > in.size()) return in.fail();
  in.seek(start + static_cast<size_t>(size));

  if (points.empty()) return;
  if (verb == kInvert || verb > kFill) {
    ++pict.skipped;
    return;
  }
  if (verb == kFrame) {
    // A frame joins successive points only, with no line from the last back to the first, so an
    // outline closes only if the data repeats its first point. The fill below does close it.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      op_line(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second);
    }
    return;
  }
  int min_v = points[0].second, max_v = points[0].second;
  for (const auto& p : points) {
    min_v = std::min(min_v, p.second);
    max_v = std::max(max_v, p.second);
  }
  std::vector<double> crossings;
  const int y_start = std::max(0, ry(min_v) - 1), y_end = std::min(pict.height, ry(max_v) + 1);
  for (int y = y_start; y < y_end; ++y) {
    // Sampled at the row's centre in the picture's own coordinates, since the points keep theirs.
    // Vertices are whole numbers, so yc never hits one, and the closed outline gives an even
    // number of crossings.
    const double yc = static_cast<double>(frame_top) + y + 0.5;
    crossings.clear();
    for (size_t k = 0; k < points.size(); ++k) {
      const auto& a = points[k];
      const auto& b = points[(k + 1) % points.size()];
      if (a.second == b.second || ((a.second <= yc) == (b.second <= yc))) continue;
      crossings.push_back(a.first + (b.first - a.first) * (yc - a.second) / (b.second - a.second));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const int from = std::max(0, rx(static_cast<int>(crossings[i] + 0.5)));
      const int to = std::min(pict.width, rx(static_cast<int>(crossings[i + 1] + 0.5)));
      for (int x = from; x < to; ++x) verb_plot(x, y, verb);
    }
  }
}

// Reads a region's size and bounds and, from min_mask_size bytes up, a mask with one byte per
// picture pixel; below that the mask is left alone. A size under 10 can't cover its own header and
// gives kIgnored, with the stream left after the 10 bytes read. kRead leaves it at the region's
// stated end.
RegionRead Player::read_region(int min_mask_size, Region& region) {
  const size_t start = in.pos();
  region.size = in.u16();
  region.bounds = in.rect();
  if (!in.ok()) return RegionRead::kFailed;
  if (region.size < 10) return RegionRead::kIgnored;
  const size_t end = start + static_cast<size_t>(region.size);
  const int width = pict.width, height = pict.height;
  if (region.size >= min_mask_size) {
    region.mask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const Rect& b = region.bounds;
    if (region.size == 10) {
      const int xs = std::max(0, rx(b.left)), xe = std::min(width, rx(b.right));
      for (int y = std::max(0, ry(b.top)); y < std::min(height, ry(b.bottom)); ++y) {
        if (xs < xe) std::fill_n(region.mask.begin() + int64_t{y} * width + xs, xe - xs, uint8_t{1});
      }
    } else {
      Reader lines(in.here(), std::min(end, in.size()) - in.pos());
      // line holds which columns are inside at the current row, and each pair of numbers flips a
      // span of it. With 3 to 7 flipped at row 2 and again at row 5, columns 3 to 6 are set on
      // rows 2 to 4.
      std::vector<uint8_t> line(static_cast<size_t>(width), 0);
      int row = std::max(0, ry(b.top));
      bool more = true;
      while (more && lines.remaining() >= 2) {
        const uint16_t v_word = lines.u16();
        if (v_word == kRegionEnd) break;
        const int v = ry(static_cast<int16_t>(v_word));
        // The rows above v still have the old state, so they are written before this row's flips
        // are applied.
        for (int r = row; r < std::min(height, v); ++r) {
          std::copy(line.begin(), line.end(), region.mask.begin() + int64_t{r} * width);
        }
        while (true) {
          if (lines.remaining() < 2) {
            more = false;
            break;
          }
          const uint16_t from_word = lines.u16();
          if (from_word == kRegionEnd) break;
          if (lines.remaining() < 2) {
            more = false;
            break;
          }
          const int to = std::min(width, rx(static_cast<int16_t>(lines.u16())));
          for (int x = std::max(0, rx(static_cast<int16_t>(from_word))); x < to; ++x) {
            line[static_cast<size_t>(x)] ^= 1;
          }
        }
        row = std::max(row, v);
      }
    }
  }
  if (end > in.size()) {
    in.fail();
    return RegionRead::kFailed;
  }
  in.seek(end);
  return RegionRead::kRead;
}

void Player::op_region(int verb) {
  Region region;
  // With 10 as the least size, kRead guarantees a full mask, so the loop can index it unchecked.
  if (read_region(10, region) != RegionRead::kRead) return;
  if (verb != kPaint && verb != kErase && verb != kFill) {
    ++pict.skipped;
    return;
  }
  for (int y = 0; y < pict.height; ++y) {
    for (int x = 0; x < pict.width; ++x) {
      if (region.mask[static_cast<size_t>(y) * static_cast<size_t>(pict.width) + static_cast<size_t>(x)]) {
        verb_plot(x, y, verb);
      }
    }
  }
}

// row_bytes decides the packing: rows under 8 bytes are stored plain, and above 250 each packed
// row's length takes two bytes instead of one. row_length is what one row yields in out, which
// differs from row_bytes for planar and 3-byte pixels. With out null the rows are only stepped
// over.
bool Player::read_rows(int rows, int row_bytes, int row_length, bool packed, int unit, std::vector<uint8_t>* out) {
  if (rows <= 0) {
    if (out) out->clear();
    return true;
  }
  const bool use_packing = packed && row_bytes >= 8;
  const size_t count_size = row_bytes > 250 ? 2 : 1;
  const uint64_t least = use_packing ? uint64_t(rows) * count_size : uint64_t(rows) * uint64_t(row_length);
  if (in.remaining() < least) {  // cannot hold the rows: refuse before allocating them
    in.fail();
    return false;
  }
  std::vector<uint8_t> scratch;
  if (out) {
    out->assign(static_cast<size_t>(rows) * static_cast<size_t>(row_length), 0);
  } else {
    scratch.resize(static_cast<size_t>(row_length));
  }
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = out ? out->data() + static_cast<size_t>(r) * static_cast<size_t>(row_length) : scratch.data();
    if (use_packing) {
      const size_t length = count_size == 2 ? in.u16() : in.u8();
      if (!in.has(length)) return in.fail(), false;
      if (unpack_bits(std::span<const uint8_t>(in.here(), length), row, static_cast<size_t>(row_length), unit) < 0) {
        ++pict.skipped;
      }
      // Moves on by the stored length and not by what was unpacked, so one damaged row doesn't
      // shift the rest.
      in.skip(length);
    } else {
      if (!in.has(static_cast<uint64_t>(row_length))) return in.fail(), false;
      std::copy_n(in.here(), row_length, row);
      in.skip(static_cast<uint64_t>(row_length));
    }
  }
  return true;
}

// Steps over a pixel pattern without keeping it. After the type and 8 pattern bytes, type 2 has 6
// more bytes and type 1 a pixel map with colour table and rows; other types end there.
void Player::skip_pixpat() {
  const uint16_t type = in.u16();
  in.skip(8);
  if (!in.ok()) return fail("truncated pixel pattern");
  if (type == 2) {
    if (!in.skip(6)) fail("truncated pixel pattern");
    return;
  }
  if (type != 1) return;
  // The fixed fields read below add up to exactly these 54 bytes, so only the table and the rows
  // need further checks.
  if (!in.has(46 + 8)) return fail("bad pixel pattern");
  const int row_bytes = in.u16() & 0x3FFF;
  const Rect bounds = in.rect();
  in.skip(2);  // version
  const int pack_type = in.u16();
  in.skip(4 + 4 + 4 + 2);  // pack size, resolutions, pixel type
  const int pixel_size = in.u16();
  in.skip(2 + 2 + 4 + 4 + 4);  // components, plane bytes, table handle, reserved
  in.skip(4 + 2);              // colour table seed and flags
  const int table_size = in.u16();
  const int height = bounds.bottom - bounds.top;
  if (height < 0 || height > kMaxSide || table_size > 255 || pixel_size > 32 ||
      !in.skip(uint64_t(table_size + 1) * 8)) {
    return fail("bad pixel pattern");
  }
  if (!read_rows(height, row_bytes, row_bytes, pack_type != 1, 1, nullptr)) fail("truncated pixel pattern");
}

// Parses header, colour table, rectangles, mode and optional region in stored order, unpacks all
// rows, then scales source to destination. Everything is consumed before drawing starts, so an
// empty rectangle still leaves the stream behind the bitmap.
void Player::op_bits(uint16_t op) {
  const bool direct = op == 0x009A || op == 0x009B;
  const bool with_region = op == 0x0091 || op == 0x0099 || op == 0x009B;
  const bool packed_op = op == 0x0098 || op == 0x0099;
  if (direct) in.skip(4);
  const uint16_t row_word = in.u16();
  const bool pixmap = direct || (row_word & 0x8000) != 0;
  const int row_length = row_word & 0x3FFF;
  const Rect bounds = in.rect();
  if (!in.ok()) return fail("truncated bitmap header");

  int pack_type = 0, pixel_size = 1, components = 1;
  bool has_table = false;
  std::array<uint32_t, 256> table{};
  if (pixmap) {
    const char* shortage = direct ? "truncated bitmap header" : "bad colour table";
    if (!in.has(36)) return fail(shortage);
    in.skip(2);  // version
    pack_type = in.u16();
    in.skip(4 + 4 + 4 + 2);  // pack size, resolutions, pixel type
    pixel_size = in.u16();
    components = in.u16();
    in.skip(2 + 4 + 4 + 4);  // component size, plane bytes, table handle, reserved
    if (!direct) {
      has_table = true;
      if (!in.has(8)) return fail("bad colour table");
      in.skip(4);  // seed
      const uint16_t flags = in.u16();
      const int size = in.u16();
      if (size > 255 || !in.has(uint64_t(size + 1) * 8)) return fail("bad colour table");
      for (int i = 0; i <= size; ++i) {
        const uint16_t value = in.u16();
        const uint32_t r = in.u16() >> 8, g = in.u16() >> 8, b = in.u16() >> 8;
        // With the top flag set, the stored values are ignored and entries count up from 0.
        // Colours not listed stay black.
        table[(flags & 0x8000) ? static_cast<size_t>(i) : (value & 0xFFu)] = (r << 16) | (g << 8) | b;
      }
    }
  }
  const Rect src = in.rect();
  const Rect dst = in.rect();
  // Drops the higher bits, so 64, dithered copy, becomes 0, plain copy.
  int mode = in.u16() & 0x3F;
  if (!in.ok()) return fail("truncated bitmap header");
  Region region;
  if (with_region && read_region(10, region) != RegionRead::kRead) return fail("bad mask region");

  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxPixels) {
    return fail("bad bitmap bounds");
  }
  if (direct ? (pixel_size != 16 && pixel_size != 32)
             : (pixel_size != 1 && pixel_size != 2 && pixel_size != 4 && pixel_size != 8)) {
    reason = (direct ? "unsupported direct pixel size " : "unsupported pixel size ") + std::to_string(pixel_size);
    return in.fail();
  }

  // The rows as stored, and where a pixel's bytes lie in them.
  std::vector<uint8_t> rows;
  int stride = row_length;
  bool ok = true;
  enum class Layout { kIndexed, kRgb555, kPlanar, kRgb, kXrgb } layout = Layout::kIndexed;
  const int planes = components == 4 ? 4 : 3;
  if (pixel_size <= 8) {
    if (int64_t{row_length} * 8 < int64_t{width} * pixel_size) return fail("rowBytes too small");
    ok = read_rows(height, row_length, row_length, packed_op, 1, &rows);
  } else if (pixel_size == 16) {
    if (row_length < 2 * width) return fail("rowBytes too small");
    layout = Layout::kRgb555;
    ok = read_rows(height, row_length, row_length, pack_type == 0 || pack_type == 3, 2, &rows);
  } else if (pack_type == 0 || pack_type == 4) {
    layout = Layout::kPlanar;
    stride = width * planes;
    ok = read_rows(height, row_length, stride, true, 1, &rows);
  } else if (pack_type == 2) {
    layout = Layout::kRgb;
    stride = width * 3;
    ok = read_rows(height, row_length, stride, false, 1, &rows);
  } else {
    if (row_length < 4 * width) return fail("rowBytes too small");
    layout = Layout::kXrgb;
    ok = read_rows(height, row_length, row_length, false, 1, &rows);
  }
  if (!ok) return fail("truncated pixel data");
  // With v2 set, an odd position moves up by one. This comes before the return below so that it
  // holds for empty rectangles too.
  if (v2 && (in.pos() & 1)) in.seek(in.pos() + 1);

  // This also keeps dw and dh above 0 for the divisions below.
  if (src.left >= src.right || src.top >= src.bottom || dst.left >= dst.right || dst.top >= dst.bottom) return;
  if (!is_drawn_mode(mode)) {
    ++pict.skipped;
    mode = 0;
  }
  // The colour of source pixel (x, y), relative to the bounds, and its ink flag.
  auto source_pixel = [&](int x, int y, bool& ink) -> uint32_t {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint32_t color = 0;
    switch (layout) {
      case Layout::kIndexed: {
        const int bit = x * pixel_size;
        // The leftmost pixel sits in the highest bits: with 4-bit pixels, x = 3 starts at bit 12,
        // so byte 1 is shifted by 0 and its low half is taken.
        const unsigned value = (row[bit / 8] >> (8 - pixel_size - bit % 8)) & ((1u << pixel_size) - 1);
        if (!has_table) {
          ink = value != 0;
          return ink ? fg : bg;
        }
        color = table[value];
        break;
      }
      case Layout::kRgb555: {
        const unsigned p = (row[2 * x] << 8) | row[2 * x + 1];
        const unsigned r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        // Copies the top 3 bits into the low ones, so 31 becomes 255 and 16 becomes 132.
        color = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
        break;
      }
      case Layout::kPlanar: {
        // The planes of one row follow one another, width bytes each; with four of them the first
        // is passed over.
        const uint8_t* red = row + (planes == 4 ? width : 0) + x;
        color = (uint32_t{red[0]} << 16) | (uint32_t{red[width]} << 8) | red[2 * width];
        break;
      }
      case Layout::kRgb:
        color = (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
        break;
      case Layout::kXrgb:
        color = (uint32_t{row[4 * x + 1]} << 16) | (uint32_t{row[4 * x + 2]} << 8) | row[4 * x + 3];
        break;
    }
    ink = color != 0xFFFFFF;
    return color;
  };

  // Points into a local region, so it has to be cleared again before this method returns.
  bits_mask = with_region ? &region.mask : nullptr;
  const int64_t dx0 = int64_t{dst.left} - frame_left, dy0 = int64_t{dst.top} - frame_top;
  const int64_t dw = int64_t{dst.right} - dst.left, dh = int64_t{dst.bottom} - dst.top;
  const int64_t sw = int64_t{src.right} - src.left, sh = int64_t{src.bottom} - src.top;
  const int64_t y_end = std::min<int64_t>({pict.height, int64_t{dst.bottom} - frame_top, clip_y1});
  const int64_t x_end = std::min<int64_t>({pict.width, int64_t{dst.right} - frame_left, clip_x1});
  for (int64_t y = std::max<int64_t>({0, dy0, clip_y0}); y < y_end; ++y) {
    // Nearest sample: four source rows over eight destination rows put offset 5 at 5 * 4 / 8 = 2.
    // Starting at dy0 or later keeps the offset from going negative.
    const int64_t sy = (y - dy0) * sh / dh + src.top;
    // src may reach beyond the stored bounds; such pixels stay unpainted, and rows is never
    // indexed outside its data.
    if (sy < bounds.top || sy >= bounds.bottom) continue;
    for (int64_t x = std::max<int64_t>({0, dx0, clip_x0}); x < x_end; ++x) {
      const int64_t sx = (x - dx0) * sw / dw + src.left;
      if (sx < bounds.left || sx >= bounds.right) continue;
      bool ink = false;
      const uint32_t color =
          source_pixel(static_cast<int>(sx - bounds.left), static_cast<int>(sy - bounds.top), ink);
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      switch (mode) {
        case 1:  // srcOr
          if (ink) plot(px, py, color);  // an old bitmap's ink is the foreground colour
          break;
        case 3:  // srcBic
          if (ink) plot(px, py, bg);
          break;
        case 4:  // notSrcCopy
          plot(px, py, ink ? bg : fg);
          break;
        case 36:  // transparent
          if (color != bg) plot(px, py, color);
          break;
        default:  // srcCopy
          plot(px, py, color);
          break;
      }
    }
  }
  bits_mask = nullptr;
}

}  // namespace zolta::assets::pict_internal
