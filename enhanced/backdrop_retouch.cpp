// Retouching a painted panorama: hill stretches redrawn from their profiles, then the
// patches' buildings erased and filled from the pixels beside them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "enhanced/backdrop.h"

namespace zolta::enhanced {
namespace {

// Turns a painted panorama into one with redrawn hills and erased patches. retouch_panorama copies
// the picture and runs a Retoucher over the copy: hill() redraws stretches, mark() flags patch
// pixels in the result, fill_patches() replaces them, and finish() repeats the opening columns at
// the end. Hills take their colours from the untouched painting while patches work on the copy, so
// hills must come first. Columns form a circle of 2880, and much of the copying keeps odd and even
// positions in step so that dither patterns survive.
constexpr int kRows = kPanoramaRows;
constexpr int kCircle = kPanoramaCircle;

int wrap(int value, int period) {
  const int r = value % period;
  return r < 0 ? r + period : r;
}
int column(int c) { return wrap(c, kCircle); }
size_t at(int row, int c) { return static_cast<size_t>(row) * kPanoramaWidth + static_cast<size_t>(column(c)); }
bool has(uint16_t colours, uint8_t colour) { return colour < 16 && (colours >> colour & 1u) != 0; }

// Straight lines between the profile's points, level beyond both ends. The points must be
// non-empty and in rising column order. Between {1547, 14} and {1562, 12}, column 1552 is a third
// of the way, so the row is 13.33.
double profile_at(std::span<const HillPoint> points, int c) {
  if (c <= points.front().column) return points.front().row;
  if (c >= points.back().column) return points.back().row;
  for (size_t i = 1; i < points.size(); ++i) {
    const HillPoint& b = points[i];
    if (c > b.column) continue;
    const HillPoint& a = points[i - 1];
    if (b.column == a.column) return b.row;
    const double t = static_cast<double>(c - a.column) / (b.column - a.column);
    return a.row + t * (b.row - a.row);
  }
  return points.back().row;
}

double hill_noise(uint32_t z, int amplitude) {
  const uint32_t mixed = ((z ^ (z >> 13)) * 1274126177u) >> 8;
  return static_cast<double>(static_cast<int64_t>(mixed % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude);
}

// Row and column alone decide the draw r of 0 to 999, so a repeat run paints the same picture. The
// weights cut that range in turn: with {8, 120}, {2, 30}, r below 120 gives colour 8, 120 to 149
// colour 2, the rest fill_colour.
uint8_t weighted_colour(const Hill& h, int j, int c) {
  uint32_t x = (static_cast<uint32_t>(j) * 19349663u) ^ (static_cast<uint32_t>(c) * 73856093u) ^ 0x5BD1E995u;
  x ^= x >> 15;
  x *= 0x85EBCA77u;
  uint32_t r = (x ^ (x >> 13)) % 1000u;
  for (const FillWeight& w : h.fill_weights) {
    if (r < static_cast<uint32_t>(std::max(w.weight, 0))) return static_cast<uint8_t>(w.colour);
    r -= static_cast<uint32_t>(std::max(w.weight, 0));
  }
  return static_cast<uint8_t>(h.fill_colour);
}

class Retoucher {
 public:
  // sky_ holds each painted column's count of sky rows from the top, which is also the row of its
  // skyline; 24 means all sky.
  Retoucher(const uint8_t* painted, uint8_t* out) : painted_(painted), out_(out) {
    for (int c = 0; c < kCircle; ++c) {
      int n = 0;
      while (n < kRows && painted_[at(n, c)] == kSkyColour) ++n;
      sky_[static_cast<size_t>(c)] = n;
    }
  }

  void hill(const Hill& h) {
    const int f = h.first;
    const int e = h.end;
    if (e <= f) return;
    std::vector<HillPoint> own;
    std::span<const HillPoint> points = h.profile;
    if (points.empty()) {
      own = {{f - 1, sky(f - 1)}, {e, sky(e)}};
      points = own;
    }
    // One extra column on each side lets hill_pixel see both neighbours of the first and last
    // redrawn column.
    const size_t n = static_cast<size_t>(e - f + 2);
    std::vector<int> height(n);
    std::vector<bool> kept(n);
    for (int c = f - 1; c <= e; ++c) {
      const size_t i = static_cast<size_t>(c - (f - 1));
      const double d = profile_at(points, c);
      double t = d;
      if (h.detail_first >= 0 && h.detail_end > h.detail_first) {
        // Borrows the roughness of another stretch, repeated from f on: its skyline less the mean
        // over 13 columns. A source row of 10 where the mean is 11 lifts this column by one row.
        const int s = h.detail_first + wrap(c - f, h.detail_end - h.detail_first);
        int sum = 0;
        for (int k = -6; k <= 6; ++k) sum += sky(s + k);
        t += sky(s) - sum / 13.0;
      }
      if (h.noise_amplitude > 0 && h.noise_period > 0) {
        const int p = h.noise_period;
        const double q = static_cast<double>(wrap(c, p)) / p;
        // Noise points lie every p columns with a straight blend between them; z + 374761393 is
        // the next point's z, so neighbouring segments meet. With p = 5, column 1042 takes 0.6 of
        // point 208 and 0.4 of point 209.
        const uint32_t z = static_cast<uint32_t>(c / p) * 374761393u + static_cast<uint32_t>(f) * 668265263u;
        t += (1 - q) * hill_noise(z, h.noise_amplitude) + q * hill_noise(z + 374761393u, h.noise_amplitude);
      }
      const int q_row = sky(c);
      // The painted skyline is kept where it lies close to the bare profile d, without detail or
      // noise, and its colour belongs to the hills. The test for row 23 comes before the read,
      // because an all-sky column has row 24.
      kept[i] = h.keep_tolerance >= 0 && std::fabs(q_row - d) <= h.keep_tolerance && q_row <= 23 &&
                has(h.colours, painted_[at(q_row, c)]);
      if (kept[i] || c == f - 1 || c == e) height[i] = q_row;
      else height[i] = std::clamp(static_cast<int>(std::floor(t + 0.5)), 0, kRows);
    }
    for (int c = f; c < e; ++c) {
      const size_t i = static_cast<size_t>(c - (f - 1));
      for (int j = 0; j < kRows; ++j) out_[at(j, c)] = hill_pixel(h, c, j, height[i], kept[i], height[i - 1], height[i + 1]);
    }
  }

  // Marks the patches' pixels; false when none was marked.
  bool mark(std::span<const Patch> patches) {
    bool any = false;
    for (const Patch& p : patches) {
      for (int c = p.first; c < p.end; ++c) {
        for (int j = std::max(p.top, 0); j < std::min(p.bottom, kRows); ++j) {
          if (p.colours == 0 || has(p.colours, out_[at(j, c)])) {
            marked_[cell(j, c)] = 1;
            any = true;
          }
        }
      }
    }
    return any;
  }

  // The steps build on each other: the skyline is read from the flooded sky, and filling uses
  // both. With no known skyline the marked pixels stay as they are.
  void fill_patches() {
    flood_sky();
    if (!new_skyline()) return;
    fill_marked();
  }

  void finish() {
    for (int j = 0; j < kRows; ++j) {
      std::memcpy(out_ + static_cast<size_t>(j) * kPanoramaWidth + kCircle, out_ + static_cast<size_t>(j) * kPanoramaWidth,
                  kPanoramaWidth - kCircle);
    }
  }

 private:
  int sky(int c) const { return sky_[static_cast<size_t>(column(c))]; }
  uint8_t painted(int j, int c) const { return painted_[at(j, c)]; }
  static size_t cell(int j, int c) { return static_cast<size_t>(j) * kCircle + static_cast<size_t>(column(c)); }

  // Picks the first layer that applies: sky, kept paint, band, edge, texture, tile, then weighted
  // colours. It reads only painted_, so pixels already redrawn never become a source.
  uint8_t hill_pixel(const Hill& h, int c, int j, int height, bool kept, int left, int right) const {
    const int f = h.first;
    if (j < height) return kSkyColour;
    if (kept && j < height + h.keep_rows && j < h.keep_limit && has(h.colours, painted(j, c))) return painted(j, c);
    if (h.band_row >= 0 && j >= h.band_row && h.band_end > h.band_first) {
      int b = h.band_first + wrap(c - f, h.band_end - h.band_first);
      // The source column must be odd or even like c. For a strip of 2887 to 2905 repeated from
      // 2866, column 2866 moves from 2887 to 2888; column 2883 lands on 2904 and steps back to
      // 2903, as 2905 is past the end.
      if ((b & 1) != (c & 1)) b = b + 1 < h.band_end ? b + 1 : b - 1;
      return painted(std::min(j + h.band_source_row - h.band_row, 23), b);
    }
    // Where a neighbour's skyline is lower, the edge runs down the step to stay unbroken: height
    // 10 beside 13 colours rows 10, 11 and 12.
    if (h.edge_colour >= 0 && !kept && (j == height || j < std::max(left, right))) {
      return static_cast<uint8_t>(h.edge_colour);
    }
    if (h.texture_first >= 0 && !kept && j < height + h.texture_depth && h.texture_end > h.texture_first) {
      const int w = h.texture_end - h.texture_first;
      int s = h.texture_first + wrap(c - f, w);
      for (int k = 0; k < 6; ++k) {
        const int candidate = h.texture_first + wrap(c - f + k, w);
        // Row plus column must have the same parity in source and target, or a checkered texture
        // would flip; when none of the six columns fits, the first stays.
        if (((height + c) & 1) == ((candidate + sky(candidate)) & 1)) {
          s = candidate;
          break;
        }
      }
      const int row = j + sky(s) - height;
      if (row >= 0 && row <= 23 && has(h.colours, painted(row, s))) return painted(row, s);
    }
    if (h.tile_first >= 0) {
      // Even sides keep row and column parity through the repeats. A tile of columns 45 to 55 and
      // rows 16 to 18 gives column 1040, row 18 the paint of column 50, row 16.
      const int w = (h.tile_end - h.tile_first) & ~1;
      const int hh = (h.tile_bottom - h.tile_top) & ~1;
      if (w > 0 && hh > 0) {
        const int row = h.tile_top + wrap(j - h.tile_top, hh);
        if (row >= 0 && row < kRows) return painted(row, h.tile_first + wrap(c - h.tile_first, w));
      }
    }
    return weighted_colour(h, j, c);
  }

  // Sky is only what joins the top row through unmarked sky-coloured pixels, so the same colour
  // enclosed by land isn't taken for sky. Setting reached_ on pushing puts a cell on the stack
  // only once.
  void flood_sky() {
    std::vector<size_t> stack;
    for (int c = 0; c < kCircle; ++c) {
      if (out_[at(0, c)] == kSkyColour && marked_[cell(0, c)] == 0 && reached_[cell(0, c)] == 0) {
        reached_[cell(0, c)] = 1;
        stack.push_back(cell(0, c));
      }
    }
    while (!stack.empty()) {
      const size_t p = stack.back();
      stack.pop_back();
      const int j = static_cast<int>(p / kCircle);
      const int c = static_cast<int>(p % kCircle);
      const int next[4][2] = {{j - 1, c}, {j + 1, c}, {j, c - 1}, {j, c + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[0] >= kRows) continue;
        const size_t q = cell(n[0], n[1]);
        if (reached_[q] != 0 || marked_[q] != 0 || out_[at(n[0], n[1])] != kSkyColour) continue;
        reached_[q] = 1;
        stack.push_back(q);
      }
    }
  }

  // The skyline after the patches; false when no column's is known.
  bool new_skyline() {
    std::vector<int> known;
    for (int c = 0; c < kCircle; ++c) {
      int g = 0;
      while (g < kRows && reached_[cell(g, c)] != 0) ++g;
      // A column whose sky runs into a marked pixel has no known skyline yet; one that is sky to
      // the bottom has 24.
      const bool unknown = g < kRows && marked_[cell(g, c)] != 0;
      skyline_[static_cast<size_t>(c)] = unknown ? -1 : g;
      if (!unknown) known.push_back(c);
    }
    if (known.empty()) return false;
    for (int c = 0; c < kCircle; ++c) {
      if (skyline_[static_cast<size_t>(c)] >= 0) continue;
      const auto after = std::upper_bound(known.begin(), known.end(), c);
      // Neighbours are sought round the circle, so a lone known column serves as both, 2880 apart,
      // and the division never meets zero. Between row 12 at column 10 and row 16 at column 14,
      // column 11 gets 13.
      const int next = after == known.end() ? known.front() + kCircle : *after;
      const int prev = after == known.begin() ? known.back() - kCircle : *(after - 1);
      const double a = skyline_[static_cast<size_t>(column(prev))];
      const double b = skyline_[static_cast<size_t>(column(next))];
      const double weight = static_cast<double>(c - prev) / (next - prev);
      interpolated_.emplace_back(c, static_cast<int>(std::floor(a + weight * (b - a) + 0.5)));
    }
    for (const auto& [c, row] : interpolated_) skyline_[static_cast<size_t>(c)] = row;
    return true;
  }

  // Groups colours for search(): a run may go on through class 2, but one that starts in class 2
  // takes nothing else.
  static int colour_class(uint8_t colour) {
    if (colour == 1 || colour == 9 || colour == 11 || colour == 15) return 1;
    return colour == 3 ? 2 : 0;
  }

  bool free_pixel(int j, int c) const { return marked_[cell(j, c)] == 0 && reached_[cell(j, c)] == 0; }

  // The nearest usable run on one side (step -1 left, +1 right): its distance and the
  // candidate column, or distance 0 when there is none.
  int search(const std::vector<uint8_t>& copy, int j, int c, int step, int marked_run, int& candidate) const {
    for (int w = 1; w <= 600; ++w) {
      const int start = c + step * w;
      if (!free_pixel(j, start)) continue;
      const int first_class = colour_class(copy[at(j, start)]);
      int length = 1;
      while (length < 64) {
        const int next = start + step * length;
        if (!free_pixel(j, next)) break;
        const int k = colour_class(copy[at(j, next)]);
        if (k != first_class && k != 2) break;
        ++length;
      }
      if (length < 2) continue;
      // The step p is even, covers the marked run if it can, and is no longer than the source run,
      // so rounding w up to a multiple of p stays inside that run. With w = 3, marked run 5 and
      // length 10, p is 6 and the candidate lies three pixels into the run.
      int p = std::max((marked_run + 1) & ~1, 2);
      p = std::min(p, length & ~1);
      candidate = c + step * ((w + p - 1) / p) * p;
      return w;
    }
    return 0;
  }

  void fill_marked() {
    // Sources come from a snapshot, so search() never spreads pixels that were filled here.
    const std::vector<uint8_t> copy(out_, out_ + kPanoramaBytes);
    std::vector<int> run(kCircle);
    // Bottom row first, because a pixel with no source on either side copies the one two rows
    // below, which must be finished.
    for (int j = kRows - 1; j >= 0; --j) {
      run_lengths(j, run);
      for (int c = 0; c < kCircle; ++c) {
        if (marked_[cell(j, c)] == 0) continue;
        if (j < skyline_[static_cast<size_t>(c)]) {
          out_[at(j, c)] = kSkyColour;
          continue;
        }
        int left = 0;
        int right = 0;
        const int w = search(copy, j, c, -1, run[static_cast<size_t>(c)], left);
        const int n = search(copy, j, c, +1, run[static_cast<size_t>(c)], right);
        if (w > 0 && (n == 0 || w <= n)) {
          out_[at(j, c)] = copy[at(j, left)];
        } else if (n > 0) {
          out_[at(j, c)] = copy[at(j, right)];
        } else if (j <= 21) {
          out_[at(j, c)] = out_[at(j + 2, c)];
        } else {
          uint8_t colour = kSkyColour;
          for (int r = j - 2; r >= 0; r -= 2) {
            if (free_pixel(r, c)) {
              colour = copy[at(r, c)];
              break;
            }
          }
          out_[at(j, c)] = colour;
        }
      }
    }
  }

  // For each marked pixel of row j, the length of the run of marked pixels holding it.
  void run_lengths(int j, std::vector<int>& run) const {
    int start = -1;
    for (int c = 0; c < kCircle; ++c) {
      if (marked_[cell(j, c)] == 0) {
        start = c;
        break;
      }
    }
    std::fill(run.begin(), run.end(), 0);
    if (start < 0) {
      // With the whole row marked there is no column to start from, and the run is the full
      // circle.
      std::fill(run.begin(), run.end(), kCircle);
      return;
    }
    // Walk the circle from an unmarked column so that runs across column 0 stay whole.
    int c = start + 1;
    while (c < start + kCircle) {
      if (marked_[cell(j, c)] == 0) {
        ++c;
        continue;
      }
      int end = c;
      while (end < start + kCircle && marked_[cell(j, end)] != 0) ++end;
      for (int k = c; k < end; ++k) run[static_cast<size_t>(column(k))] = end - c;
      c = end;
    }
  }

  const uint8_t* painted_;
  uint8_t* out_;
  std::array<int, kCircle> sky_{};
  std::array<int, kCircle> skyline_{};
  std::vector<uint8_t> marked_ = std::vector<uint8_t>(static_cast<size_t>(kRows) * kCircle, 0);
  std::vector<uint8_t> reached_ = std::vector<uint8_t>(static_cast<size_t>(kRows) * kCircle, 0);
  std::vector<std::pair<int, int>> interpolated_;
};

}  // namespace

uint64_t panorama_hash(const uint8_t* pixels) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < kPanoramaBytes; ++i) {
    hash ^= pixels[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

void retouch_panorama(const uint8_t* painted, uint8_t* hills, std::span<const Hill> hills_table,
                      std::span<const Patch> patches) {
  std::memcpy(hills, painted, kPanoramaBytes);
  Retoucher retoucher(painted, hills);
  for (const Hill& h : hills_table) retoucher.hill(h);
  if (retoucher.mark(patches)) retoucher.fill_patches();
  retoucher.finish();
}

bool landscape_panorama(const uint8_t* painted, uint8_t* hills) {
  const uint64_t hash = panorama_hash(painted);
  for (const Retouch& r : kRetouches) {
    // The tables' columns and rows fit one exact picture: a single changed pixel leads to another
    // hash and the plain copy below.
    if (r.hash != hash) continue;
    retouch_panorama(painted, hills, r.hills, r.patches);
    return true;
  }
  std::memcpy(hills, painted, kPanoramaBytes);
  return false;
}

}  // namespace zolta::enhanced
