// Traffic beyond the game's own cells: the road boxes of the traced routines, the blocks
// where an object's replicas fit, and twins of the game's cars that drive on by themselves.
#include <algorithm>
#include <climits>
#include <cmath>

#include "enhanced/scene_builder_impl.h"
#include "enhanced/scene_vehicle_addresses.h"

namespace zolta::enhanced {

using namespace vehicle_addr;

namespace {

// Keeps traffic going where the game itself has none. prepare_roads turns flat road surfaces into
// weighted boxes indexed by cell, and road_weight answers from that index what road lies under a
// point. choose_replicas uses those answers to find the blocks that suit an object's path, while
// drivable uses them to decide where a car may go. shadow_traffic pairs the game's cars with
// twins, lets drive move the twins left without a car, and adds those to the vehicle list. The
// road index has to be built for the current detail level before the other methods ask it
// anything.
uint64_t fmix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  k *= 0xC4CEB9FE1A85EC53ull;
  k ^= k >> 33;
  return k;
}

// Marks a routine without such a surface. It must be tested before any sum, since adding a
// negative z to it would overflow.
constexpr int32_t kNoLevel = INT32_MIN;
constexpr int kTwinLimit = 300;

// Accepts a plain colour below 16 or a byte with two equal halves: 0x77 passes, 0x78 does not.
bool solid(uint8_t colour) { return colour < 16 || (colour & 15) == (colour >> 4); }

// Lane offsets within a cell and where a heading's lane lies: y for 0 and 2, x for 1 and 3.
constexpr int kLane[4] = {176, 1872, 80, 1968};

}  // namespace

// Values below 2, negative ones included, count as one tile and larger ones are capped at 5, so
// the result can be used as a divisor.
int SceneBuilder::Impl::tiles_y() const {
  const int n = ds16(kTilesY);
  return n < 2 ? 1 : std::min(n, 5);
}

// The roads depend on the detail level through the course pieces, so they are rebuilt when the
// level changes and kept otherwise.
void SceneBuilder::Impl::prepare_roads() {
  const int32_t key = draw_state.detail;
  if (key == road_key && !road_cell_start.empty()) return;
  road_key = key;
  road_keys.clear();
  road_boxes.clear();

  // For each routine, the first entry is the height of its first flat surface of colour nibble 8,
  // the second that of its first one of nibble 7 or 8.
  road_levels.assign(world.routines.size(), {kNoLevel, kNoLevel});
  for (size_t r = 0; r < world.routines.size(); ++r) {
    const Routine& routine = world.routines[r];
    if (routine.has_sub_calls || routine.variants.empty()) continue;
    auto& levels = road_levels[r];
    for (const Part& part : routine.variants[0].parts) {
      if (part.kind == 2 || part.source != 0) continue;
      for (const Prim& prim : part.prims) {
        if (prim.kind == 2 || prim.count <= 2 || !solid(prim.colour)) continue;
        const int nibble = prim.colour & 15;
        if (nibble != 7 && nibble != 8) continue;
        bool flat = true;
        int32_t t = 0;
        // A surface counts as flat when all its vertices share the first one's z; a bad index
        // disqualifies it.
        for (uint32_t i = 0; i < prim.count && flat; ++i) {
          const size_t at = prim.first + i;
          if (at >= part.indices.size() || part.indices[at] >= part.vertices.size()) {
            flat = false;
            break;
          }
          const int32_t z = part.vertices[part.indices[at]][2];
          if (i == 0) t = z;
          flat = z == t;
        }
        if (!flat) continue;
        const int32_t level = t + part.z;
        if (nibble == 8 && levels[0] == kNoLevel) levels[0] = level;
        if (levels[1] == kNoLevel) levels[1] = level;
      }
    }
  }

  // Adds a box if the routine, placed at z above its cell's ground, has a road surface less than
  // 17 units from that ground. With levels[0] = 10, z = 6 gives 16 and passes, while z = 7 gives
  // 17 and fails. A nibble 8 surface sets level to 1, which the level_only queries require.
  auto add = [&](int32_t r, int32_t x, int32_t y, int32_t z, int32_t h) {
    if (r < 0 || static_cast<size_t>(r) >= road_levels.size()) return;
    const auto& levels = road_levels[static_cast<size_t>(r)];
    uint8_t level = 0;
    if (levels[0] != kNoLevel && std::abs(z + levels[0]) < 17) {
      level = 1;
    } else if (!(levels[1] != kNoLevel && std::abs(z + levels[1]) < 17)) {
      return;
    }
    const RoutineData& data = routines[static_cast<size_t>(r)];
    if (!(data.box[0] <= data.box[3])) return;
    // The same routine at the same position is entered once, even if both a cell type and a course
    // piece bring it; a second box would change the weight sums.
    uint64_t k = static_cast<uint64_t>(static_cast<uint32_t>(r));
    for (int32_t v : {x, y, z}) k = fmix64(k ^ static_cast<uint64_t>(static_cast<uint32_t>(v)) * 0x9E3779B97F4A7C15ull);
    if (!road_keys.insert(fmix64(k)).second) return;
    RoadBox box;
    box.x0 = data.box[0] + static_cast<float>(x);
    box.y0 = data.box[1] + static_cast<float>(y);
    box.x1 = data.box[3] + static_cast<float>(x);
    box.y1 = data.box[4] + static_cast<float>(y);
    if (!(box.x1 > box.x0 && box.y1 > box.y0)) return;
    // Built from the routine and cell height but not the position, so equal roads in different
    // places weigh the same and choose_replicas can compare them. The lowest bit is set because a
    // weight of zero means no road.
    box.weight = fmix64((static_cast<uint64_t>(static_cast<uint32_t>(r)) << 16 | static_cast<uint32_t>(h)) ^
                        0x5EED000000ull) |
                 1;
    box.level = level;
    road_boxes.push_back(box);
  };
  for (int gx = 0; gx < columns; ++gx) {
    for (int gy = 0; gy < rows; ++gy) {
      const Cell& cell = world.cells[static_cast<size_t>(gx) * static_cast<size_t>(rows) + static_cast<size_t>(gy)];
      for (const Entry& e : types[cell.type].entries) add(e.routine, gx * 2048 + e.dx, gy * 2048 + e.dy, e.dz, cell.height);
    }
  }
  for (const Piece& piece : courses[static_cast<size_t>(draw_state.detail)].pieces) {
    const int cx = std::clamp(static_cast<int>(std::floor(piece.x / 2048.0)), 0, columns - 1);
    const int cy = std::clamp(static_cast<int>(std::floor(piece.y / 2048.0)), 0, rows - 1);
    const int h = world.cells[static_cast<size_t>(cx) * static_cast<size_t>(rows) + static_cast<size_t>(cy)].height;
    // Piece heights are absolute while add expects them relative to the cell's ground: at height
    // 2, a z of 450 becomes 2.
    add(piece.routine, piece.x, piece.y, piece.z - 224 * h, h);
  }

  road_cell_start.assign(kCells + 1, 0);
  // The cells a box covers, with its far edge exclusive: from x 1000 to 4096 it covers columns 0
  // and 1, not 2.
  auto span = [&](const RoadBox& b, int& x0, int& x1, int& y0, int& y1) {
    x0 = std::clamp(static_cast<int>(std::floor(b.x0 / 2048.0f)), 0, columns - 1);
    x1 = std::clamp(static_cast<int>(std::ceil(b.x1 / 2048.0f)) - 1, 0, columns - 1);
    y0 = std::clamp(static_cast<int>(std::floor(b.y0 / 2048.0f)), 0, rows - 1);
    y1 = std::clamp(static_cast<int>(std::ceil(b.y1 / 2048.0f)) - 1, 0, rows - 1);
  };
  // One pass counts the entries per cell, the running sum turns the counts into start positions,
  // and a second pass writes the box numbers. Both passes must use the same span, or entries would
  // land in another cell's range.
  for (const RoadBox& b : road_boxes) {
    int x0, x1, y0, y1;
    span(b, x0, x1, y0, y1);
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) ++road_cell_start[static_cast<size_t>(x * 80 + y) + 1];
  }
  for (size_t i = 1; i < road_cell_start.size(); ++i) road_cell_start[i] += road_cell_start[i - 1];
  road_cell_boxes.assign(road_cell_start.back(), 0);
  // A copy that advances as entries are written, so road_cell_start keeps the start positions.
  std::vector<uint32_t> fill(road_cell_start.begin(), road_cell_start.end() - 1);
  for (size_t n = 0; n < road_boxes.size(); ++n) {
    int x0, x1, y0, y1;
    span(road_boxes[n], x0, x1, y0, y1);
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) road_cell_boxes[fill[static_cast<size_t>(x * 80 + y)]++] = static_cast<uint32_t>(n);
  }
}

// Sums the weights of the boxes that contain the point; zero means no road there, as it does for
// points off the map. Near edges count and far edges do not, so boxes that merely touch do not
// both claim a point on their common edge.
uint64_t SceneBuilder::Impl::road_weight(double x, double y, bool level_only) const {
  // Negative values must go before the cast, which would truncate -0.5 to cell 0.
  if (x < 0 || y < 0 || road_cell_start.empty()) return 0;
  const int cx = static_cast<int>(x / 2048), cy = static_cast<int>(y / 2048);
  if (cx >= columns || cy >= rows) return 0;
  const size_t cell = static_cast<size_t>(cx * 80 + cy);
  uint64_t sum = 0;
  for (uint32_t k = road_cell_start[cell]; k < road_cell_start[cell + 1]; ++k) {
    const RoadBox& b = road_boxes[road_cell_boxes[k]];
    if (level_only && !b.level) continue;
    if (b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1) sum += b.weight;
  }
  return sum;
}

// A cell is open in a direction when the game's flag byte has that direction's bit and a nibble 8
// road lies under the lane at mid-cell. Directions 0 to 3 are +x, +y, -x and -y.
bool SceneBuilder::Impl::drivable(int cx, int cy, int direction) const {
  if (cx < 0 || cy < 0 || cx >= columns || cy >= rows) return false;
  const int tile = tiles_y() * (cx / 16) + cy / 16;
  const uint16_t flags = static_cast<uint16_t>(ds16(static_cast<uint16_t>(kRoadFlags + 2 * tile)));
  // Within a tile the byte's index is the column's low four bits followed by the row's: column 18
  // and row 5 give 32 + 5 = 37.
  const uint8_t flag = mem8(0x224A0u + static_cast<uint16_t>(flags + (((cx * 16) & 0xFF) | (cy & 15))));
  static constexpr uint8_t kBits[4] = {0x01, 0x20, 0x02, 0x10};
  if (!(flag & kBits[direction & 3])) return false;
  const double x = direction == 0 || direction == 2 ? cx * 2048 + 1024 : cx * 2048 + kLane[direction & 3];
  const double y = direction == 0 || direction == 2 ? cy * 2048 + kLane[direction & 3] : cy * 2048 + 1024;
  return road_weight(x, y, true) != 0;
}

// Lays the object's footprint over each candidate block of the matching tiles and marks those with
// the most road under it, in the most frequent arrangement. The result refers into the cache, so
// it must not be kept past a later call, which may clear or refill that entry.
const SceneBuilder::Impl::ReplicaChoice& SceneBuilder::Impl::choose_replicas(uint16_t object, bool traffic,
                                                                             uint16_t code, uint16_t list,
                                                                             const std::array<uint16_t, 25>& tiles,
                                                                             int count, int ny) {
  auto word = [&](uint16_t offset) { return ds16(offset); };
  footprint.clear();
  // The digest covers what the result is derived from, so a cached choice is dropped when the
  // path, tiles, detail level or code changes. Just the bits in 0x33 of code matter, since they
  // place the cell within a block.
  uint64_t digest = (static_cast<uint64_t>((code & 0x33u) << 16 | list | static_cast<uint32_t>(draw_state.detail) << 24) |
                     (traffic ? 0 : 0x40000000ull)) *
                    0x9E3779B97F4A7C15ull;
  for (int i = 0; i < count; ++i)
    if (tiles[static_cast<size_t>(i)] == list) digest ^= 1ull << (32 + i);
  auto fold = [&](int32_t v) { digest = (digest ^ static_cast<uint32_t>(v)) * 0x100000001B3ull; };

  bool done = false;
  if (traffic) {
    // A closed path: the cells it visits, each with the lanes along its four sides.
    const uint16_t first = static_cast<uint16_t>(word(static_cast<uint16_t>(object + 0x18)));
    std::array<std::array<int, 2>, 16> steps{};
    int n = 0;
    bool closed = false;
    uint16_t at = first;
    // The guard also counts jumps, so a chain of links that never yields a step still ends after
    // 64 rounds.
    for (int guard = 0; guard < 64 && n <= 16; ++guard) {
      if (n > 0 && at == first) {
        closed = true;
        break;
      }
      if (n == 16) break;
      const int16_t sx = word(at), sy = word(static_cast<uint16_t>(at + 2));
      // 0xFFFF is no step but a link: the word after it is the address where the path continues.
      if (static_cast<uint16_t>(sx) == 0xFFFF) {
        at = static_cast<uint16_t>(sy);
        continue;
      }
      steps[static_cast<size_t>(n++)] = {sx / 2048, sy / 2048};
      fold(sx);
      fold(sy);
      at = static_cast<uint16_t>(at + 4);
    }
    int sum_x = 0, sum_y = 0;
    for (int i = 0; i < n; ++i) {
      sum_x += steps[static_cast<size_t>(i)][0];
      sum_y += steps[static_cast<size_t>(i)][1];
    }
    const uint16_t route = static_cast<uint16_t>(word(static_cast<uint16_t>(object + 0x1A)));
    // The steps must add up to zero, so that the path ends in the cell where it began.
    if (closed && n <= 15 && sum_x == 0 && sum_y == 0) {
      const int rx = word(static_cast<uint16_t>(route + 8)) >> 11, ry = word(static_cast<uint16_t>(route + 0x0A)) >> 11;
      std::array<std::array<int, 2>, 17> cells{};
      // Writes the walk from the given cell into cells and reports whether it passes the target.
      auto visits = [&](int x, int y, const std::array<int, 2>& target) {
        bool hit = false;
        for (int i = 0; i <= n; ++i) {
          cells[static_cast<size_t>(i)] = {x, y};
          hit = hit || (x == target[0] && y == target[1]);
          if (i < n) {
            x += steps[static_cast<size_t>(i)][0];
            y += steps[static_cast<size_t>(i)][1];
          }
        }
        return hit;
      };
      const bool from_own = visits(0, 0, {rx, ry});
      // The second walk runs only if the first one missed, and then overwrites cells; either way
      // cells holds the walk that succeeded.
      if (from_own || visits(rx, ry, {0, 0})) {
        for (int i = 0; i <= n; ++i) {
          const int cx = cells[static_cast<size_t>(i)][0] * 2048, cy = cells[static_cast<size_t>(i)][1] * 2048;
          // Seven values of t, from 128 to 1664, give 28 points per visited cell.
          for (int t = 128; t <= 1792; t += 256) {
            footprint.push_back({cx + t, cy + 64});
            footprint.push_back({cx + t, cy + 192});
            footprint.push_back({cx + 1856, cy + t});
            footprint.push_back({cx + 1984, cy + t});
          }
        }
        done = true;
      }
    }
    // Without a usable closed path, the footprint follows straight lines from the object to the
    // route's first point and on to its second.
    if (!done) {
      const int x = word(static_cast<uint16_t>(object + 2)) & 0x7FF, y = word(static_cast<uint16_t>(object + 4)) & 0x7FF;
      footprint.push_back({x, y});
      auto sample = [&](int x0, int y0, int x1, int y1) {
        const int dx = x1 - x0, dy = y1 - y0;
        const int steps_n = std::max(1, std::max(std::abs(dx), std::abs(dy)) >> 7);
        for (int i = 1; i <= steps_n; ++i) footprint.push_back({x0 + i * dx / steps_n, y0 + i * dy / steps_n});
      };
      const int ax = word(route), ay = word(static_cast<uint16_t>(route + 2));
      const int bx = word(static_cast<uint16_t>(route + 8)), by = word(static_cast<uint16_t>(route + 0x0A));
      for (int v : {ax, ay, bx, by}) fold(v);
      sample(x, y, ax, ay);
      sample(ax, ay, bx, by);
      done = true;
    }
  } else {
    const int x = word(static_cast<uint16_t>(object + 2)), y = word(static_cast<uint16_t>(object + 4));
    fold(x);
    fold(y);
    // An object that is not traffic gets a grid of 25 points reaching 282 units to each side.
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) footprint.push_back({x + 141 * i, y + 141 * j});
  }

  const uint32_t key = static_cast<uint32_t>(list) << 16 | object;
  if (auto it = replica_choices.find(key); it != replica_choices.end() && it->second.digest == digest) return it->second;
  if (replica_choices.size() > 4096) replica_choices.clear();
  ReplicaChoice& choice = replica_choices[key];
  choice.digest = digest;
  choice.masks.fill(0);
  pattern_cells.clear();
  for (int t = 0; t < count; ++t) {
    if (tiles[static_cast<size_t>(t)] != list) continue;
    const int tx = t / ny, ty = t % ny;
    for (int bx = 0; bx < 4; ++bx) {
      for (int by = 0; by < 4; ++by) {
        // Tiles are 16 cells wide and blocks 4, with code choosing the cell inside the block: tx =
        // 1, bx = 2 and code 0x31 give 16 + 8 + 3 = 27.
        const int cx = tx * 16 + bx * 4 + ((code >> 4) & 3), cy = ty * 16 + by * 4 + (code & 3);
        uint64_t p = 0;
        int hits = 0;
        for (const auto& point : footprint) {
          const double wx = cx * 2048.0 + point[0], wy = cy * 2048.0 + point[1];
          const uint64_t w = road_weight(wx, wy, traffic);
          // Folding depends on order and takes in the misses too, so two blocks share a pattern
          // when the same footprint points meet the same roads.
          p = ((p ^ w) * 0x100000001B3ull) + 0x9E3779B97F4A7C15ull;
          hits += w != 0 ? 1 : 0;
        }
        pattern_cells.push_back({p, hits, t, bx * 4 + by});
      }
    }
  }
  // Best covered blocks come first, and equal patterns end up next to each other, which the run
  // counting below relies on.
  std::sort(pattern_cells.begin(), pattern_cells.end(), [](const PatternCell& a, const PatternCell& b) {
    return a.count != b.count ? a.count > b.count : a.pattern < b.pattern;
  });
  int best = 0;
  for (const PatternCell& c : pattern_cells) best = std::max(best, c.count);
  // If no footprint point meets a road anywhere, the masks stay zero and no block is chosen.
  if (best >= 1) {
    size_t lead = 0;
    while (lead < pattern_cells.size() && pattern_cells[lead].count == best) ++lead;
    size_t longest = 0;
    for (size_t i = 0; i < lead;) {
      size_t j = i;
      while (j < lead && pattern_cells[j].pattern == pattern_cells[i].pattern) ++j;
      longest = std::max(longest, j - i);
      i = j;
    }
    // Marks each pattern that reaches the longest run, so a tie selects them all: runs of 3, 3 and
    // 1 mark six blocks.
    for (size_t i = 0; i < lead;) {
      size_t j = i;
      while (j < lead && pattern_cells[j].pattern == pattern_cells[i].pattern) ++j;
      if (j - i == longest)
        for (size_t k = i; k < j; ++k)
          choice.masks[static_cast<size_t>(pattern_cells[k].tile)] |=
              static_cast<uint16_t>(1u << pattern_cells[k].block);
      i = j;
    }
  }
  return choice;
}

// Moves a twin along its lane and returns the distance left over. Each round ends at the next
// event, a turn or the cell's edge, or when the distance is used up; at most eight rounds run.
double SceneBuilder::Impl::drive(Persistent& p, double seconds) {
  double d = seconds * p.speed;
  if (d <= 0) return 0;
  for (int step = 0; step < 8 && d > 0; ++step) {
    const int cx = static_cast<int>(std::floor(p.x / 2048)), cy = static_cast<int>(std::floor(p.y / 2048));
    if (cx < 0 || cy < 0 || cx >= columns || cy >= rows) {
      p.dropped = 1;
      return d;
    }
    p.ground = static_cast<int16_t>(world.ground_z(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))));
    const bool along_x = p.heading == 0 || p.heading == 2;
    // These references follow the heading at the start of the round, so after a turn a new round
    // has to pick them again.
    double& along = along_x ? p.x : p.y;
    double& across = along_x ? p.y : p.x;
    const double base_along = (along_x ? cx : cy) * 2048.0, base_across = (along_x ? cy : cx) * 2048.0;
    const double offset = along - base_along;
    const int cell = cx * 80 + cy;
    // The lanes of kLane cross at high x and low y within a cell, so the choice of direction falls
    // due in that corner. decided_cell limits it to one choice per cell.
    if (p.decided_cell != cell && ((along_x && offset >= 1792) || (!along_x && offset < 256))) {
      p.decided_cell = cell;
      static constexpr int kStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      auto open = [&](int h) { return drivable(cx + kStep[h][0], cy + kStep[h][1], h); };
      const int h = p.heading, one = (h + 1) % 4, two = (h + 3) % 4;
      const bool straight = open(h), side_one = open(one), side_two = open(two);
      // Derived from the object and cell alone, so a car makes the same choice whenever it meets
      // the same openings there.
      const uint32_t hash = (static_cast<uint32_t>(p.object) * 0x9E3779B1u) ^ (static_cast<uint32_t>(cell) * 0x9E37u);
      // Straight on wins for four of five remainders, and also when neither side is open.
      if (straight && ((hash >> 3) % 5 != 0 || (!side_one && !side_two))) {
        p.next_heading = -1;
      } else if (!straight && !side_one && !side_two) {
        p.heading = (h + 2) % 4;
        p.next_heading = -1;
        // Onto the opposite lane at once.
        const bool nx = p.heading == 0 || p.heading == 2;
        (nx ? p.y : p.x) = (nx ? cy : cx) * 2048.0 + kLane[p.heading];
        continue;
      } else {
        // At least one side is open here. The second is taken if the first is closed, or if the
        // hash is even and the second is open.
        p.next_heading = (!side_one || ((hash & 1) == 0 && side_two)) ? two : one;
      }
    }
    const bool pending = p.next_heading >= 0 && p.next_heading != p.heading;
    // A pending turn: reached when the position along the axis meets the new lane.
    const double turn_at = pending ? base_along + kLane[p.next_heading] : 0;
    // Already on the new lane, so the car turns without spending any distance.
    if (pending && std::abs(along - turn_at) < 1e-9) {
      p.heading = p.next_heading;
      p.next_heading = -1;
      continue;
    }
    const double target = pending ? turn_at
                                  : base_along + (p.heading == 0 || p.heading == 1 ? 2048.0 : 0.0);
    const double u = std::abs(target - along);
    const double m = std::min(u, d);
    along += (p.heading == 0 || p.heading == 1 ? 1 : -1) * m;
    const double lane = base_across + kLane[p.heading];
    const double gap = lane - across;
    // Drifts towards the lane by at most half the distance driven: for m = 10 a gap of 3 closes
    // fully, a gap of 40 by 5.
    across += std::clamp(gap, -m / 2, m / 2);
    d -= m;
    if (m >= u - 1e-9) {
      if (!pending) {
        // Steps just over the edge. Driving towards lower coordinates, a car exactly on it would
        // still be in the old cell by floor and could not get further.
        along += p.heading == 0 || p.heading == 1 ? 0.01 : -0.01;
      } else {
        p.heading = p.next_heading;
        p.next_heading = -1;
      }
    }
  }
  return d;
}

// Runs in three stages: pair the game's cars with twins, drive and add the unpaired twins, then
// remove the dropped ones. A twin copies its car while paired and starts driving by itself once
// the car is gone.
void SceneBuilder::Impl::shadow_traffic() {
  const double now = options->time;
  if (now < twins_time) twins.clear();
  prepare_roads();
  for (Persistent& t : twins) t.matched = 0;
  auto put_on = [&](Persistent& t, const Vehicle& v) {
    t.x = v.x;
    t.y = v.y;
    t.ground = static_cast<int16_t>(world.ground_z(v.x, v.y));
    t.z = v.z;
    const uint16_t heading = static_cast<uint16_t>(ds16(static_cast<uint16_t>(v.object + 8)));
    // Rounds degrees to the nearest quarter turn: 100 gives 145 >> 1 = 72, and 72 / 45 = 1; 350
    // gives 197 / 45 = 4, which wraps to 0.
    t.heading = ((heading + 45) >> 1) / 45 & 3;
    const int16_t speed = ds16(static_cast<uint16_t>(v.object + 0x14));
    // A slow or standing car gets a speed of 120, so that its twin moves once it departs.
    t.speed = speed < 30 ? 120 : speed;
    t.departed = 0;
    t.next_heading = -1;
    t.decided_cell = -1;
  };
  const size_t game_vehicles = vehicles.size();
  for (size_t i = 0; i < game_vehicles; ++i) {
    Vehicle& v = vehicles[i];
    if (!v.traffic) continue;
    Persistent* nearest = nullptr;
    // The square of 500 units; a twin farther away than that is not taken for this car.
    double best = 250000;
    for (Persistent& t : twins) {
      if (t.matched || t.object != v.object) continue;
      const double dx = t.x - v.x, dy = t.y - v.y, d2 = dx * dx + dy * dy;
      if (d2 <= best) {
        best = d2;
        nearest = &t;
      }
    }
    if (nearest) {
      const int16_t speed = ds16(static_cast<uint16_t>(v.object + 0x14));
      // A departed twin goes back to its car only within 48 units, whose square is 2304, and if
      // the car moves faster than 19. Otherwise it stays unmatched, so the loop below drives it
      // on.
      if (nearest->departed && (best > 2304 || speed <= 19)) {
        // The departed twin stands in for the game's car: it keeps driving and is drawn.
        v.hidden = 1;
        continue;
      }
      put_on(*nearest, v);
      nearest->matched = 1;
    } else if (std::abs(v.x - cam_x) <= 16384 && std::abs(v.y - cam_y) <= 16384 &&
               twins.size() < static_cast<size_t>(kTwinLimit)) {
      Persistent t;
      t.object = v.object;
      t.routine = v.routine;
      put_on(t, v);
      t.matched = 1;
      twins.push_back(t);
    }
  }
  // Capped at a quarter second, so a long pause does not make the twins leap ahead; without an
  // earlier time they stand still.
  const double dt = twins_time >= 0 && twins_time < now ? std::min(0.25, now - twins_time) : 0;
  for (Persistent& t : twins) {
    if (t.matched) continue;
    // When time has not advanced, an unpaired twin does not move but can still be added below.
    if (now > twins_time) {
      t.departed = 1;
      drive(t, dt);
    }
    const double ax = std::abs(t.x - cam_x), ay = std::abs(t.y - cam_y);
    // Beyond 20 cells from the camera a twin is dropped in any case; between 8 and 20 it stays
    // only while it is in front of the camera and within the view's width.
    if (!t.dropped && (ax > 40960 || ay > 40960)) t.dropped = 1;
    if (!t.dropped && (ax > 16384 || ay > 16384)) {
      const V3 c = to_camera(t.x, t.y, t.ground);
      if (!(c.z > 0 && std::abs(c.x) < 1.3f * c.z)) t.dropped = 1;
    }
    if (t.dropped) continue;
    time_moved = true;  // a departed twin drives on by the time alone
    const int32_t x = static_cast<int32_t>(std::lround(t.x)), y = static_cast<int32_t>(std::lround(t.y));
    const int32_t cell = static_cast<int32_t>(std::floor(t.y / 2048)) + static_cast<int32_t>(std::floor(t.x / 2048)) * 80;
    const size_t before = vehicles.size();
    add_vehicle(t.object, t.routine, cell, x, y, t.z);
    // add_vehicle may add nothing, and back() would then be some other vehicle.
    if (vehicles.size() == before) continue;
    vehicles.back().traffic = 1;
    vehicles.back().shadow_heading = static_cast<int16_t>(t.heading * 90);
    ++scene->stats.smooth_vehicles;
  }
  // Removal waits until the loop is over, because erasing within it would shift the twins it walks
  // through.
  twins.erase(std::remove_if(twins.begin(), twins.end(), [](const Persistent& t) { return t.dropped != 0; }),
              twins.end());
  if (now > twins_time) twins_time = now;
}

}  // namespace zolta::enhanced
