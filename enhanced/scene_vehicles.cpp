// The game's traffic, special cars and moving street objects as vehicles of the scene:
// read from its per-tile lists, traced for the models their routines draw, set on the
// ground and drawn with the cell that holds them.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder_impl.h"
#include "enhanced/scene_vehicle_addresses.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {

using namespace vehicle_addr;

namespace {

// Collects the game's moving objects into `vehicles`, traces the models each one draws, and draws
// them cell by cell. collect_vehicles rebuilds the list from game memory, first for the six cells
// the game searches and then, on request, for the whole drawn area. trace_vehicles then runs the
// objects' routines and fills model_draws, with one index range per vehicle in vehicle_draws.
// link_vehicles chains the vehicles by cell, and draw_vehicle draws one by its index. These arrays
// refer to each other by index, so the vehicle list must keep its order from tracing until drawing
// ends.
int tile_count(int value) { return value < 2 ? 1 : std::min(value, 5); }

// Lists end at an object word of 0xFFFF; this bound stops the walk when memory holds no such end
// mark.
constexpr int kListEntries = 64;

}  // namespace

// The six cells the game searches for its moving objects, by the camera's heading and
// the half of its cell it stands in.
std::array<std::array<int, 2>, 6> vehicle_search_steps(int yaw, uint16_t raw_x, uint16_t raw_y) {
  // The second modulo brings negative headings into 0..359: -30 becomes 330.
  const int h = ((yaw % 360) + 360) % 360;
  const bool along_x = h < 45 || h >= 315 || (h >= 135 && h < 225);
  // Bit 0x400 tells which half of a 2048-unit cell the camera is in, taken on the axis across the
  // heading, so the side column is the neighbour it stands closer to.
  const int s = ((along_x ? raw_y : raw_x) & 0x400) ? 1 : -1;
  const int f = (h < 45 || h >= 315 || (h >= 45 && h < 135)) ? 1 : -1;
  std::array<std::array<int, 2>, 6> steps{};
  for (int k = 0; k < 6; ++k) {
    // Runs 2, 1, 0 in the side column, then 2, 1, 0 in the camera's own, so step 5 is always the
    // camera's cell. For yaw 0 with bit 0x400 of raw_y set, the steps are (2,1), (1,1), (0,1),
    // (2,0), (1,0), (0,0).
    const int ahead = f * (k < 3 ? 2 - k : 5 - k);
    const int side = k < 3 ? s : 0;
    steps[static_cast<size_t>(k)] = along_x ? std::array<int, 2>{ahead, side} : std::array<int, 2>{side, ahead};
  }
  return steps;
}

void SceneBuilder::Impl::add_vehicle(uint16_t object, uint16_t routine, int32_t cell, int32_t x, int32_t y,
                                     int16_t z) {
  // A cell outside the grid adds nothing, so a caller that edits vehicles.back() afterwards must
  // know that an entry was really added.
  if (cell < 0 || cell > kCells - 1) return;
  Vehicle v;
  v.cell = cell;
  v.x = x;
  v.y = y;
  v.z = z;
  v.routine = routine;
  v.object = object;
  // Keeps the object's distance from the camera but rebases it on the raw 16-bit camera position,
  // wrapping as 16-bit words do. With cam_x 70000, cam_raw_x 4464 and x 72048, the result is 2048
  // + 4464 = 6512.
  v.game_x = static_cast<uint16_t>(x - static_cast<int64_t>(std::llround(cam_x)) + cam_raw_x);
  v.game_y = static_cast<uint16_t>(y - static_cast<int64_t>(std::llround(cam_y)) + cam_raw_y);
  v.game_z = z;
  vehicles.push_back(v);
}

void SceneBuilder::Impl::collect_vehicles(bool all) {
  vehicles.clear();
  seen.clear();
  // -1 matches no cell number, so an unfilled slot can't suppress a replica.
  window_cells.fill(-1);
  const SceneOptions& opts = *options;
  auto word = [&](uint16_t offset) { return static_cast<uint16_t>(ds16(offset)); };
  auto byte = [&](uint16_t offset) { return mem8(0x224A0u + offset); };
  const int tiles_x = tile_count(word(kTilesX)), tiles_y = tile_count(word(kTilesY));
  auto cell_type = [&](int gx, int gy) -> uint8_t {
    // World cells are stored column by column with a stride of `rows`, unlike the vehicle cell
    // numbers, which use a fixed stride of 80. Positions off the map read as type 0.
    const size_t at = static_cast<size_t>(gx) * static_cast<size_t>(rows) + static_cast<size_t>(gy);
    return gx < columns && gy < rows && at < world.cells.size() ? world.cells[at].type : 0;
  };
  auto placement = [&](uint16_t object, int gx, int gy) {
    return opts.placement ? opts.placement(object, gx, gy, cell_type(gx, gy)) : game::Placement::normal;
  };
  auto mark_seen = [&](uint16_t object) {
    if (std::find(seen.begin(), seen.end(), object) == seen.end()) seen.push_back(object);
  };
  const bool car1 = byte(kSpecial1Off) == 0;
  const bool car2 = word(kSpecial2On) != 0;

  // The game's own cells.
  const int tile_cx = ds16(scene_addr::kCamXHigh), tile_cy = ds16(scene_addr::kCamYHigh);
  // A cell is 2048 units (11 bits) and a big tile has 16 cells per axis, hence the shift and the
  // 4-bit mask.
  const int in_x = (cam_raw_x >> 11) & 15, in_y = (cam_raw_y >> 11) & 15;
  const auto steps = vehicle_search_steps(yaw, cam_raw_x, cam_raw_y);
  for (int i = 0; i < 6; ++i) {
    int cx = in_x + steps[static_cast<size_t>(i)][0], cy = in_y + steps[static_cast<size_t>(i)][1];
    int tx = tile_cx, ty = tile_cy;
    // A step over the tile's edge wraps into the neighbouring tile. At the map's edge the tile
    // stays the same, so cell -1 of tile 0 becomes cell 15 of tile 0.
    if (cx < 0) {
      cx += 16;
      if (tx > 0) --tx;
    } else if (cx >= 16) {
      cx -= 16;
      if (tx + 1 < tiles_x) ++tx;
    }
    if (cy < 0) {
      cy += 16;
      if (ty > 0) --ty;
    } else if (cy >= 16) {
      cy -= 16;
      if (ty + 1 < tiles_y) ++ty;
    }
    const int gx = std::clamp(tx * 16 + cx, 0, 79), gy = std::clamp(ty * 16 + cy, 0, 79);
    // Remembered so that the replica pass leaves out these cells, which this pass has already
    // filled.
    window_cells[static_cast<size_t>(i)] = gx * 80 + gy;
    const int32_t corner_x = gx * 2048, corner_y = gy * 2048;
    // The cell's place within its tile: x in the high four bits, y in the low four.
    const int code = cx * 16 + cy;
    const int tile = tx * tiles_y + ty;
    // The lists are indexed with the map's real tile count, but the special cars' tile words use a
    // fixed stride of 5. With tiles_y 3, tile (1,2) has list index 5 and tile number 7.
    const int tile_number = tx * 5 + ty;
    const uint16_t traffic = word(static_cast<uint16_t>(kTrafficLists + 2 * tile));
    for (int k = 0; k < kListEntries; ++k) {
      // Each list entry is four bytes: the object's offset, then its cell code. In the object's
      // record, word 0 is the routine and the words at 2, 4 and 6 are x, y and z.
      const uint16_t at = static_cast<uint16_t>(traffic + 4 * k);
      const uint16_t object = word(at);
      if (object == 0xFFFF) break;
      const uint16_t code_word = word(static_cast<uint16_t>(at + 2));
      const int16_t rx = ds16(static_cast<uint16_t>(object + 2)), ry = ds16(static_cast<uint16_t>(object + 4));
      const int16_t rz = ds16(static_cast<uint16_t>(object + 6));
      if (k < 3) {
        // The first three entries are the special cars and need an exact cell match. Entry 0 is
        // taken in whichever tile lists it, entry 1 only in its own tile, and entry 2 in its own
        // tile or in the camera's cell, step 5.
        const bool take = code_word == code && (k == 0 || (k == 1 && tile_number == word(kSpecial1Tile) && car1) ||
                                                (k == 2 && car2 && (tile_number == word(kSpecial2Tile) || i == 5)));
        if (!take) continue;
        add_vehicle(object, word(object), gx * 80 + gy, corner_x + (rx & 0x7FF), corner_y + (ry & 0x7FF), rz);
        mark_seen(object);
        continue;
      }
      if (k == 3 && car2) continue;
      // Mask 0x33 keeps the low two bits of each cell coordinate, so a traffic car repeats every
      // four cells both ways: code 0x12 also matches 0x56 and 0x9A. A zero word at 0x1C leaves the
      // car out.
      if ((code_word & 0x33) != (code & 0x33) || word(static_cast<uint16_t>(object + 0x1C)) == 0) continue;
      if (placement(object, gx, gy) == game::Placement::never) continue;
      int x = rx & 0x7FF;
      if (opts.lane_x) x = opts.lane_x(object, gx, gy, x);
      // The mask keeps the car inside its cell whatever lane_x returns.
      add_vehicle(object, word(object), gx * 80 + gy, corner_x + (x & 0x7FF), corner_y + (ry & 0x7FF), rz);
      vehicles.back().traffic = 1;
      mark_seen(object);
    }
    const uint16_t others = word(static_cast<uint16_t>(kOtherLists + 2 * tile));
    for (int k = 0; k < kListEntries; ++k) {
      const uint16_t at = static_cast<uint16_t>(others + 4 * k);
      const uint16_t object = word(at);
      if (object == 0xFFFF) break;
      if ((byte(static_cast<uint16_t>(at + 2)) & 0x33) != (code & 0x33)) continue;
      if (placement(object, gx, gy) == game::Placement::never) continue;
      // These offsets are signed and unmasked, so an object may stand outside the cell that lists
      // it and is still drawn with that cell.
      add_vehicle(object, word(object), gx * 80 + gy, corner_x + ds16(static_cast<uint16_t>(object + 2)),
                  corner_y + ds16(static_cast<uint16_t>(object + 4)), ds16(static_cast<uint16_t>(object + 6)));
      mark_seen(object);
    }
  }
  if (!all) return;

  // The whole drawn area: the special cars the game's cells did not show, then the
  // replicas of every traffic car and moving object in the blocks that fit them.
  const int acx = static_cast<int>(std::floor(cam_x / 2048.0)), acy = static_cast<int>(std::floor(cam_y / 2048.0));
  const int radius = std::max(opts.radius, 0);
  // Common gate for the second pass: drops places off the map, beyond the radius or refused by
  // placement. `skip` also drops the game's own six cells, and a non-null `choice` marks a
  // replica, which is counted and checked against the tile's block mask.
  auto adder = [&](uint16_t object, int tx, int ty, int code, bool other, bool skip, const ReplicaChoice* choice,
                   bool traffic_car) {
    if (tx < 0 || ty < 0 || tx >= tiles_x || ty >= tiles_y) return;
    const int gx = tx * 16 + ((code >> 4) & 15), gy = ty * 16 + (code & 15);
    if (gx >= columns || gy >= rows) return;
    if (std::abs(gx - acx) > radius || std::abs(gy - acy) > radius) return;
    if (skip && std::find(window_cells.begin(), window_cells.end(), gx * 80 + gy) != window_cells.end()) return;
    const game::Placement answer = placement(object, gx, gy);
    if (answer == game::Placement::never) return;
    const int16_t rx = ds16(static_cast<uint16_t>(object + 2)), ry = ds16(static_cast<uint16_t>(object + 4));
    int32_t x, y;
    if (other) {
      x = gx * 2048 + rx;
      y = gy * 2048 + ry;
    } else {
      int lx = rx & 0x7FF;
      if (traffic_car && opts.lane_x) lx = opts.lane_x(object, gx, gy, lx);
      x = gx * 2048 + (lx & 0x7FF);
      y = gy * 2048 + (ry & 0x7FF);
    }
    if (choice) {
      ++scene->stats.replica_candidates;
      // Numbers the tile's sixteen 4x4-cell blocks, with block x in the upper two bits and block y
      // in the lower two. Code 0x5A is cell (5,10), so block (1,2), which gives 1 * 4 + 2 = 6.
      const int block = ((code >> 2) & 3) | ((code >> 4) & 0xC);
      const bool shown = answer == game::Placement::always ||
                         ((choice->masks[static_cast<size_t>(tx * tiles_y + ty)] >> block) & 1) != 0;
      if (!shown) {
        ++scene->stats.replicas_hidden;
        return;
      }
    }
    // add_vehicle may reject the cell; without the size check the traffic mark could land on an
    // earlier vehicle.
    const size_t before = vehicles.size();
    add_vehicle(object, word(object), gx * 80 + gy, x, y, ds16(static_cast<uint16_t>(object + 6)));
    if (vehicles.size() > before) vehicles.back().traffic = traffic_car ? 1 : 0;
  };
  const int tiles = tiles_x * tiles_y;
  std::array<uint16_t, 25> lists{}, other_lists{};
  for (int t = 0; t < tiles; ++t) {
    lists[static_cast<size_t>(t)] = word(static_cast<uint16_t>(kTrafficLists + 2 * t));
    other_lists[static_cast<size_t>(t)] = word(static_cast<uint16_t>(kOtherLists + 2 * t));
  }
  if (opts.replica_traffic) prepare_roads();
  replicated.clear();
  // Replicates an object once per list even if that list names it twice; the same object in a
  // different list counts separately.
  auto first_time = [&](uint16_t object, uint16_t list) {
    const std::pair<uint16_t, uint16_t> pair{object, list};
    if (std::find(replicated.begin(), replicated.end(), pair) != replicated.end()) return false;
    replicated.push_back(pair);
    return true;
  };
  // Visits each tile that shares the list and, in it, the 16 of 256 cells whose code agrees under
  // mask 0x33.
  auto each_place = [&](uint16_t list, const std::array<uint16_t, 25>& of, int code, auto&& add) {
    for (int t = 0; t < tiles; ++t) {
      if (of[static_cast<size_t>(t)] != list) continue;
      for (int c = 0; c < 256; ++c)
        if ((c & 0x33) == (code & 0x33)) add(t / tiles_y, t % tiles_y, c);
    }
  };
  for (int t = 0; t < tiles; ++t) {
    const uint16_t list = lists[static_cast<size_t>(t)];
    // Tiles can share a list, and each_place covers all of them at once, so a list is handled only
    // at its first tile.
    if (std::find(lists.begin(), lists.begin() + t, list) != lists.begin() + t) continue;
    for (int k = 0; k < kListEntries; ++k) {
      const uint16_t at = static_cast<uint16_t>(list + 4 * k);
      const uint16_t object = word(at);
      if (object == 0xFFFF) break;
      const uint16_t code = word(static_cast<uint16_t>(at + 2));
      if (k < 3) {
        if (std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
        // Marked before the adder decides, so a special car named in several lists is tried once
        // here, even when it is switched off or out of range.
        seen.push_back(object);
        if (k == 0) adder(object, ds16(kSpecial0TileX), ds16(kSpecial0TileY), code, false, false, nullptr, false);
        // Undoes the stride of 5: tile number 7 gives tile (1,2).
        if (k == 1 && car1) adder(object, word(kSpecial1Tile) / 5, word(kSpecial1Tile) % 5, code, false, false, nullptr, false);
        if (k == 2 && car2) adder(object, word(kSpecial2Tile) / 5, word(kSpecial2Tile) % 5, code, false, false, nullptr, false);
        continue;
      }
      if (!opts.replica_traffic || (k == 3 && car2) || word(static_cast<uint16_t>(object + 0x1C)) == 0) continue;
      if (!first_time(object, list)) continue;
      const ReplicaChoice& choice = choose_replicas(object, true, code, list, lists, tiles, tiles_y);
      each_place(list, lists, code, [&](int tx, int ty, int c) { adder(object, tx, ty, c, false, true, &choice, true); });
    }
  }
  if (!opts.replica_traffic) return;
  for (int t = 0; t < tiles; ++t) {
    const uint16_t list = other_lists[static_cast<size_t>(t)];
    if (std::find(other_lists.begin(), other_lists.begin() + t, list) != other_lists.begin() + t) continue;
    for (int k = 0; k < kListEntries; ++k) {
      const uint16_t at = static_cast<uint16_t>(list + 4 * k);
      const uint16_t object = word(at);
      if (object == 0xFFFF) break;
      if (!first_time(object, list)) continue;
      const uint16_t code = byte(static_cast<uint16_t>(at + 2));
      const ReplicaChoice& choice = choose_replicas(object, false, code, list, other_lists, tiles, tiles_y);
      each_place(list, other_lists, code, [&](int tx, int ty, int c) { adder(object, tx, ty, c, true, true, &choice, false); });
    }
  }
}

// Puts a model on the ground below its own centre while keeping its height above it. model.z stays
// relative to the vehicle: with ground 224, height 10 and z 200 it becomes 34, and draw_vehicle
// adds the 200 back to reach 234.
void SceneBuilder::Impl::settle(ModelDraw& model, int32_t x, int32_t y, int32_t z, bool tilt) const {
  const int ground = world.ground_z(x + static_cast<int>(std::lround(model.x)), y + static_cast<int>(std::lround(model.y)));
  model.z = static_cast<float>(ground) + model.height - static_cast<float>(z);
  if (!tilt || !model.full) return;
  const double rad = model.a * 0.017453292519943295;
  // Samples the ground 96 units ahead and behind along the heading, hence the run of 192 below; a
  // rise of 192 gives a 45 degree slope. The slope replaces the traced second angle.
  const int r = static_cast<int>(std::lround(96 * std::cos(rad))), t = static_cast<int>(std::lround(96 * std::sin(rad)));
  const double slope =
      std::atan2(world.ground_z(x + r, y + t) - world.ground_z(x - r, y - t), 192.0) * 57.29577951308232;
  model.rotation = model_rotation(model.a, slope, model.c);
}

// The indices refer to draw_scratch, not model_draws. Each entry is copied before settling, so the
// scratch models remain as they were.
void SceneBuilder::Impl::place_models(size_t first, size_t end, int32_t x, int32_t y, int32_t z, bool traffic) {
  for (size_t k = first; k < end; ++k) {
    ModelDraw copy = draw_scratch[k];
    settle(copy, x, y, z, traffic);
    model_draws.push_back(copy);
  }
}

// Traces the vehicle's routine into draw_scratch (emptied first), as models relative to it.
void SceneBuilder::Impl::trace_models(const Vehicle& v, int16_t heading) {
  draw_scratch.clear();
  const int gx = v.cell / 80, gy = v.cell % 80;
  const size_t at = static_cast<size_t>(gx) * static_cast<size_t>(rows) + static_cast<size_t>(gy);
  const Cell cell = at < world.cells.size() ? world.cells[at] : Cell{};
  tracer->begin();
  // Sets up the words the routine reads as if the game were at this cell. They have to be written
  // before run, and v.level must already be set, which trace_vehicles does.
  tracer->wr16(kDataSegment, kCellType, cell.type);
  tracer->wr16(kDataSegment, kCellTypeWord, world.types[cell.type].data);
  tracer->wr16(kDataSegment, kCellHeight, static_cast<uint16_t>(cell.height * 224));
  tracer->wr16(kDataSegment, scene_addr::kObjX, v.game_x);
  tracer->wr16(kDataSegment, scene_addr::kObjY, v.game_y);
  tracer->wr16(kDataSegment, scene_addr::kObjZ, static_cast<uint16_t>(v.game_z));
  tracer->wr16(kCodeSegment, scene_addr::kDistanceWord, v.level);
  // A heading of zero or more replaces the object's own word at offset 8; -1 leaves the game's
  // value in place.
  if (heading >= 0) tracer->wr16(kDataSegment, static_cast<uint16_t>(v.object + 8), static_cast<uint16_t>(heading));
  trace.clear();
  const bool ok = tracer->run(v.routine, {static_cast<int16_t>(v.game_x), static_cast<int16_t>(v.game_y), v.game_z}, trace);
  tracer->end();
  // A failed run leaves draw_scratch empty, so the vehicle gets an empty range and draws nothing.
  if (!ok) return;
  for (const TraceEvent& e : trace.events) {
    if (e.op != TraceEvent::Op::Model) continue;
    ModelDraw d;
    d.model = e.addr;
    // An extra of 1 uses all three angles, 2 uses none, and other values use the first one only.
    const bool full = e.extra == 1;
    const double a = e.extra == 2 ? 0 : e.angles[0];
    const double b = full ? e.angles[1] : 0, c = full ? e.angles[2] : 0;
    d.rotation = model_rotation(a, b, c);
    d.x = e.x;
    d.y = e.y;
    d.z = e.z;
    // Height above the ground where the object was traced; settle adds it to the ground of
    // wherever the model ends up.
    d.height = static_cast<float>(v.z + e.z - world.ground_z(v.x + e.x, v.y + e.y));
    d.a = a;
    d.c = c;
    d.full = full;
    d.outline = e.flag != 0;
    draw_scratch.push_back(d);
  }
}

void SceneBuilder::Impl::trace_vehicles() {
  model_draws.clear();
  vehicle_draws.clear();
  // Resets just the entries used last time, which is why this must run before the touched list is
  // cleared.
  for (uint16_t object : traced_touched) traced_object[object] = -1;
  traced_touched.clear();
  if (vehicles.empty()) return;
  load_tracer();
  for (size_t i = 0; i < vehicles.size(); ++i) {
    Vehicle& v = vehicles[i];
    const float depth = to_camera(v.x, v.y, v.z).z;
    // Depth becomes the distance word for tracing: 1024 for anything behind the camera, otherwise
    // truncated and capped to fit a positive signed word.
    v.level = depth < 0 ? 1024 : static_cast<uint16_t>(std::min(std::trunc(depth), 32767.0f));
    const uint32_t first = static_cast<uint32_t>(model_draws.size());
    const bool tilt = v.traffic != 0;
    if (v.shadow_heading < 0) {
      // An object is traced once per call; its other places reuse the first one's models and only
      // settle them on their own ground.
      const int32_t earlier = traced_object[v.object];
      if (earlier < 0) {
        traced_object[v.object] = static_cast<int32_t>(i);
        traced_touched.push_back(v.object);
        trace_models(v, -1);
        for (ModelDraw& d : draw_scratch) settle(d, v.x, v.y, v.z, tilt);
        model_draws.insert(model_draws.end(), draw_scratch.begin(), draw_scratch.end());
      } else {
        const auto range = vehicle_draws[static_cast<size_t>(earlier)];
        // Copied out first because place_models appends to model_draws, which may reallocate while
        // it would still be read.
        draw_scratch.assign(model_draws.begin() + range.first, model_draws.begin() + range.second);
        place_models(0, draw_scratch.size(), v.x, v.y, v.z, tilt);
      }
    } else {
      // Object in the upper half, heading in the lower: object 0x1234 at heading 90 gives
      // 0x1234005A.
      const uint32_t key = static_cast<uint32_t>(v.object) << 16 | static_cast<uint16_t>(v.shadow_heading);
      auto it = shadow_cache.find(key);
      if (it == shadow_cache.end()) {
        trace_models(v, v.shadow_heading);
        // Cleared before the insert, since clearing afterwards would invalidate `it`. The cached
        // models are unsettled, so an entry serves any position.
        if (shadow_cache.size() > 4096) shadow_cache.clear();
        it = shadow_cache.emplace(key, draw_scratch).first;
      }
      draw_scratch = it->second;
      place_models(0, draw_scratch.size(), v.x, v.y, v.z, true);
    }
    // Pushed even when the range is empty, to keep vehicle_draws parallel to vehicles.
    vehicle_draws.emplace_back(first, static_cast<uint32_t>(model_draws.size()));
  }
}

void SceneBuilder::Impl::link_vehicles() {
  // Goes backwards because each vehicle is put at the head of its cell's chain; the chain then
  // runs in ascending index order.
  for (size_t i = vehicles.size(); i-- > 0;) {
    Vehicle& v = vehicles[i];
    v.next = cell_vehicles[static_cast<size_t>(v.cell)];
    cell_vehicles[static_cast<size_t>(v.cell)] = static_cast<int32_t>(i);
  }
}

void SceneBuilder::Impl::draw_vehicle(int32_t index) {
  const Vehicle& v = vehicles[static_cast<size_t>(index)];
  if (v.hidden || static_cast<size_t>(index) >= vehicle_draws.size()) return;
  const auto range = vehicle_draws[static_cast<size_t>(index)];
  const float s = std::max(options->scale_x, options->scale_y);
  bool drawn = false;
  for (uint32_t k = range.first; k < range.second; ++k) {
    const ModelDraw& d = model_draws[k];
    const V3 p = to_camera(static_cast<double>(v.x) + d.x, static_cast<double>(v.y) + d.y, static_cast<double>(v.z) + d.z);
    const int slot = ((d.model % 100) + 100) % 100;
    const float r = meshes_a[static_cast<size_t>(slot)].radius;
    // Culls by bounding sphere with a margin of 8 units: first models wholly nearer than depth 1,
    // then those outside a view plane.
    if (r + 8 + p.z < 1.0f) continue;
    bool outside = false;
    for (const auto& plane : planes) outside = outside || plane[0] * p.x + plane[1] * p.y + plane[2] * p.z < -(r + 8);
    // The far limit grows with model size and output scale: radius 100 at scale 2 is dropped
    // beyond depth 108000, and vehicle_mode is on from 13500, an eighth of that.
    if (outside || p.z > 2 * r * 270 * s) continue;
    view_points.clear();
    view_projected.clear();
    vehicle_mode = p.z > 0 && 8 * p.z > 2 * r * 270 * s;
    draw_model(slot, d.rotation, p, d.outline);
    // Reset at once so that later draw_model calls for other things don't inherit the mode.
    vehicle_mode = false;
    drawn = true;
  }
  // Counts the vehicle once, however many of its models were drawn.
  if (drawn) {
    ++scene->vehicles;
    ++scene->stats.vehicles;
  }
}

}  // namespace zolta::enhanced
