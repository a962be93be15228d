// The in-between positions written before each replay, and the two pictures made
// from a replay: the classic in-between frame and the Enhanced view's layers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/smooth_addresses.h"
#include "game/smooth_renderer.h"

namespace zolta::game {

using namespace smooth;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t data_linear(uint16_t offset) { return kDataBase + offset; }

uint16_t word_of(const Bytes& memory, uint16_t offset) {
  const uint32_t at = data_linear(offset);
  return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}
int16_t signed_word(const Bytes& memory, uint16_t offset) { return static_cast<int16_t>(word_of(memory, offset)); }
uint8_t byte_of(const Bytes& memory, uint16_t offset) { return memory[data_linear(offset)]; }

uint16_t plus(uint16_t offset, int delta) { return static_cast<uint16_t>(offset + delta); }

// Writes the interpolated values into the scratch memory through its journal.
class Mover {
 public:
  Mover(const Bytes& previous, const Bytes& latest, host::Memory& out, double alpha)
      : previous_(previous), latest_(latest), out_(out), alpha_(alpha) {}

  void write_word(uint16_t offset, uint16_t value) {
    out_.write8(data_linear(offset), static_cast<uint8_t>(value & 0xFF));
    out_.write8(data_linear(plus(offset, 1)), static_cast<uint8_t>(value >> 8));
  }

  // Rounds halves away from zero: at alpha 0.5 a change of 5 gives 3 and one of -5 gives -3.
  long step(long d) const { return std::lround(static_cast<double>(d) * alpha_); }

  // Moves a signed word from its previous value towards the latest. A change beyond the limit
  // counts as a jump, and the scratch word is then left as it stands.
  void plain(uint16_t offset, int limit) {
    const int prev = signed_word(previous_, offset);
    const int d = signed_word(latest_, offset) - prev;
    if (std::abs(d) <= limit) write_word(offset, static_cast<uint16_t>(prev + step(d)));
  }

  // Turns the short way round: from 350 to 10 the difference of -340 becomes 20, so alpha 0.5
  // gives 360, folded to 0. The folding is left out when either word lies outside 0 to 359, so
  // angles kept as negative numbers are not forced into that range.
  void angle(uint16_t offset) {
    const uint16_t prev_raw = word_of(previous_, offset);
    const uint16_t latest_raw = word_of(latest_, offset);
    const int prev = static_cast<int16_t>(prev_raw);
    int d = static_cast<int16_t>(latest_raw) - prev;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    long v = prev + step(d);
    if (prev_raw < 360 && latest_raw < 360) v = ((v % 360) + 360) % 360;
    write_word(offset, static_cast<uint16_t>(v));
  }

  // A full position: signed high word x 32768 + signed low word of 15 bits.
  void position(uint16_t low, uint16_t high) {
    // Joining both words before subtracting keeps a carry smooth: from high 0, low 32760 to high
    // 1, low 16 is a change of 24, and at alpha 0.5 the result 32772 splits into high 1, low 4.
    const long f = static_cast<long>(signed_word(previous_, high)) * 32768 + signed_word(previous_, low);
    const long d = static_cast<long>(signed_word(latest_, high)) * 32768 + signed_word(latest_, low) - f;
    if (std::labs(d) > kCarLimit) return;
    const long v = f + step(d);
    out_.write8(data_linear(low), static_cast<uint8_t>(v & 0xFF));
    // The low word holds 15 bits, so its top bit is masked off; the shift by 15 below rounds down,
    // which fits negative positions too: -1 becomes high -1, low 32767.
    out_.write8(data_linear(plus(low, 1)), static_cast<uint8_t>((v >> 8) & 0x7F));
    write_word(high, static_cast<uint16_t>(v >> 15));
  }

  void car(uint16_t p) {
    position(p, plus(p, 34));
    position(plus(p, 2), plus(p, 36));
    plain(plus(p, 4), kCarLimit);
    angle(plus(p, 6));
    angle(plus(p, 8));
    angle(plus(p, 10));
  }

  // For values whose origin moved by shift between the snapshots. Only the remaining motion is
  // blended, in the latest origin: with previous 1000, latest 900 and shift -120 the own motion is
  // 20, so alpha 0.25 gives 900 - 20 + 5 = 885. The 16-bit cast keeps a difference across the
  // word's wrap small.
  void shifted(uint16_t offset, int shift) {
    const auto d = static_cast<int16_t>(word_of(latest_, offset) - word_of(previous_, offset) - shift);
    if (std::abs(d) > kCarLimit) return;
    write_word(offset, static_cast<uint16_t>(word_of(latest_, offset) - d + step(d)));
  }

 private:
  const Bytes& previous_;
  const Bytes& latest_;
  host::Memory& out_;
  double alpha_;
};

// The road position of a (count, base) pair, or -1.
long road_position(const Bytes& memory, uint16_t count_offset, uint16_t base_offset) {
  const int count = signed_word(memory, count_offset);
  const long base = word_of(memory, base_offset);
  if (count <= 0) return base;
  // The second byte of each 4-byte entry is added up: base 3 with two entries of 4 and 5 gives 12.
  uint16_t entry = word_of(memory, kRoadList);
  const auto end_mark = [&](uint16_t at) { return byte_of(memory, at) == 0xFF && byte_of(memory, plus(at, 1)) == 0xFF; };
  if (end_mark(entry)) return -1;
  const int wanted = std::min(count, kMaxRoadEntries);
  long sum = 0;
  int read = 0;
  while (read < wanted && !end_mark(entry)) {
    sum += byte_of(memory, plus(entry, 1));
    entry = plus(entry, 4);
    ++read;
  }
  // A list that ends before count entries gives no position; stopping at the kMaxRoadEntries cap
  // is not treated as such an end.
  if (read < count && read < kMaxRoadEntries) return -1;
  return base + sum;
}

int16_t point_x(const Bytes& memory, long index) { return signed_word(memory, plus(kRoadPoints, static_cast<int>(index) * 6)); }
int16_t point_y(const Bytes& memory, long index) {
  return signed_word(memory, plus(kRoadPoints, static_cast<int>(index) * 6 + 2));
}

struct Window {
  int top, bottom, left, right;
};

// Bounds are inclusive and clipped to the frame, so the pixel loops stay inside its width and
// height.
Window race_window(const Bytes& memory, const host::Ega::Frame& frame) {
  return {std::max<int>(signed_word(memory, kWindowTop), 0),
          std::min<int>(frame.height - 1, signed_word(memory, kWindowBottom)),
          std::max<int>(signed_word(memory, kWindowLeft), 0),
          std::min<int>(frame.width - 1, signed_word(memory, kWindowRight))};
}

int mirror_view(const Bytes& memory) {
  const uint16_t view = word_of(memory, kMirrorView);
  return view == 0x0055 ? 1 : view == 0xFFAB ? 2 : 0;
}

struct Rect {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

}  // namespace

// How far to go from the previous snapshot to the latest; 1.0 means the latest unchanged, which is
// also the answer without two consecutive snapshots. Time since the latest is measured against the
// gap between the two, so the picture runs one gap behind: snapshots at 100 and 150 ms give 0.4 at
// 170 ms.
double SmoothRenderer::blend_alpha(uint64_t now_ns) const {
  const Snapshot& prev = *previous_;
  const Snapshot& last = *latest_;
  if (!blend || prev.sequence == 0 || last.sequence != prev.sequence + 1 || last.time_ns <= prev.time_ns) return 1.0;
  const double alpha =
      static_cast<double>(now_ns - last.time_ns) / static_cast<double>(last.time_ns - prev.time_ns);
  return std::min(alpha, 1.0);
}

// Writes blended values into the scratch memory, taking both ends from the snapshots. City and
// freeway frames are blended by different rules, so a pair with one of each is left alone.
void SmoothRenderer::interpolate(double alpha) {
  const Snapshot& prev = *previous_;
  const Snapshot& last = *latest_;
  if (alpha >= 1.0 || prev.sequence == 0 || last.sequence != prev.sequence + 1) return;
  Mover move(prev.memory, last.memory, scratch_memory_, alpha);
  const bool freeway_prev = byte_of(prev.memory, kFreewayByte) == 0xFF;
  const bool freeway_last = byte_of(last.memory, kFreewayByte) == 0xFF;

  if (!freeway_prev && !freeway_last) {
    move.car(kCamera);
    for (const uint16_t car : kCars) move.car(car);
    std::vector<uint16_t>& handled = handled_;
    handled.clear();
    for (const uint16_t table : kObjectTables) {
      for (int i = 0; i < kObjectTableWords; ++i) {
        uint16_t entry = word_of(last.memory, plus(table, 2 * i));
        for (int n = 0; n < kObjectListEntries; ++n, entry = plus(entry, 4)) {
          const uint16_t c = word_of(last.memory, entry);
          if (c == 0xFFFF) break;
          // These are the three kCars offsets less 2, records whose positions car() has already
          // moved.
          if (c == 0x2D33 || c == 0x2F07 || c == 0x3063) continue;
          if (std::find(handled.begin(), handled.end(), c) != handled.end()) continue;
          handled.push_back(c);
          move.plain(plus(c, 2), kObjectLimit);
          move.plain(plus(c, 4), kObjectLimit);
          move.plain(plus(c, 6), kObjectLimit);
          move.angle(plus(c, 8));
          move.angle(plus(c, 10));
        }
      }
    }
    return;
  }
  if (!freeway_prev || !freeway_last) return;

  int road[2] = {0, 0};
  int car[2] = {0, 0};
  if (!freeway_shift(prev, last, road, car)) return;
  for (const uint16_t p : {kCamera, kCars[0]}) {
    move.shifted(p, car[0]);
    move.shifted(plus(p, 2), car[1]);
    move.shifted(plus(p, 4), 0);
    move.angle(plus(p, 6));
    move.angle(plus(p, 8));
    move.angle(plus(p, 10));
  }
  for (int k = 0; k < kTrafficSlots; ++k) {
    const auto slot = static_cast<uint16_t>(kTrafficInUse + k);
    // A slot free in either snapshot has no pair of positions to blend.
    if (byte_of(prev.memory, slot) == 0 || byte_of(last.memory, slot) == 0) continue;
    const auto record = static_cast<uint16_t>(kTrafficRecords + kTrafficRecordSize * k);
    move.shifted(record, road[0]);
    move.shifted(plus(record, 2), road[1]);
    move.angle(plus(record, 8));
  }
}

// Finds how far the freeway's coordinates moved between the snapshots by comparing a road point
// present in both. If the first position goes from 40 to 42, the latest point 0 is the previous
// point 2. Returns false, with both shifts untouched, for a different road list, a missing
// position or a point index outside 0 to 31.
bool SmoothRenderer::freeway_shift(const Snapshot& previous, const Snapshot& latest, int road_shift[2],
                                   int car_shift[2]) {
  const Bytes& a = previous.memory;
  const Bytes& b = latest.memory;
  if (word_of(a, kRoadList) != word_of(b, kRoadList)) return false;
  const long e = road_position(a, kFirstRoadCount, kFirstRoadBase);
  const long h = road_position(b, kFirstRoadCount, kFirstRoadBase);
  const long t = road_position(a, kSecondRoadCount, kSecondRoadBase);
  const long w = road_position(b, kSecondRoadCount, kSecondRoadBase);
  const auto within = [](long v) { return v >= 0 && v <= 31; };
  if (e < 0 || h < 0 || !within(h - e) || !within(t - e) || !within(w - h)) return false;
  const auto diff = [](int x, int y) { return static_cast<int>(static_cast<int16_t>(x - y)); };
  road_shift[0] = diff(point_x(b, 0), point_x(a, h - e));
  road_shift[1] = diff(point_y(b, 0), point_y(a, h - e));
  const int latest_x = diff(signed_word(b, kReferenceX), point_x(b, w - h));
  const int latest_y = diff(signed_word(b, kReferenceY), point_y(b, w - h));
  const int previous_x = diff(signed_word(a, kReferenceX), point_x(a, t - e));
  const int previous_y = diff(signed_word(a, kReferenceY), point_y(a, t - e));
  // Adds the change in the reference's distance from its own road point: a road shift of -120 and
  // a distance growing from 10 to 16 give -114.
  car_shift[0] = static_cast<int16_t>(road_shift[0] + latest_x - previous_x);
  car_shift[1] = static_cast<int16_t>(road_shift[1] + latest_y - previous_y);
  return true;
}

bool SmoothRenderer::render(uint64_t now_ns, host::Ega::Frame& out) {
  if (layers_ || disabled_ || latest_->sequence == 0) return false;
  if (now_ns - latest_->time_ns > kMaxSnapshotAgeNs) return false;
  if (word_of(latest_->memory, kFreewayByte) != 0) return false;
  const int page = shown_page();
  if (page < 0) return false;
  if (!replay(blend_alpha(now_ns), scratch_frame_)) return false;
  const PureImage& pure = pure_[static_cast<size_t>(page)];
  out = shown_frame_;
  const Window w = race_window(latest_->memory, shown_frame_);
  if (pure.frame.width != shown_frame_.width || pure.frame.height != shown_frame_.height ||
      scratch_frame_.width != shown_frame_.width || scratch_frame_.height != shown_frame_.height) {
    // Without equal sizes one index would not mean the same pixel in all images, so the shown
    // frame goes out as it is.
    return true;
  }
  for (int y = w.top; y <= w.bottom; ++y) {
    for (int x = w.left; x <= w.right; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x);
      // A shown pixel that differs from the pure image is kept, so what lies over that image is
      // not replaced by the replay.
      if (shown_frame_.pixels[at] == pure.frame.pixels[at]) out.pixels[at] = scratch_frame_.pixels[at];
    }
  }
  return true;
}

bool SmoothRenderer::render_layers(uint64_t now_ns, Layers& layers) {
  if (!layers_ || disabled_ || latest_->sequence == 0) return false;
  if (layers.memory.size() != host::Memory::kSize) return false;
  if (now_ns - latest_->time_ns > kMaxSnapshotAgeNs) return false;
  const uint8_t freeway = byte_of(latest_->memory, kFreewayByte);
  if (freeway != 0 && freeway != 0xFF) return false;
  const int page = shown_page();
  if (page < 0) return false;

  // The pointer is set only around the replay, so that no later replay can reach the caller's
  // buffer through it.
  layers_memory_ = &layers.memory;
  const bool replayed = replay(blend_alpha(now_ns), layers.back);
  layers_memory_ = nullptr;
  if (!replayed) return false;

  layers.rows = horizon_.rows;
  layers.src = horizon_.src;
  layers.dst = horizon_.dst;
  layers.front = shown_frame_;
  const Bytes& memory = latest_->memory;
  const Window w = race_window(memory, shown_frame_);
  const PureImage& pure = pure_[static_cast<size_t>(page)];
  const MirrorImage& mirror = mirrors_[static_cast<size_t>(page)];
  // The mirror image counts only with the same sequence as the page's pure image; otherwise pixels
  // of two different moments would be compared.
  const bool usable = mirror.valid && mirror.sequence == pure.sequence && mirror.frame.width == shown_frame_.width &&
                      mirror.frame.height == shown_frame_.height;
  const int view = mirror_view(memory);
  layers.mirror = mirror_layer && usable && mirror.view == view;

  bool has_viewport = false;
  Rect viewport{0, 0, -1, -1};
  if ((word_of(memory, kMirrorOff) == 0 && byte_of(memory, kMirrorOffByte) == 0) || usable) {
    const uint16_t at = kMirrorViewports[static_cast<size_t>(usable ? mirror.view : view)];
    viewport = {signed_word(memory, at), signed_word(memory, plus(at, 2)), signed_word(memory, plus(at, 4)),
                signed_word(memory, plus(at, 6))};
    has_viewport = true;
  }

  Rect pieces[3] = {};
  int piece_count = 0;
  if (layers.mirror) {
    if (view == 0) {
      pieces[0] = {184, 0, 191, 35};
      pieces[1] = {192, 30, 319, 35};
      piece_count = 2;
    } else {
      const auto& table = kMirrorFrameTables[view - 1];
      for (int k = 0; k < 3; ++k) {
        const int start = word_of(memory, plus(table[0], 2 * k));
        const int height = word_of(memory, plus(table[1], 2 * k));
        const int width = byte_of(memory, plus(table[2], k));
        // Start is a byte offset in rows of 40 bytes, 8 pixels to a byte: 1225 is row 30, byte 25,
        // so x0 is 200 and y0 is 30; width 3 and height 6 then end at 223 and 35.
        const int x0 = (start % 40) * 8;
        const int y0 = start / 40;
        pieces[k] = {x0, y0, x0 + 8 * width - 1, y0 + height - 1};
      }
      piece_count = 3;
    }
  }

  const bool sizes_match = pure.frame.width == shown_frame_.width && pure.frame.height == shown_frame_.height;
  for (int y = w.top; y <= w.bottom; ++y) {
    const bool in_rows = has_viewport && y >= viewport.y0 && y <= viewport.y1;
    for (int x = w.left; x <= w.right; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(shown_frame_.width) + static_cast<size_t>(x);
      const uint8_t shown = shown_frame_.pixels[at];
      uint8_t& target = layers.front.pixels[at];
      if (layers.mirror) {
        bool in_piece = false;
        for (int k = 0; k < piece_count; ++k) in_piece = in_piece || pieces[k].contains(x, y);
        // The mirror's frame pieces stay whole in the front layer, so they are tested before the
        // viewport, which they may overlap.
        if (in_piece) continue;
        if (in_rows && x >= viewport.x0 && x <= viewport.x1) {
          // 0xFF takes a pixel out of the front layer; inside the viewport the comparison is with
          // the mirror image, not the page's pure one.
          if (shown == mirror.frame.pixels[at]) target = 0xFF;
          continue;
        }
      } else if (in_rows && x >= viewport.x0 - 8 && x <= viewport.x1 + 8) {
        // Without a mirror layer the viewport and 8 pixels on either side stay as shown.
        continue;
      }
      if (sizes_match && shown == pure.frame.pixels[at]) target = 0xFF;
    }
  }
  return true;
}

}  // namespace zolta::game
