// The Macintosh dashboard: the speedometer and engine-speed bars filled to the game's
// values, their digits, the lamps, light and gear pictures the DOS dashboard shows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "graphics/mac_screens.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

// A point of a gauge curve: at `value` the bar is lit to `fraction` of its length. level_of
// interpolates between neighbours, so the values in a table must rise strictly, or it would divide
// by zero.
struct Point {
  int value;
  double fraction;
};
constexpr Point kSpeedTable[] = {{0, 0.0},   {5, 0.01},  {15, 0.145}, {25, 0.28}, {35, 0.41}, {45, 0.555},
                                 {55, 0.69}, {65, 0.81}, {75, 0.9},   {85, 0.96}, {95, 1.0}};
constexpr Point kRevsTable[] = {{0, 0.08},   {10, 0.227}, {20, 0.36}, {30, 0.493},
                                {40, 0.64},  {50, 0.72},  {60, 0.84}, {70, 1.0}};

// Speed 20 lies between 15 (0.145) and 25 (0.28): 0.145 + 0.135 x 5 / 10 = 0.2125, times 64 is
// 13.6, so level 14. A value past the table keeps 1.0, level 64.
template <size_t N>
int level_of(const Point (&table)[N], int value) {
  double f = 1.0;
  for (size_t k = 1; k < N; ++k) {
    if (value <= table[k].value) {
      const Point a = table[k - 1], b = table[k];
      f = a.fraction + (b.fraction - a.fraction) * (value - a.value) / (b.value - a.value);
      break;
    }
  }
  return static_cast<int>(std::lround(64.0 * std::clamp(f, 0.0, 1.0)));
}

uint16_t word_at(const uint8_t* m, uint32_t a) { return static_cast<uint16_t>(m[a] | m[a + 1] << 8); }

struct Region {
  IRect rect;
  int min_count;
};
// Frame pixels of the 320x200 race frame, with how many must differ.
constexpr Region kRegions[] = {{{112, 136, 16, 7}, 6},  {{128, 136, 16, 7}, 6},   {{112, 170, 16, 10}, 6},
                               {{128, 170, 16, 10}, 6}, {{144, 144, 16, 10}, 6},  {{232, 170, 88, 30}, 150}};
// Lamp i goes with kRegions[i] and lamps[i]; the fifth region is the light, the sixth the gear
// panel.
constexpr int kLampX[] = {184, 232, 192, 232};
constexpr int kLampY[] = {70, 70, 91, 91};

// A lit lamp is recognised by its difference from the DOS dashboard picture at the place where it
// was found. Pixels without a counterpart there do not count, and without a DOS picture the result
// is 0, so nothing reads as lit.
int differing(const HandlerInput& in, IRect r) {
  const FrameView& f = *in.frame;
  int count = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, f.height); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, f.width); ++x) {
      const int px = x - in.found.x, py = y - in.found.y;
      if (in.dos == nullptr || px < 0 || py < 0 || px >= in.dos->width || py >= in.dos->height) continue;
      const uint8_t v = f.pixels[static_cast<size_t>(y) * f.width + x];
      if (v != kTransparent && v != in.dos->pixels[static_cast<size_t>(py) * in.dos->width + px]) ++count;
    }
  }
  return count;
}

// Layers hold pointers to the images in here, so the handler has to outlive each composite it
// filled, and its images must not move meanwhile.
class MacDash : public ScreenHandler {
 public:
  void compose(const HandlerInput& in, Composite& out) override {
    const DashState s = read_dash_state(in.memory);
    // A negative state picks picture 4; otherwise two states share a picture (0-1, 2-3, 4-5), and
    // 6 upward gives picture 3.
    draw(out, in, side[static_cast<size_t>(s.side_state < 0 ? 4 : std::min(s.side_state / 2, 3))], 0, 36);
    if (in.memory != nullptr) {
      if (s.speed > 0) draw(out, in, speed_steps[static_cast<size_t>(speed_level(s.speed))], 120, 75);
      if (s.revs > 0) draw(out, in, revs_steps[static_cast<size_t>(revs_level(s.revs))], 272, 75);
      digits(out, in, std::clamp(s.speed, 0, 999), 176);
      digits(out, in, std::clamp(s.revs, 0, 99), 340);
    }
    for (size_t i = 0; i < 6; ++i) {
      const bool lit = differing(in, kRegions[i].rect) >= kRegions[i].min_count;
      if (i < 4) {
        if (lit) draw(out, in, lamps[i], kLampX[i], kLampY[i]);
      } else if (i == 4) {
        draw(out, in, lit ? light_on : light_off, 212, 40);
      } else if (lit) {
        draw(out, in, gear_panel, 390, 83);
        if (in.memory != nullptr) draw(out, in, gears[static_cast<size_t>(gear_picture(s.gear, s.gear_count))], 421, 96);
      }
    }
  }

  // Works from the units leftward, cutting each digit from a strip of 8 x 13 cells. Value 5 with
  // right edge 176 puts 5 at x 168 and 0 at x 160. The value must not be negative, or the strip
  // position would be too; compose clamps it.
  void digits(Composite& out, const HandlerInput& in, int value, int right) const {
    for (int k = 0;; ++k) {
      const int d = value % 10;
      if (digit_strip.width > 0 && digit_strip.height > 0) {
        out.layers.push_back({&digit_strip, {8 * d, 0, 8, 13},
                              art_to_frame(in.placed, in.art_width, in.art_height, {right - 8 * (k + 1), 108, 8, 13})});
      }
      const int before = value;
      value /= 10;
      if (k > 0 && before <= 9) break;  // at least two digits
    }
  }

  static void draw(Composite& out, const HandlerInput& in, const Image& picture, int x, int y) {
    // An optional picture that could not be loaded is empty and is left out here.
    if (picture.width <= 0 || picture.height <= 0) return;
    out.layers.push_back({&picture, {0, 0, picture.width, picture.height},
                          art_to_frame(in.placed, in.art_width, in.art_height, {x, y, picture.width, picture.height})});
  }

  std::vector<Image> speed_steps;
  std::vector<Image> revs_steps;
  Image digit_strip;
  std::array<Image, 4> lamps;
  Image light_on;
  Image light_off;
  Image gear_panel;
  std::array<Image, 5> side;
  std::array<Image, 21> gears;
};

}  // namespace

DashState read_dash_state(const uint8_t* m) {
  DashState s;
  if (m == nullptr) return s;
  s.speed = word_at(m, kSpeedAddress);
  s.revs = word_at(m, kRevsAddress);
  s.gear = word_at(m, kGearAddress);
  s.gear_count = m[kGearCountAddress];
  s.flag_a = m[kFlagAAddress] != 0;
  s.flag_b = m[kFlagBAddress] != 0;
  s.flag_c = m[kFlagCAddress] != 0;
  // Signed, because compose treats a side state below 0 as a case of its own.
  s.side_state = static_cast<int16_t>(word_at(m, kSideAddress));
  s.aux_state = static_cast<int16_t>(word_at(m, kAuxAddress));
  return s;
}

int speed_level(int speed) { return level_of(kSpeedTable, speed); }
int revs_level(int revs) { return level_of(kRevsTable, revs); }

// The 21 pictures form three runs: 0-5 for up to four gears, 6-12 for five, 13-20 for six or more.
// Within a run the gear value is the index, limited to one past the run's gear count: gear 3 of 5
// gives 6 + 3 = 9.
int gear_picture(int gear, int gear_count) {
  const int c = std::min(gear_count, 6);
  const int m = std::max(c, 4);
  const int first = c < 5 ? 0 : (c == 5 ? 6 : 13);
  return first + std::clamp(gear, 0, m + 1);
}

// Measures how far each pixel of the bar lies from its bottom end, going through the bar itself,
// and builds 65 images that show pixels up to a growing share of the greatest distance. A curved
// bar therefore fills along its shape and not row by row.
std::vector<Image> gauge_steps(const Image& lit, const Image& base) {
  const int w = lit.width, h = lit.height;
  const size_t n = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  std::vector<uint8_t> mask(n, 0);
  int lowest = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = lit.pixels[static_cast<size_t>(y) * w + x];
      const uint32_t b = x < base.width && y < base.height ? base.pixels[static_cast<size_t>(y) * base.width + x] : 0u;
      // Only painted pixels that differ from the unlit dashboard belong to the bar; the rest of
      // the picture stays transparent at each level.
      if ((p >> 24) != 0 && p != b) {
        mask[static_cast<size_t>(y) * w + x] = 1;
        lowest = y;
      }
    }
  }
  constexpr int kUnset = -1;
  std::vector<int> dist(n, kUnset);
  std::vector<size_t> queue;
  queue.reserve(n);
  if (lowest >= 0) {
    // The search starts from the bar's pixels in its two bottom rows.
    for (int y = std::max(lowest - 1, 0); y <= lowest; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (mask[i]) {
          dist[i] = 0;
          queue.push_back(i);
        }
      }
    }
  }
  // Breadth first over eight neighbours, so a diagonal step costs 1 as well. A pixel gets its
  // distance when it is queued, which keeps it from being queued twice.
  for (size_t q = 0; q < queue.size(); ++q) {
    const int x = static_cast<int>(queue[q] % w), y = static_cast<int>(queue[q] / w);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const size_t j = static_cast<size_t>(ny) * w + nx;
        if (mask[j] && dist[j] == kUnset) {
          dist[j] = dist[queue[q]] + 1;
          queue.push_back(j);
        }
      }
    }
  }
  // Pixels the search did not reach: straight across to the reached pixel r that gives the
  // least |p - r| + distance(r). Every pixel of the gauge takes the best r that the pixels
  // up to three away offer, in a pass down the rows and a pass up: work in step with the
  // pixels rather than with the unreached ones times the reached ones.
  const size_t reached = queue.size();
  if (reached < static_cast<size_t>(std::count(mask.begin(), mask.end(), uint8_t{1}))) {
    constexpr int kReach = 3;
    std::vector<int> source(n, -1);
    std::vector<double> best(n, std::numeric_limits<double>::infinity());
    for (size_t q = 0; q < reached; ++q) {
      source[queue[q]] = static_cast<int>(queue[q]);
      best[queue[q]] = dist[queue[q]];
    }
    const auto offer = [&](int x, int y, int nx, int ny) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
      const int r = source[static_cast<size_t>(ny) * w + nx];
      if (r < 0) return;
      const size_t i = static_cast<size_t>(y) * w + x;
      // r packs a position as y x w + x. A reached pixel at distance 10, three columns and four
      // rows away, offers 5 + 10 = 15.
      const double d = std::hypot(x - r % w, y - r / w) + dist[static_cast<size_t>(r)];
      if (d < best[i]) {
        best[i] = d;
        source[i] = r;
      }
    };
    // Down: the rows above and the pixels to the left, then those to the right.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Pixels in the gaps take offers too and pass them on, so a source can cross a gap wider
        // than kReach.
        for (int dy = -kReach; dy <= 0; ++dy) {
          for (int dx = -kReach; dx <= (dy < 0 ? kReach : -1); ++dx) offer(x, y, x + dx, y + dy);
        }
      }
      // A second sweep, since the pixels to the right had not been worked out for this row during
      // the first.
      for (int x = w - 1; x >= 0; --x) {
        for (int dx = 1; dx <= kReach; ++dx) offer(x, y, x + dx, y);
      }
    }
    // Up: the same mirrored.
    for (int y = h - 1; y >= 0; --y) {
      for (int x = w - 1; x >= 0; --x) {
        for (int dy = kReach; dy >= 0; --dy) {
          for (int dx = kReach; dx >= (dy > 0 ? -kReach : 1); --dx) offer(x, y, x + dx, y + dy);
        }
      }
      for (int x = 0; x < w; ++x) {
        for (int dx = 1; dx <= kReach; ++dx) offer(x, y, x - dx, y);
      }
    }
    for (size_t i = 0; i < n; ++i) {
      // The fraction is dropped: 15.8 counts as 15.
      if (mask[i] && dist[i] == kUnset) dist[i] = static_cast<int>(best[i]);
    }
  }
  int most = 1;
  for (size_t i = 0; i < n; ++i) {
    if (mask[i]) most = std::max(most, dist[i]);
  }
  std::vector<Image> levels(65);
  for (int level = 0; level <= 64; ++level) {
    Image& image = levels[static_cast<size_t>(level)];
    image.width = w;
    image.height = h;
    image.pixels.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      // With a greatest distance of 120, level 32 shows distances up to 60 (32 x 120 = 64 x 60).
      // Level 0 still shows the starting pixels, and level 64 the whole bar.
      if (mask[i] && static_cast<int64_t>(level) * most >= 64 * static_cast<int64_t>(dist[i])) {
        image.pixels[i] = lit.pixels[i];
      }
    }
  }
  return levels;
}

std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles& files, std::vector<std::string>& warnings) {
  const Image dash = load_mac_picture(files, 24055, warnings, 0);
  const Image speed_lit = load_mac_picture(files, 16972, warnings, 0);
  const Image revs_lit = load_mac_picture(files, 4612, warnings, 0);
  auto handler = std::make_unique<MacDash>();
  MacDash& d = *handler;
  d.digit_strip = load_mac_picture(files, 18439, warnings, 0);
  const int lamp_ids[] = {9582, 7166, 5080, 23259};
  for (size_t i = 0; i < 4; ++i) d.lamps[i] = load_mac_picture(files, lamp_ids[i], warnings, 0);
  d.light_on = load_mac_picture(files, 10353, warnings, 0);
  d.light_off = load_mac_picture(files, 21439, warnings, 0);
  d.gear_panel = crop(load_mac_picture(files, 9999, warnings, 0), 1, 1, 120, 63);
  const int side_ids[] = {16269, 3738, 16018, 27381, 30004};
  for (size_t i = 0; i < 5; ++i) d.side[i] = load_mac_picture(files, side_ids[i], warnings, 0);
  // Loaded in the order of gear_picture's result, which indexes this array directly.
  for (size_t i = 0; i < 21; ++i) d.gears[i] = load_mac_picture(files, 10000 + static_cast<int>(i), warnings, 0);
  auto usable = [](const Image& i) { return i.width > 0 && i.height > 0; };
  // The dashboard, both bars and the digits are required; any other picture may be missing and is
  // then not drawn.
  if (!usable(dash) || !usable(speed_lit) || !usable(revs_lit) || !usable(d.digit_strip)) return nullptr;
  // The fill levels cost 65 copies of the gauge.
  for (const auto& [id, lit] : {std::pair<int, const Image*>{16972, &speed_lit}, {4612, &revs_lit}}) {
    if (static_cast<int64_t>(lit->width) * lit->height > kMaxGaugePixels) {
      warnings.push_back("PICT " + std::to_string(id) + ": gauge too large");
      return nullptr;
    }
  }
  // The crop starts where compose draws the bar, so the two pictures line up pixel for pixel when
  // gauge_steps compares them.
  d.speed_steps = gauge_steps(speed_lit, crop(dash, 120, 75, 56, 61));
  d.revs_steps = gauge_steps(revs_lit, crop(dash, 272, 75, 72, 61));
  return handler;
}

}  // namespace zolta::graphics
