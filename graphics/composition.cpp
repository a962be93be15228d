// Substitution::compose: the recognised rows' art placed over the frame, the game's own
// pixels kept visible over it (by difference and by the draw tracker), pieces of the
// frame moved onto the art, highlights, the screen handlers, and the pieces trimmed.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "graphics/mac_screens.h"
#include "graphics/placement.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

using Entry = Substitution::Impl::Entry;

// The 16 standard EGA colours that the PC-98 colours replace, by index.
constexpr std::array<uint32_t, 16> kStandardEga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// One recognised row of this frame. The order of the matches is the drawing order: a later match
// lies over an earlier one, and the first may be the whole-screen picture.
struct Match {
  Entry* entry = nullptr;
  IRect found;
};

// Column and row bounds of a rectangle clipped to a w x h area.
struct Span {
  // x1 and y1 are exclusive.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// A negative size counts as zero, so x1 >= x0 and y1 >= y0 hold in the result. For example {-4,
// 10, 20, 5} in a 320 x 200 area gives columns 0 to 16 and rows 10 to 15; a rectangle wholly
// outside becomes empty.
Span clip(IRect r, int w, int h) {
  return {std::clamp(r.x, 0, w), std::clamp(r.y, 0, h), std::clamp(r.x + std::max(r.w, 0), 0, w),
          std::clamp(r.y + std::max(r.h, 0), 0, h)};
}

void fill_span(std::vector<uint8_t>& buffer, int width, Span s, uint8_t value) {
  for (int y = s.y0; y < s.y1; ++y) {
    std::fill_n(buffer.begin() + static_cast<ptrdiff_t>(y) * width + s.x0, s.x1 - s.x0, value);
  }
}

// Frame and buffer must share the same row width, because one offset serves both.
void copy_span(std::vector<uint8_t>& buffer, const uint8_t* frame, int width, Span s) {
  for (int y = s.y0; y < s.y1; ++y) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(y) * width + s.x0;
    std::copy_n(frame + at, s.x1 - s.x0, buffer.begin() + at);
  }
}

bool contains(IRect outer, Span inner) {
  return outer.x <= inner.x0 && outer.y <= inner.y0 && outer.x + outer.w >= inner.x1 && outer.y + outer.h >= inner.y1;
}

// Maps a rectangle in art pixels to frame pixels. With the art placed at x = 100 and kx = 0.5, an
// area at x = 40 of width 20 lands at x = 120 with width 10.
FRect scaled(FRect placed, float kx, float ky, float x, float y, float w, float h) {
  return {placed.x + x * kx, placed.y + y * ky, w * kx, h * ky};
}

using Scratch = Substitution::Impl::Scratch;

// Every 0 becomes 1 when more than half of its 5x5 neighbourhood (within the
// rectangle, counting only values 0 and 1) is 1; 2 and 3 stay.
void majority_fill(std::vector<uint8_t>& d, int w, int h, Scratch& s) {
  // Both tables are summed areas with an extra zero row and column in front, so windows at the top
  // and left edges need no special case.
  const size_t stride = static_cast<size_t>(w) + 1;
  s.ones.resize(stride * (static_cast<size_t>(h) + 1));
  s.valid.resize(s.ones.size());
  // Only the top row and the left column are read before they are written.
  std::fill_n(s.ones.begin(), stride, 0);
  std::fill_n(s.valid.begin(), stride, 0);
  for (int y = 1; y <= h; ++y) {
    s.ones[static_cast<size_t>(y) * stride] = 0;
    s.valid[static_cast<size_t>(y) * stride] = 0;
  }
  // The sums are complete before the mask is changed, so a pixel filled below cannot cause its
  // neighbours to be filled in turn.
  for (int y = 0; y < h; ++y) {
    int32_t row_ones = 0, row_valid = 0;
    for (int x = 0; x < w; ++x) {
      const uint8_t v = d[static_cast<size_t>(y) * w + x];
      row_ones += v == 1;
      row_valid += v < 2;
      const size_t at = (static_cast<size_t>(y) + 1) * stride + x + 1;
      s.ones[at] = s.ones[at - stride] + row_ones;
      s.valid[at] = s.valid[at - stride] + row_valid;
    }
  }
  // Sum over the half-open window x0..x1, y0..y1, taken from its four corners in the table.
  auto sum = [stride](const std::vector<int32_t>& t, int x0, int y0, int x1, int y1) {
    return t[y1 * stride + x1] - t[y0 * stride + x1] - t[y1 * stride + x0] + t[y0 * stride + x0];
  };
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(y - 2, 0), y1 = std::min(y + 3, h);
    for (int x = 0; x < w; ++x) {
      uint8_t& v = d[static_cast<size_t>(y) * w + x];
      if (v != 0) continue;
      const int x0 = std::max(x - 2, 0), x1 = std::min(x + 3, w);
      // The test is strict. A full window of 25 valid pixels needs 13 ones, and a corner window of
      // 9 needs 5; an exact half leaves the pixel 0.
      if (2 * sum(s.ones, x0, y0, x1, y1) > sum(s.valid, x0, y0, x1, y1)) v = 1;
    }
  }
}

// Dilation then erosion, each a horizontal pass into `temp` and a vertical pass back.
void close_gaps(std::vector<uint8_t>& d, int w, int h, std::vector<uint8_t>& temp) {
  // Bridges small holes without growing the outline: a row 0 0 1 0 1 0 0 dilates to 0 1 1 1 1 1 0
  // and erodes to 0 0 1 1 1 0 0. The operations are bitwise, so a 1 beside a 2 can become 3. At
  // the borders the pixel itself stands in for the neighbour it lacks.
  temp.resize(d.size());
  for (const bool dilate : {true, false}) {
    auto op = [dilate](uint8_t a, uint8_t b) { return static_cast<uint8_t>(dilate ? (a | b) : (a & b)); };
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = &d[static_cast<size_t>(y) * w];
      for (int x = 0; x < w; ++x) {
        const uint8_t v = row[x];
        temp[static_cast<size_t>(y) * w + x] = op(op(x > 0 ? row[x - 1] : v, v), x + 1 < w ? row[x + 1] : v);
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        const uint8_t v = temp[at];
        d[at] = op(op(y > 0 ? temp[at - w] : v, v), y + 1 < h ? temp[at + w] : v);
      }
    }
  }
}

// The mask is 0 inside every later match's rectangle.
void clear_later(std::vector<uint8_t>& d, Span c, const std::vector<Match>& matches, size_t m, int fw, int fh) {
  // A later match decides about its own pixels in its own turn, so this mask must not put game
  // pixels there. `c` is the area the mask covers, and the mask's rows are cw wide.
  const int cw = c.x1 - c.x0;
  for (size_t n = m + 1; n < matches.size(); ++n) {
    const Span later = clip(matches[n].found, fw, fh);
    const int x0 = std::max(later.x0, c.x0), x1 = std::min(later.x1, c.x1);
    const int y0 = std::max(later.y0, c.y0), y1 = std::min(later.y1, c.y1);
    for (int y = y0; y < y1; ++y) {
      std::fill_n(d.begin() + static_cast<ptrdiff_t>(y - c.y0) * cw + (x0 - c.x0), std::max(x1 - x0, 0), uint8_t{0});
    }
  }
}

}  // namespace

// Cuts away the parts of moved pieces that later art covers. Each cover carries the number of
// pieces that existed when its match began, so only pieces of earlier matches are cut. A piece has
// to stay one rectangle: where the remainder would be L-shaped or split in two, the whole piece is
// dropped.
void trim_pieces(std::vector<Composite::Piece>& pieces, const std::vector<std::pair<size_t, FRect>>& covers) {
  size_t kept = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Composite::Piece p = pieces[i];
    IRect& s = p.src;
    FRect& d = p.dst;
    bool keep = true;
    for (const auto& [count, c] : covers) {
      if (!keep) break;
      if (i >= count) continue;
      // Rectangles that only touch do not overlap.
      if (c.x + c.w <= d.x || d.x + d.w <= c.x || c.y + c.h <= d.y || d.y + d.h <= c.y) continue;
      // The scale below divides by the source size.
      if (s.w <= 0 || s.h <= 0) {
        keep = false;
        break;
      }
      const bool hcov = c.x <= d.x && d.x + d.w <= c.x + c.w;
      // Frame height of one source row, and below it the frame width of one source column. Cutting
      // whole rows or columns from both rectangles keeps the piece's scale unchanged.
      const float rh = d.h / static_cast<float>(s.h);
      const float cw = d.w / static_cast<float>(s.w);
      if (d.y < c.y) {
        if (hcov && c.y + c.h >= d.y + d.h) {
          // The cover hides the bottom. With d.y = 100, d.h = 40 and 20 source rows, a row is 2
          // high; a cover from y = 125 gives 15 / 2 = 7.5, so 8 rows go and the piece ends at 124.
          // The small subtraction keeps a rounding error just above a whole number from costing
          // another row.
          const int n = static_cast<int>(std::ceil((d.y + d.h - c.y) / rh - 0.0001f));
          s.h -= n;
          d.h -= static_cast<float>(n) * rh;
        } else {
          keep = false;
        }
      } else if (hcov) {
        // The cover hides the top over the full width, so source and target both start further
        // down. If it hides everything, no source rows remain and the piece is dropped at the end
        // of the loop.
        const int n = static_cast<int>(std::ceil((c.y + c.h - d.y) / rh - 0.0001f));
        s.h -= n;
        s.y += n;
        d.h -= static_cast<float>(n) * rh;
        d.y += static_cast<float>(n) * rh;
      } else if (c.y + c.h < d.y + d.h) {
        // The cover takes a corner or a notch out of the piece.
        keep = false;
      } else if (d.x < c.x) {
        // From here on the cover spans the piece's full height, so only columns have to go: on the
        // right here, on the left in the last branch. A cover in the middle would split the piece.
        if (c.x + c.w >= d.x + d.w) {
          const int n = static_cast<int>(std::ceil((d.x + d.w - c.x) / cw - 0.0001f));
          s.w -= n;
          d.w -= static_cast<float>(n) * cw;
        } else {
          keep = false;
        }
      } else {
        const int n = static_cast<int>(std::ceil((c.x + c.w - d.x) / cw - 0.0001f));
        s.w -= n;
        s.x += n;
        d.w -= static_cast<float>(n) * cw;
        d.x += static_cast<float>(n) * cw;
      }
      if (s.w <= 0 || s.h <= 0) keep = false;
    }
    // Compacts in place and keeps the order. The comparison with the covers uses the old index i,
    // not the new position.
    if (keep) pieces[kept++] = p;
  }
  pieces.resize(kept);
}

// Builds the composition in `out`, or returns false and leaves `out` untouched when there is
// nothing to substitute. Each match first adds its layer, then settles which game pixels stay over
// it, moves pieces, hides areas, adds highlights and finally calls its handler; the order matters,
// as each step works on the overlay left by the one before.
bool Substitution::compose(const FrameView& frame, Composite& out) {
  Impl& im = *impl;
  im.found.clear();
  if (im.art == Art::dos || frame.pixels == nullptr || frame.palette == nullptr || frame.width <= 0 ||
      frame.height <= 0) {
    return false;
  }
  const int fw = frame.width, fh = frame.height;
  const size_t frame_size = static_cast<size_t>(fw) * static_cast<size_t>(fh);
  const uint8_t* pixels = frame.pixels;

  std::array<uint32_t, 16> palette = *frame.palette;
  if (im.art == Art::pc98) {
    for (uint32_t& colour : palette) {
      // Only exact standard colours are exchanged: 0x00AA00 has index 2 and becomes im.palette[2],
      // while a colour the game mixed itself stays.
      const auto standard = std::find(kStandardEga.begin(), kStandardEga.end(), colour & 0xFFFFFFu);
      if (standard != kStandardEga.end()) colour = im.palette[static_cast<size_t>(standard - kStandardEga.begin())];
    }
  }

  // Recognition: the rows without a parent, then those under the whole-screen winner.
  std::vector<Match> matches;
  Entry* winner = nullptr;
  float best = 0;
  // Two passes, because the parent test needs a winner and the first pass picks it.
  for (const int pass : {0, 1}) {
    for (Entry& e : im.entries) {
      const bool has_parent = e.spec.parent != Screen::none;
      if (has_parent != (pass == 1)) continue;
      if (e.spec.frame_width != fw || e.spec.frame_height != fh) {
        e.shown = false;
        continue;
      }
      if (pass == 1 && (winner == nullptr || winner->spec.screen != e.spec.parent)) {
        e.shown = false;
        continue;
      }
      if (e.spec.dos_file == nullptr && e.spec.dos_fills.empty()) im.refresh_program_picture(e);
      if (!e.dos_ok) continue;
      float score = 0;
      if (!im.locate(frame, e, score)) {
        e.shown = false;
        // Forgets the remembered list choice once the screen is gone, so that it does not come
        // back highlighted with an old entry.
        e.selected = -1;
        continue;
      }
      if (!e.spec.whole_screen) {
        e.shown = true;
        matches.push_back({&e, e.found});
        im.found.push_back({e.spec.screen, score, e.found});
      } else if (score > best) {
        // Only one whole-screen row can be shown. The comparison is strict, so on equal scores the
        // earlier row stays and a score of 0 cannot win.
        if (winner != nullptr) winner->shown = false;
        winner = &e;
        best = score;
      } else {
        e.shown = false;
      }
    }
  }
  if (winner != nullptr) {
    winner->shown = true;
    // The whole-screen picture goes to the front so that everything else is drawn over it. The
    // code below relies on this when it uses matches.front() and m == 0.
    matches.insert(matches.begin(), Match{winner, winner->found});
    im.found.insert(im.found.begin(), Found{winner->spec.screen, best, winner->found});
  }

  if (matches.empty()) {
    // With no art to place, only a changed PC-98 palette is worth a composition: the plain frame
    // in new colours.
    if (im.art != Art::pc98 || palette == *frame.palette) return false;
    out = Composite{};
    out.width = fw;
    out.height = fh;
    out.palette = palette;
    out.base.assign(pixels, pixels + frame_size);
    return true;
  }

  // Tags and marks are indexed by frame position below, so they count only if both hold a value
  // for every pixel.
  const bool overlay_ok = im.tracker != nullptr && im.tracker->overlay(pixels, fw, fh, im.tags, im.marks) &&
                          im.tags.size() >= frame_size && im.marks.size() >= frame_size;
  out = Composite{};
  out.width = fw;
  out.height = fh;
  out.palette = palette;
  const IRect first = matches.front().found;
  // If the first match fills the frame, the base stays empty and the background colour shows
  // around the art. Otherwise the base holds the frame, with a hole cut for each match.
  const bool covers_frame = first.x == 0 && first.y == 0 && first.w == fw && first.h == fh;
  if (!covers_frame) out.base.assign(pixels, pixels + frame_size);
  out.overlay.assign(frame_size, kTransparent);
  std::vector<std::pair<size_t, FRect>> covers;
  Scratch& scratch = im.scratch;
  const int course = read_map_course(im.memory);

  for (size_t m = 0; m < matches.size(); ++m) {
    Entry& e = *matches[m].entry;
    const IRect found = matches[m].found;
    const ArtSpec& a = *e.art;
    const Image& image = e.image;
    const Span c = clip(found, fw, fh);
    const int cw = std::max(c.x1 - c.x0, 0), ch = std::max(c.y1 - c.y0, 0);

    // Without this the game's picture would show where the art does not fill its rectangle.
    if (!out.base.empty()) fill_span(out.base, fw, c, kTransparent);
    FRect placed = place(found, image.width, image.height, a.fit == Fit::sprite ? Fit::contain : a.fit, fw, fh,
                         a.content);
    const Image& first_image = matches.front().entry->image;
    // A sprite takes the scale of the first picture instead of filling its own rectangle, so both
    // keep their proportions. If the first picture is 640 wide and drawn 320 wide, a sprite 100
    // wide becomes 50; found at x = 200 with width 60, it is centred at x = 205.
    if (a.fit == Fit::sprite && m != 0 && first_image.width > 0 && first_image.height > 0 && !out.layers.empty()) {
      const float sx = out.layers.front().dst.w / static_cast<float>(first_image.width);
      const float sy = out.layers.front().dst.h / static_cast<float>(first_image.height);
      const float w = static_cast<float>(image.width) * sx, h = static_cast<float>(image.height) * sy;
      const float y = a.bottom ? static_cast<float>(found.y + found.h) - h
                               : static_cast<float>(found.y) + (static_cast<float>(found.h) - h) / 2;
      placed = {static_cast<float>(found.x) + static_cast<float>(found.w) / 2 - w / 2, y, w, h};
    }
    out.layers.push_back({&image, {0, 0, image.width, image.height}, placed});
    // Frame pixels per art pixel; 0 for an empty image avoids a division by zero.
    const float kx = image.width > 0 ? placed.w / static_cast<float>(image.width) : 0.0f;
    const float ky = image.height > 0 ? placed.h / static_cast<float>(image.height) : 0.0f;
    FRect content = placed;
    if (a.content.w > 0) {
      content = scaled(placed, kx, ky, static_cast<float>(a.content.x), static_cast<float>(a.content.y),
                       static_cast<float>(a.content.w), static_cast<float>(a.content.h));
    }
    // Recorded before this match adds its own pieces, so its art trims earlier pieces but not its
    // own.
    if (m != 0) covers.emplace_back(out.pieces.size(), content);
    if (!(m == 0 && covers_frame)) {
      // Art can reach beyond the rectangle where it was found, so what earlier matches kept
      // beneath it is cleared too. Bounds are rounded outwards: content from 10.3 to 30.3 clears
      // columns 10 to 30.
      const Span art_span{std::clamp(static_cast<int>(std::floor(content.x)), 0, fw),
                          std::clamp(static_cast<int>(std::floor(content.y)), 0, fh),
                          std::clamp(static_cast<int>(std::ceil(content.x + content.w)), 0, fw),
                          std::clamp(static_cast<int>(std::ceil(content.y + content.h)), 0, fh)};
      fill_span(out.overlay, fw, art_span, kTransparent);
      if (!out.base.empty() && m != 0) fill_span(out.base, fw, art_span, kTransparent);
    }

    // The parent screen's picture, where a sprite row lies on its whole-screen winner.
    const Entry& first_entry = *matches.front().entry;
    // The parent's picture must have the frame's size because it is read with the frame's row
    // width.
    const bool parent = e.spec.parent != Screen::none && first_entry.spec.screen == e.spec.parent &&
                        first_entry.dos.width == fw && first_entry.dos.height == fh;
    const IRect parent_at = matches.front().found;

    // If a hidden area covers the whole match, the mask would be computed only to be erased. With
    // remaps it is still needed, since they may take their pixels from the overlay before the
    // hiding.
    bool inside = false;
    if (a.remaps.empty()) {
      for (const IRect& r : a.hide) inside = inside || (cw > 0 && ch > 0 && contains(r, c));
    }
    if (!inside && cw > 0 && ch > 0) {
      // Mask values: 0 lets the art show, 1 keeps the game's pixel over it, and 2 marks pixels
      // outside the DOS picture's own mask, where the overlay is left as it is.
      std::vector<uint8_t>& d = scratch.mask;
      d.assign(static_cast<size_t>(cw) * ch, 0);
      const DosPicture& dos = e.dos;
      for (int y = c.y0; y < c.y1; ++y) {
        for (int x = c.x0; x < c.x1; ++x) {
          const uint8_t f = pixels[static_cast<size_t>(y) * fw + x];
          const int px = x - found.x, py = y - found.y;
          const bool in_dos = px >= 0 && py >= 0 && px < dos.width && py < dos.height;
          const size_t at = in_dos ? static_cast<size_t>(py) * dos.width + px : 0;
          // A pixel counts as the game's own if it differs from the DOS picture or lies outside
          // it.
          uint8_t v = f != kTransparent && (!in_dos || f != dos.pixels[at]) ? 1 : 0;
          if (in_dos && !dos.mask.empty() && dos.mask[at] == 0) {
            v = 2;
          } else if (parent) {
            const int qx = x - parent_at.x, qy = y - parent_at.y;
            // A pixel equal to the parent's picture is background, not something drawn over the
            // sprite.
            if (qx >= 0 && qy >= 0 && qx < fw && qy < fh &&
                f == first_entry.dos.pixels[static_cast<size_t>(qy) * fw + qx]) {
              v = 0;
            }
          }
          d[static_cast<size_t>(y - c.y0) * cw + (x - c.x0)] = v;
        }
      }
      clear_later(d, c, matches, m, fw, fh);
      // Keeps the unsmoothed mask, from which marked pixels are restored after the two smoothing
      // steps.
      if (overlay_ok) scratch.saved = d;
      const bool any_one = std::find(d.begin(), d.end(), uint8_t{1}) != d.end();
      const bool any_zero = std::find(d.begin(), d.end(), uint8_t{0}) != d.end();
      // With only ones or no ones at all the fill could change nothing.
      if (any_one && any_zero) majority_fill(d, cw, ch, scratch);
      if (a.close_gaps) close_gaps(d, cw, ch, scratch.temp);
      if (overlay_ok) {
        for (int y = c.y0; y < c.y1; ++y) {
          for (int x = c.x0; x < c.x1; ++x) {
            const size_t at = static_cast<size_t>(y - c.y0) * cw + (x - c.x0);
            if (d[at] == 2) continue;
            const size_t i = static_cast<size_t>(y) * fw + x;
            const uint8_t mark = im.marks[i];
            // Smoothing would clog the gaps inside letters, so marked pixels get their plain
            // difference back.
            if (mark != 0) d[at] = scratch.saved[at];
            const uint8_t t = im.tags[i];
            // With no tag the mask decides, and likewise for a keep tag on a row with a parent;
            // other tags force the game's pixel to show.
            if (!(t == DrawTracker::kNone || (t == DrawTracker::kKeep && e.spec.parent != Screen::none))) d[at] = 1;
            if (m == 0 && mark != 0) {
              // Text that crosses the art's edge stays whole.
              const float gx = static_cast<float>(x & ~7);
              // The low four bits of a mark give the row within the glyph, counted from 1, and the
              // high four its height less one. At x = 13, y = 50 the mark 0x73 means a box from x
              // = 8, y = 48, 8 wide and 8 high.
              const float gy = static_cast<float>(y + 1 - (mark & 15));
              const float gh = static_cast<float>((mark >> 4) + 1);
              const bool within = gx >= content.x && gy >= content.y && gx + 8 <= content.x + content.w &&
                                  gy + gh <= content.y + content.h;
              if (!within) d[at] = 1;
            }
          }
        }
        // Needed again, because closing gaps and the tags can set pixels inside later rectangles.
        clear_later(d, c, matches, m, fw, fh);
      }
      for (int y = c.y0; y < c.y1; ++y) {
        for (int x = c.x0; x < c.x1; ++x) {
          const uint8_t v = d[static_cast<size_t>(y - c.y0) * cw + (x - c.x0)];
          const size_t i = static_cast<size_t>(y) * fw + x;
          // A 0 also removes what an earlier match had kept here.
          if (v == 0) {
            out.overlay[i] = kTransparent;
          } else if (v != 2) {
            out.overlay[i] = pixels[i];
          }
        }
      }
    }

    // Areas always shown over the art.
    for (const IRect& r : a.keep) copy_span(out.overlay, pixels, fw, clip(r, fw, fh));
    if (im.memory != nullptr) {
      for (const auto& [number, r] : a.keep_for_course) {
        if (number == course) copy_span(out.overlay, pixels, fw, clip(r, fw, fh));
      }
    }
    if (im.options.use_keep_in_picture) {
      // These areas are relative to the match's corner, unlike the other kept areas, which are in
      // frame coordinates.
      for (const IRect& r : a.keep_in_picture) {
        copy_span(out.overlay, pixels, fw, clip({r.x + found.x, r.y + found.y, r.w, r.h}, fw, fh));
      }
    }

    for (const Remap& remap : a.remaps) {
      const Span s = clip(remap.src, fw, fh);
      if (s.empty()) continue;
      if (out.moved.empty()) out.moved.assign(frame_size, kTransparent);
      for (int y = s.y0; y < s.y1; ++y) {
        for (int x = s.x0; x < s.x1; ++x) {
          // Takes the raw frame pixel or, if not asked for, what the overlay kept. Under a later
          // match the overlay is used in either case.
          bool from_frame = remap.from_frame;
          for (size_t n = m + 1; from_frame && n < matches.size(); ++n) {
            const Span later = clip(matches[n].found, fw, fh);
            if (x >= later.x0 && x < later.x1 && y >= later.y0 && y < later.y1) from_frame = false;
          }
          const size_t i = static_cast<size_t>(y) * fw + x;
          uint8_t v = from_frame ? pixels[i] : out.overlay[i];
          // `colours` is a bit set of the indices to move, with 0 meaning no restriction: 0x8001
          // moves only indices 0 and 15.
          if (v == kTransparent || v == remap.drop_colour || (remap.colours != 0 && (remap.colours >> (v & 15) & 1) == 0)) {
            v = kTransparent;
          }
          out.moved[i] = v;
          // Moved pixels leave the overlay, or they would show in both places.
          out.overlay[i] = kTransparent;
        }
      }
      out.pieces.push_back({{s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0},
                            scaled(placed, kx, ky, static_cast<float>(remap.dst.x), static_cast<float>(remap.dst.y),
                                   static_cast<float>(remap.dst.w), static_cast<float>(remap.dst.h))});
    }

    // Comes after the remaps, which may still need pixels from the hidden areas.
    for (const IRect& r : a.hide) fill_span(out.overlay, fw, clip(r, fw, fh), kTransparent);

    int first_active = -1;
    for (size_t j = 0; j < a.indicators.size(); ++j) {
      const Indicator& ind = a.indicators[j];
      const Span s = clip(ind.dos_rect, fw, fh);
      int count = 0;
      for (int y = s.y0; y < s.y1; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * fw;
        // An indicator is active when its rectangle holds at least min_count pixels of its colour
        // in the frame.
        count += static_cast<int>(std::count(row + s.x0, row + s.x1, static_cast<uint8_t>(ind.colour)));
      }
      if (count < ind.min_count || j >= e.indicator_images.size()) continue;
      const Image& picture = e.indicator_images[j];
      if (picture.width <= 0 || picture.height <= 0) continue;
      // A list highlights a single entry, so here the first active one is only noted as a
      // fallback.
      if (a.list_mode) {
        if (first_active < 0) first_active = static_cast<int>(j);
        continue;
      }
      const int w = ind.pict != 0 ? picture.width : ind.width;
      const int h = ind.pict != 0 ? picture.height : ind.height;
      out.layers.push_back({&picture, {0, 0, picture.width, picture.height},
                            scaled(placed, kx, ky, static_cast<float>(ind.art_x), static_cast<float>(ind.art_y),
                                   static_cast<float>(w), static_cast<float>(h))});
    }
    if (a.list_mode) {
      // The entry comes from the game's memory if possible, then from the first active indicator,
      // then from the last known choice.
      int index = -1;
      if (a.list_address != 0 && im.memory != nullptr && a.list_step > 0 && a.list_address + 1 < 0x100000u) {
        // Reads a little-endian word. With base 100 and step 4, the value 108 selects entry 2,
        // while 110 falls between entries and is rejected.
        const int v = (im.memory[a.list_address] | im.memory[a.list_address + 1] << 8) - a.list_base;
        if (v >= 0 && v % a.list_step == 0 && v / a.list_step < static_cast<int>(a.indicators.size())) {
          index = v / a.list_step;
        }
      }
      if (index < 0) index = first_active;
      if (index >= 0) {
        e.selected = index;
      } else {
        index = e.selected;
      }
      // Needed for the remembered index too, and the images may be fewer than the indicators.
      if (index >= 0 && static_cast<size_t>(index) < a.indicators.size() &&
          static_cast<size_t>(index) < e.indicator_images.size()) {
        const Indicator& ind = a.indicators[static_cast<size_t>(index)];
        const Image& picture = e.indicator_images[static_cast<size_t>(index)];
        out.layers.push_back({&picture, {0, 0, picture.width, picture.height},
                              scaled(placed, kx, ky, static_cast<float>(ind.art_x), static_cast<float>(ind.art_y),
                                     static_cast<float>(ind.width), static_cast<float>(ind.height))});
      }
    }

    // Runs last for its match, so the handler finds this match's layers, overlay and pieces
    // already in `out`.
    if (e.handler) {
      e.handler->compose({&frame, im.memory, &e.dos, found, placed, image.width, image.height}, out);
    }
  }
  // Has to wait for all matches: the covers count positions in the untrimmed list.
  trim_pieces(out.pieces, covers);
  return true;
}

}  // namespace zolta::graphics
