// The freeway rebuilt from the game's slice chain as far as the draw radius reaches,
// drawn far to near, then its traffic slots, departing cars and the traced object.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder_impl.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {

using namespace freeway_addr;

namespace {

// The remainder of a negative number is negative in C++, so -90 stays -90 and needs the added 360
// to become 270. The result is always 0 to 359, which lets callers index yaw_rot with it.
int wrap_degrees(int h) {
  h %= 360;
  return h < 0 ? h + 360 : h;
}

constexpr int kMaxListEntries = 1024;  // bounds a table that never reaches its end mark

}  // namespace

// Every entry of out is blanked first, so a type whose point count is refused, or one past the 11
// table offsets, ends up with no points, no turn and used false. A record holds the point count,
// then the offsets of the polygon list, the points and the line list, then the turn.
void SceneBuilder::Impl::read_slice_types(uint16_t table, std::array<SliceType, 16>& out) const {
  // The words must be unsigned: offsets above 0x7FFF would turn negative and the 0xFFFF end marks
  // would never match.
  auto word = [&](uint16_t offset) { return static_cast<uint16_t>(ds16(offset)); };
  // 0x224A0 is the linear start of the data segment: offset 0x8154 lies at 0x2A5F4, as kChecked
  // has it.
  auto byte = [&](uint16_t offset) { return mem8(0x224A0u + offset); };
  for (int t = 0; t < 16; ++t) {
    SliceType& type = out[static_cast<size_t>(t)];
    type = SliceType{};
    if (t > 10) continue;
    const uint16_t record = word(static_cast<uint16_t>(table + 2 * t));
    const int n = word(record);
    if (n < 3 || n > SliceType::kMaxPoints) continue;
    type.point_count = n;
    type.turn = ds16(static_cast<uint16_t>(record + 8));
    const uint16_t points = static_cast<uint16_t>(word(static_cast<uint16_t>(record + 4)) + 6);
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < 3; ++c)
        type.points[static_cast<size_t>(k)][static_cast<size_t>(c)] =
            ds16(static_cast<uint16_t>(points + 6 * k + 2 * c));
    uint16_t entry = word(static_cast<uint16_t>(record + 2));
    // List entries are 3 bytes, a word offset and a colour byte. The loop ends at 0xFFFF, when the
    // type's polygon arrays are full, or at the entry limit.
    for (int e = 0; e < kMaxListEntries && type.polygon_count < SliceType::kMaxPolygons; ++e, entry += 3) {
      uint16_t at = word(entry);
      if (at == 0xFFFF) break;
      const uint8_t colour = byte(static_cast<uint16_t>(entry + 2));
      // A run of polygons of one colour, each a count, its indices and one further word.
      for (int c = word(at); c >= 3 && c <= SliceType::kMaxCorners && type.polygon_count < SliceType::kMaxPolygons;
           c = word(at)) {
        const size_t p = static_cast<size_t>(type.polygon_count++);
        type.corner_count[p] = static_cast<uint8_t>(c);
        type.polygon_colour[p] = colour;
        // Stored indices are multiples of 4, so 8 means point 2. An index past the end is clamped
        // to the last point, which keeps the later lookups in view_points in range.
        for (int k = 0; k < c; ++k)
          type.corners[p][static_cast<size_t>(k)] =
              static_cast<uint8_t>(std::min(word(static_cast<uint16_t>(at + 2 + 2 * k)) / 4, n - 1));
        // Skips the count, the c indices and the further word: 12 bytes for four corners. The next
        // word is taken as a new count, and one outside 3 to 16 ends the run.
        at = static_cast<uint16_t>(at + 2 + 2 * c + 2);
      }
    }
    // Set before the line list is read, because a type without lines leaves the loop just below. A
    // type with lines but no polygon stays unused and is not drawn, yet its points and turn still
    // carry the chain onward.
    type.used = type.polygon_count > 0;
    entry = word(static_cast<uint16_t>(record + 6));
    if (entry == 0xFFFF) continue;
    for (int e = 0; e < kMaxListEntries && type.line_count < SliceType::kMaxLines; ++e, entry += 3) {
      const uint16_t at = word(entry);
      if (at == 0xFFFF) break;
      const uint8_t colour = byte(static_cast<uint16_t>(entry + 2));
      const int count = byte(static_cast<uint16_t>(at + 1));
      for (int k = 0; k < count && type.line_count < SliceType::kMaxLines; ++k) {
        const int a = byte(static_cast<uint16_t>(at + 2 + 2 * k)) / 4, b = byte(static_cast<uint16_t>(at + 3 + 2 * k)) / 4;
        // A line with a bad end is dropped, not clamped as polygon corners are.
        if (a >= n || b >= n) continue;
        const size_t l = static_cast<size_t>(type.line_count++);
        type.lines[l] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
        type.line_colour[l] = colour;
      }
    }
  }
}

// Slices are numbered from the start of the segment list, and that one index ties together the
// window, the reference, the draw range and the tracked cars. Types and positions must be ready
// before anything is drawn, and the traffic needs the slice positions to follow cars along the
// road.
void SceneBuilder::Impl::draw_freeway() {
  FreewayState& fw = freeway;
  const SceneOptions& opts = *options;
  read_slice_types(static_cast<uint16_t>(ds16(kSliceTypes)), fw.types);

  fw.segments.clear();
  const uint16_t list = static_cast<uint16_t>(ds16(kSegmentList));
  int64_t total = 0;
  for (int k = 0; k < FreewayState::kMaxSegments; ++k) {
    // Low byte type, high byte slice count: 0x0503 is five slices of type 3.
    const uint16_t w = static_cast<uint16_t>(ds16(static_cast<uint16_t>(list + 4 * k)));
    if (w == 0xFFFF) break;
    fw.segments.push_back({static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
    total += w >> 8;
  }
  if (fw.segments.empty()) return;
  // Turns a segment number into a chain index. With segments of 5 and 8 slices, segment 1 and
  // slice 2 give 5 + 2 = 7. A number past the list gives the whole total.
  auto slices_before = [&](int64_t n) {
    int64_t sum = 0;
    for (int64_t k = 0; k < n && k < static_cast<int64_t>(fw.segments.size()); ++k)
      sum += fw.segments[static_cast<size_t>(k)].slices;
    return sum;
  };
  const int64_t w0 = slices_before(static_cast<uint16_t>(ds16(kWindowSegment))) + ds16(kWindowSlice);
  const int64_t c = slices_before(static_cast<uint16_t>(ds16(kReferenceSegment))) + ds16(kReferenceSlice);
  if (w0 < 0 || w0 >= total || c < 0) return;

  // The shift between the reference position and the window's record of the same slice, in
  // wrapping 16-bit arithmetic. It stays zero when the reference slice is outside the 32 records.
  uint16_t ox = 0, oy = 0;
  if (c - w0 >= 0 && c - w0 <= 31) {
    const uint16_t rec = static_cast<uint16_t>(kWindow + 6 * (c - w0));
    ox = static_cast<uint16_t>(ds16(kReferenceX) - ds16(rec));
    oy = static_cast<uint16_t>(ds16(kReferenceY) - ds16(static_cast<uint16_t>(rec + 2)));
  }
  // The difference to the camera is taken in 16 bits and read as signed, so coordinates that wrap
  // still land near the camera: 10 against a raw camera of 65530 gives +16, not -65520.
  auto world_x = [&](uint16_t x) {
    return cam_x + static_cast<int16_t>(static_cast<uint16_t>(x + ox - cam_raw_x));
  };
  auto world_y = [&](uint16_t y) {
    return cam_y + static_cast<int16_t>(static_cast<uint16_t>(y + oy - cam_raw_y));
  };
  const double h = ds16(kHeight);

  const int64_t radius = std::max(opts.radius, 0);
  // A radius of 2 reaches 64 slices each way; from 80 on the whole chain is asked for. Only the
  // backward reach is capped at 1024.
  const int64_t reach = radius >= 80 ? total : 16 * radius + 32;
  const int64_t first = std::max<int64_t>(c - std::min<int64_t>(reach, 1024), 0);
  const int64_t last = std::min(c + reach, total);
  // The range must overlap the window, since both chains below start from a slice whose position
  // the window supplies.
  if (last <= first || first >= w0 + 32 || last <= w0) return;

  // Slice positions: the game's window, then forward and backward along the types.
  fw.slices.assign(static_cast<size_t>(last - first), Slice{});
  auto slice = [&](int64_t i) -> Slice& { return fw.slices[static_cast<size_t>(i - first)]; };
  {
    int64_t start = 0;
    size_t seg = 0;
    // The segment start moves along with i, so the list is walked once. The inner loop also steps
    // over segments of zero slices.
    for (int64_t i = first; i < last; ++i) {
      while (seg < fw.segments.size() && i >= start + fw.segments[seg].slices) start += fw.segments[seg++].slices;
      slice(i).type = seg < fw.segments.size() ? fw.segments[seg].type : -1;
    }
  }
  // The mask keeps a type byte within the 16 entries; 11 to 15 are blank.
  auto type_of = [&](int64_t i) -> const SliceType& {
    return fw.types[static_cast<size_t>(slice(i).type & 15)];
  };
  // Point 2 of a type, turned by the slice's heading, is the offset to the next slice's origin.
  // Only x and y are needed because all slices share one height. A blank type gives a zero step.
  auto step_of = [&](const SliceType& type, int heading, double& dx, double& dy) {
    dx = dy = 0;
    if (type.point_count < 3) return;
    const M3& r = yaw_rot[static_cast<size_t>(heading)];
    const V3 p{type.points[2][0], type.points[2][1], type.points[2][2]};
    dx = r.m[0] * p.x + r.m[1] * p.y + r.m[2] * p.z;
    dy = r.m[3] * p.x + r.m[4] * p.y + r.m[5] * p.z;
  };
  const int64_t win_first = std::max(first, w0), win_last = std::min(last, w0 + 32);
  for (int64_t i = win_first; i < win_last; ++i) {
    const uint16_t rec = static_cast<uint16_t>(kWindow + 6 * (i - w0));
    Slice& s = slice(i);
    s.x = world_x(static_cast<uint16_t>(ds16(rec)));
    s.y = world_y(static_cast<uint16_t>(ds16(static_cast<uint16_t>(rec + 2))));
    s.heading = wrap_degrees(ds16(static_cast<uint16_t>(rec + 4)));
  }
  // Each slice follows from the one before: the step uses the old heading, and the turn is added
  // afterwards. Heading 350 with a turn of 15 becomes 5.
  for (int64_t i = win_last; i < last; ++i) {
    const Slice& b = slice(i - 1);
    const SliceType& type = type_of(i - 1);
    double dx, dy;
    step_of(type, b.heading, dx, dy);
    Slice& s = slice(i);
    s.x = b.x + dx;
    s.y = b.y + dy;
    s.heading = wrap_degrees(b.heading + (type.point_count >= 3 ? type.turn : 0));
  }
  for (int64_t i = win_first - 1; i >= first; --i) {
    const Slice& n = slice(i + 1);
    const SliceType& type = type_of(i);
    Slice& s = slice(i);
    // The heading has to be undone before the step, because the forward rule turns the step by
    // this slice's own heading. Heading 5 after a turn of 15 gives back 350.
    s.heading = wrap_degrees(n.heading - (type.point_count >= 3 ? type.turn : 0));
    double dx, dy;
    step_of(type, s.heading, dx, dy);
    s.x = n.x - dx;
    s.y = n.y - dy;
  }

  // Visibility by one sample point per slice, then far to near.
  fw.order.clear();
  for (int64_t i = first; i < last; ++i) {
    Slice& s = slice(i);
    if (s.type < 0 || !type_of(i).used) continue;
    const V3 q = yaw_rot[static_cast<size_t>(s.heading)] * V3{64, 0, 128};
    const V3 p = to_camera(s.x + q.x, s.y + q.y, h + q.z);
    if (p.z + 200 < 1) continue;
    bool outside = false;
    // The 200 units of slack let a slice through when its sample point is just outside the view
    // but its edges may still show.
    for (const auto& plane : planes) outside = outside || plane[0] * p.x + plane[1] * p.y + plane[2] * p.z < -200;
    if (outside) continue;
    s.key = p.x * p.x + p.y * p.y + p.z * p.z;
    // Stored relative to first, as an index into fw.slices and not as a chain index.
    fw.order.push_back(static_cast<int32_t>(i - first));
  }
  std::sort(fw.order.begin(), fw.order.end(),
            [&](int32_t a, int32_t b) { return fw.slices[static_cast<size_t>(a)].key > fw.slices[static_cast<size_t>(b)].key; });

  ribbons_on = true;
  ground_z = static_cast<float>(h);
  for (int32_t index : fw.order) {
    const Slice& s = fw.slices[static_cast<size_t>(index)];
    const SliceType& type = fw.types[static_cast<size_t>(s.type & 15)];
    const M3& r = yaw_rot[static_cast<size_t>(s.heading)];
    reset_layers();
    view_points.clear();
    for (int k = 0; k < type.point_count; ++k) {
      const auto& pt = type.points[static_cast<size_t>(k)];
      const V3 q = r * V3{pt[0], pt[1], pt[2]};
      view_points.push_back(to_camera(s.x + q.x, s.y + q.y, h + q.z));
    }
    project_from(0);
    for (int p = 0; p < type.polygon_count; ++p) {
      const int n = type.corner_count[static_cast<size_t>(p)];
      fan.clear();
      // Triangles around corner 0: five corners give 0 1 2, 0 2 3 and 0 3 4, hence n - 2 triangles
      // below.
      for (int k = 0; k + 2 < n; ++k) fan.insert(fan.end(), {0, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2)});
      uint16_t corners[SliceType::kMaxCorners];
      for (int k = 0; k < n; ++k) corners[k] = type.corners[static_cast<size_t>(p)][static_cast<size_t>(k)];
      emit_indexed(view_points.data(), view_projected.data(), corners, n, fan.data(), static_cast<uint32_t>(n - 2),
                   ega_colour(type.polygon_colour[static_cast<size_t>(p)] & 15), 1.0f);
    }
    for (int l = 0; l < type.line_count; ++l) {
      const auto& line = type.lines[static_cast<size_t>(l)];
      emit_segment(view_points.data(), view_projected.data(), line[0], line[1],
                   ega_colour(type.line_colour[static_cast<size_t>(l)] & 15));
    }
  }
  ribbons_on = false;

  // Traffic.
  const bool smooth = opts.smooth_freeway_traffic;
  const double now = opts.time;
  // With smoothing off the tracking is cleared each frame, so switching it on starts afresh. A
  // clock that falls back by more than a second does the same: from 10.0, a time of 8.5 resets and
  // 9.5 does not.
  if (!smooth || fw.last_time - 1.0 > now) fw.reset();
  fw.objects.clear();
  // Both s and s + 1 must exist, because direction() reads the two.
  auto on_range = [&](int64_t s) { return first <= s && s + 1 < last; };
  auto direction = [&](int64_t s, double& dx, double& dy) {
    const Slice& a = slice(s);
    const Slice& b = slice(s + 1);
    dx = b.x - a.x;
    dy = b.y - a.y;
    // The lower bound avoids a division by zero where a blank type leaves two slices on the same
    // spot.
    const double length = std::max(std::sqrt(dx * dx + dy * dy), 0.000001);
    dx /= length;
    dy /= length;
    return length;
  };
  for (int i = 0; i < FreewayState::kSlots; ++i) {
    const bool car = mem8(0x224A0u + kSlotUsed + static_cast<uint32_t>(i)) != 0;
    // The last of the 11 slots has no tracking record, so its car is drawn at full opacity without
    // fades.
    const bool tracked = smooth && i < FreewayState::kTrackedSlots;
    TrackedCar* slot = tracked ? &fw.tracked[static_cast<size_t>(i)] : nullptr;
    if (!car) {
      if (slot && slot->present) {
        // Slice -1 means the car was not on the rebuilt stretch, so there is no road to drive it
        // on along. Clearing the slot afterwards keeps the departure from being added again next
        // frame.
        if (slot->slice != -1) fw.departed.push_back({*slot, now});
        *slot = TrackedCar{};
      }
      continue;
    }
    const uint16_t rec = static_cast<uint16_t>(kSlotRecords + 22 * i);
    HighwayObject object;
    object.x = world_x(static_cast<uint16_t>(ds16(static_cast<uint16_t>(rec + 4))));
    object.y = world_y(static_cast<uint16_t>(ds16(static_cast<uint16_t>(rec + 6))));
    object.model = mem8(0x224A0u + static_cast<uint16_t>(rec + 0x13));
    object.z = mem8(0x224A0u + static_cast<uint16_t>(kModelHeight + object.model));
    object.heading = wrap_degrees(ds16(static_cast<uint16_t>(rec + 0x0C)) + 270);
    object.distance = static_cast<uint16_t>(ds16(static_cast<uint16_t>(kSlotDistance + 2 * i)));
    if (slot) {
      TrackedCar now_car;
      now_car.present = true;
      const int16_t segment = ds16(rec);
      int64_t s = (segment > 0 ? slices_before(segment) : 0) + ds16(static_cast<uint16_t>(rec + 2));
      if (on_range(s)) {
        double dx, dy;
        direction(s, dx, dy);
        const double rx = object.x - slice(s).x, ry = object.y - slice(s).y;
        // Position in the slice's own directions, along the road and at right angles to it. The
        // departed cars below turn this back into world coordinates, possibly on another slice.
        now_car.along = rx * dx + ry * dy;
        now_car.across = -rx * dy + ry * dx;
      } else {
        s = -1;
      }
      // A chain index, so it can be compared with the next frame's even though first may have
      // moved.
      now_car.slice = static_cast<int32_t>(s);
      now_car.heading = object.heading;
      now_car.model = object.model;
      now_car.kind = mem8(0x224A0u + static_cast<uint16_t>(rec + 0x12));
      now_car.speed = ds16(static_cast<uint16_t>(rec + 0x0E));
      // A slot can be taken over by another car between frames. Same model, same kind and a move
      // of at most 3 slices count as the same car; otherwise the old one departs and the new one
      // fades in.
      const bool same = slot->present && slot->model == now_car.model && slot->kind == now_car.kind &&
                        std::abs(static_cast<int64_t>(slot->slice) - s) < 4;
      if (same) {
        now_car.since = slot->since;
      } else {
        if (slot->present && slot->slice != -1) fw.departed.push_back({*slot, now});
        // Cars found on the first tracked frame get a start far in the past and appear at full
        // opacity. Later arrivals start at zero and reach 0.4 after 0.3 seconds.
        now_car.since = fw.started ? now : -1e9;
      }
      now_car.opacity = static_cast<float>(std::clamp((now - now_car.since) / FreewayState::kFadeSeconds, 0.0, 1.0));
      if (now_car.opacity < 1) time_moved = true;  // fading in
      *slot = now_car;
      object.opacity = now_car.opacity;
    }
    fw.objects.push_back(object);
  }
  if (smooth) {
    fw.started = true;
    fw.last_time = now;
    size_t keep = 0;
    for (size_t k = 0; k < fw.departed.size(); ++k) {
      const DepartedCar d = fw.departed[k];
      const double e = now - d.at;
      // The fade starts from the opacity the car had when it left: at 0.6, a quarter second later,
      // it is two thirds of that, 0.4.
      const double fade = (1 - e / FreewayState::kFadeSeconds) * d.car.opacity;
      if (e < 0 || fade <= 0 || !on_range(d.car.slice)) continue;
      fw.departed[keep++] = d;
      // Worked out from the departure each time, not added up frame by frame, so the frame rate
      // does not affect it.
      double distance = d.car.along + e * d.car.speed;
      int64_t k2 = d.car.slice;
      double dx, dy;
      double length = direction(k2, dx, dy);
      // Carries the distance over into later slices: 250 over slices of 100 ends two slices on
      // with 50 left. The bound keeps k2 + 1 in range; at the end of the stretch the car goes
      // straight on.
      while (distance > length && k2 + 2 < last) {
        distance -= length;
        ++k2;
        length = direction(k2, dx, dy);
      }
      HighwayObject object;
      object.x = slice(k2).x + distance * dx - d.car.across * dy;
      object.y = slice(k2).y + distance * dy + d.car.across * dx;
      object.model = d.car.model;
      object.z = mem8(0x224A0u + static_cast<uint16_t>(kModelHeight + d.car.model));
      // Keeps the car's angle to the road: heading 100 on a slice at 90 becomes 115 on a slice at
      // 105.
      object.heading = wrap_degrees(slice(k2).heading + d.car.heading - slice(d.car.slice).heading);
      object.opacity = static_cast<float>(fade);
      fw.objects.push_back(object);
    }
    fw.departed.resize(keep);
    if (keep > 0) time_moved = true;  // departed cars drive on and fade out
  }

  // The game's special object, traced for the models it draws.
  fw.model_draws.clear();
  if (mem8(0x224A0u + kObjectShown) != 0) {
    const int16_t x = ds16(kObjectX), y = ds16(kObjectY), z = ds16(kObjectZ);
    load_tracer();
    tracer->begin();
    tracer->wr16(kDataSegment, scene_addr::kObjX, static_cast<uint16_t>(x));
    tracer->wr16(kDataSegment, scene_addr::kObjY, static_cast<uint16_t>(y));
    tracer->wr16(kDataSegment, scene_addr::kObjZ, static_cast<uint16_t>(z));
    tracer->wr16(kCodeSegment, scene_addr::kDistanceWord, 0);
    trace.clear();
    tracer->run(kObjectRoutine, {x, y, z}, trace);
    tracer->end();
    for (const TraceEvent& e : trace.events) {
      if (e.op != TraceEvent::Op::Model) continue;
      FreewayModelDraw draw;
      // Extra 2 means unrotated, 1 uses all three angles, and other values only the first.
      const M3 m = e.extra == 2   ? model_rotation(0, 0, 0)
                   : e.extra == 1 ? model_rotation(e.angles[0], e.angles[1], e.angles[2])
                                  : model_rotation(e.angles[0], 0, 0);
      std::copy(m.m, m.m + 9, draw.rotation);
      draw.model = e.addr;
      draw.x = e.x;
      draw.y = e.y;
      draw.z = e.z;
      draw.flag = e.flag != 0;
      fw.model_draws.push_back(draw);
    }
    HighwayObject object;
    object.x = world_x(static_cast<uint16_t>(x));
    object.y = world_y(static_cast<uint16_t>(y));
    object.z = z;
    // Sends the object to the model_draws branch below, where each draw's x, y and z are added to
    // this position.
    object.trace = 0;
    fw.objects.push_back(object);
  }

  for (HighwayObject& o : fw.objects) {
    const double dx = o.x - cam_x, dy = o.y - cam_y, dz = o.z - cam_z;
    o.key = static_cast<float>(dx * dx + dy * dy + dz * dz);
  }
  // Farthest first; a few objects, sorted in place without a buffer.
  for (size_t i = 1; i < fw.objects.size(); ++i) {
    const HighwayObject o = fw.objects[i];
    size_t j = i;
    // The strict comparison leaves objects at equal distance in the order they were added.
    for (; j > 0 && fw.objects[j - 1].key < o.key; --j) fw.objects[j] = fw.objects[j - 1];
    fw.objects[j] = o;
  }
  for (const HighwayObject& o : fw.objects) {
    reset_layers();
    if (o.trace == 0) {
      frame_word = 0;
      for (const FreewayModelDraw& d : fw.model_draws) {
        M3 m;
        std::copy(d.rotation, d.rotation + 9, m.m);
        draw_model(d.model, m, to_camera(o.x + d.x, o.y + d.y, o.z + d.z), d.flag);
      }
      continue;
    }
    // The model is a raw byte from the game or a car tracked from one, so it is checked before it
    // indexes meshes_a.
    if (o.model > 99) continue;
    const V3 p = to_camera(o.x, o.y, o.z);
    const float r = meshes_a[static_cast<size_t>(o.model)].radius + 8;
    if (p.z + r < 1) continue;
    bool outside = false;
    for (const auto& plane : planes) outside = outside || plane[0] * p.x + plane[1] * p.y + plane[2] * p.z < -r;
    if (outside) continue;
    ++scene->vehicles;
    frame_word = o.distance;
    // Must return to 1 after the draw, or the fade would carry over to the traced object, which
    // does not set it.
    line_alpha = o.opacity;
    draw_model(o.model, yaw_rot[static_cast<size_t>(o.heading)], p, true);
    line_alpha = 1;
  }
}

}  // namespace zolta::enhanced
