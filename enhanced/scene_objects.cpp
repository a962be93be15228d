// Drawing the city's objects through their traced variants: the variant the game would
// draw, its parts placed and turned, prims culled and ordered, and model parts.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder_impl.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {

using namespace scene_addr;

namespace {

// Chooses the variant of an object to draw, moves its points into camera space and emits its prims
// and models. draw_entry leads: select_variant picks by draw state or, for positional routines, by
// running the routine in the tracer; a bounding sphere then drops what is out of view, and
// draw_variant does the rest. transform_variant must run first, because visible and draw_prim read
// the view_points, view_projected and part_starts it fills for one object at a time. choose_piece
// shares the selection but records visibility marks instead of drawing. game_flag passes from one
// selection to the next, so the order of objects matters.
V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// FNV-1a. The running hash goes in and comes out, so several calls can be chained into one key.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

// Rounds to a multiple of 8 within 480 either way: 12 gives 16, -12 gives -16 and 1000 gives 480.
int quantise(double d) {
  d = std::clamp(d, -480.0, 480.0);
  return static_cast<int>(std::round(d / 8.0)) * 8;  // halves away from zero
}

}  // namespace

// Fills the screen points from index first on, leaving earlier ones alone. A point with z below 1
// gets no projection, so its depth must be checked before its screen position is used. At x 10 and
// z 512 a point lands 5 from the centre.
void SceneBuilder::Impl::project_from(size_t first) {
  view_projected.resize(view_points.size());
  for (size_t i = first; i < view_points.size(); ++i) {
    const V3& p = view_points[i];
    if (p.z >= 1.0f)
      view_projected[i] = {centre_x + 256.0f * p.x * mirror_sign / p.z, centre_y + 256.0f * p.y / p.z};
  }
}

// Tests against the object now in view_points, with the camera at the origin. Kind 1 asks whether
// the step from a to b leads away from the camera: a at (0,0,100) and b at (0,0,110) give 1000,
// visible, while b at (0,0,90) gives -1000, hidden. Other kinds take the sign of the triple
// product, which tells which side of the triangle faces the camera.
bool SceneBuilder::Impl::visible(uint8_t kind, int16_t part, const std::array<uint16_t, 3>& v) const {
  if (kind == 0) return true;
  // A test naming a missing part or vertex counts as hidden.
  if (part < 0 || static_cast<size_t>(part) >= part_starts.size()) return false;
  const size_t base = part_starts[static_cast<size_t>(part)];
  // The part ends where the next one starts, so a vertex number can't reach into its neighbour.
  const size_t end = static_cast<size_t>(part) + 1 < part_starts.size() ? part_starts[static_cast<size_t>(part) + 1]
                                                                          : view_points.size();
  const int needed = kind == 1 ? 2 : 3;
  for (int i = 0; i < needed; ++i)
    if (base + v[static_cast<size_t>(i)] >= end) return false;
  const V3& a = view_points[base + v[0]];
  const V3& b = view_points[base + v[1]];
  float value;
  if (kind == 1) {
    value = dot(a, sub(b, a));
  } else {
    const V3& c = view_points[base + v[2]];
    value = dot(a, cross(sub(b, a), sub(c, a)));
  }
  return value > 0;  // zero or NaN: hidden
}

// Finds the prepared data by the variant's position in its routine's list, so variant must refer
// to an element of that list and not to a copy.
void SceneBuilder::Impl::transform_variant(int routine, const Variant& variant, int32_t x, int32_t y, int32_t z) {
  view_points.clear();
  part_starts.clear();
  // The object's origin in camera space; the camera is subtracted before the cast to float.
  const V3 t = rot * V3{static_cast<float>(x - cam_x), static_cast<float>(y - cam_y), static_cast<float>(z - cam_z)};
  const size_t index = static_cast<size_t>(&variant - world.routines[static_cast<size_t>(routine)].variants.data());
  const VariantData& data = routines[static_cast<size_t>(routine)].variants[index];
  for (size_t pi = 0; pi < variant.parts.size() && pi < data.size(); ++pi) {
    const Part& part = variant.parts[pi];
    const PartData& pd = data[pi];
    // Pushed for models too, though they add no points here, so that part numbers still match this
    // list.
    part_starts.push_back(static_cast<uint32_t>(view_points.size()));
    if (part.kind == 0) {
      for (const V3& v : pd.points) view_points.push_back(add(rot * v, t));
    } else if (part.kind == 1) {
      M3 q;
      if (part.source == 3) {
        // This angle is read from the memory image when the object is drawn. The sum wraps at 16
        // bits: 0xFFF0 plus 0x20 gives 0x10.
        const uint16_t word = mem16(0x224A0u + part.yaw_ref);
        const int16_t angle = static_cast<int16_t>(static_cast<uint16_t>(word + static_cast<uint16_t>(part.yaw_offset)));
        q = local_rotation(angle, part.pitch, part.roll);
      } else if (part.source == 2) {
        // The view's yaw is added, so the part turns along with the camera.
        q = local_rotation(part.yaw + yaw, part.pitch, part.roll);
      } else if (pd.rotated) {
        q = pd.rot;
      }
      const V3 offset{static_cast<float>(part.x), static_cast<float>(part.y), static_cast<float>(part.z)};
      // The part turns about its own origin before it is moved to its place in the object; the
      // view rotation comes last.
      for (const V3& v : pd.points) view_points.push_back(add(rot * add(q * v, offset), t));
    }
  }
  project_from(0);
}

// camera and screen must point at the part's first entry in view_points and view_projected, as
// base is worked out from the pointer.
void SceneBuilder::Impl::draw_prim(const Part& part, const Prim& prim, const PrimData& data, const V3* camera,
                                   const P2* screen) {
  if (!visible(prim.cull, prim.cull_part, prim.cull_v)) return;
  const size_t first = prim.first;
  if (first > part.indices.size()) return;
  // Cuts the prim to 256 indices and to what the part's list still holds.
  const int n = static_cast<int>(std::min<size_t>({prim.count, 256, part.indices.size() - first}));
  const uint16_t* idx = part.indices.data() + first;
  // Every index must name a vertex of the part.
  const size_t base = static_cast<size_t>(camera - view_points.data());
  const size_t available = view_points.size() - base;
  for (int i = 0; i < n; ++i)
    if (idx[i] >= available) return;
  // A prim not marked as a line but with two indices and no triangles falls through to the segment
  // below. Other prims without triangles draw nothing.
  if (!data.line && (data.count > 0 || n != 2)) {
    if (data.count == 0) return;
    emit_indexed(camera, screen, idx, n, &triangles[static_cast<size_t>(data.first) * 3], static_cast<uint32_t>(data.count),
                 scene_colour(prim.colour, options->dither), 1.0f);
  } else if (n >= 2) {
    emit_segment(camera, screen, idx[0], idx[1], ega_colour(prim.colour & 15));
  }
}

void SceneBuilder::Impl::draw_variant(int routine, const Variant& variant, int32_t x, int32_t y, int32_t z) {
  ++scene->stats.objects;
  transform_variant(routine, variant, x, y, z);
  ground_z = static_cast<float>(z);
  const size_t vindex = static_cast<size_t>(&variant - world.routines[static_cast<size_t>(routine)].variants.data());
  const VariantData& data = routines[static_cast<size_t>(routine)].variants[vindex];
  const Variant::Reorder* reorder = nullptr;
  // The first reorder whose own test comes out hidden supplies the drawing order; if there is
  // none, parts and prims go in their stored order.
  for (const Variant::Reorder& r : variant.reorders) {
    if (r.cull != 0 && !visible(r.cull, static_cast<int16_t>(r.part), r.v)) {
      reorder = &r;
      break;
    }
  }
  const V3 t = rot * V3{static_cast<float>(x - cam_x), static_cast<float>(y - cam_y), static_cast<float>(z - cam_z)};
  const size_t parts = std::min(variant.parts.size(), data.size());
  for (size_t pi = 0; pi < parts; ++pi) {
    const Part& part = variant.parts[pi];
    if (part.kind >= 2) {
      const size_t keep = view_points.size();
      const V3 offset{static_cast<float>(part.x), static_cast<float>(part.y), static_cast<float>(part.z)};
      // Only the model's offset is turned by rot here; draw_model combines rot with the model's
      // own rotation itself.
      draw_model(part.model, data[pi].rot, add(rot * offset, t), true);
      view_points.resize(keep);
      view_projected.resize(keep);
      continue;
    }
    // With a reorder in force this loop draws just the models, so they come before the reordered
    // prims.
    if (reorder) continue;
    const size_t start = part_starts[pi];
    // The pointers are taken afresh for each prim because draw_model can grow the lists and move
    // their storage.
    for (size_t k = 0; k < part.prims.size() && k < data[pi].prims.size(); ++k)
      draw_prim(part, part.prims[k], data[pi].prims[k], view_points.data() + start, view_projected.data() + start);
  }
  if (reorder) {
    // Entries that name a missing part or prim, or a model, are passed over. A prim absent from
    // the order isn't drawn.
    for (const auto& [pi, k] : reorder->order) {
      if (pi >= parts || variant.parts[pi].kind >= 2 || k >= variant.parts[pi].prims.size()) continue;
      const size_t start = part_starts[pi];
      draw_prim(variant.parts[pi], variant.parts[pi].prims[k], data[pi].prims[k], view_points.data() + start,
                view_projected.data() + start);
    }
  }
}

// Adds the model's points behind those of the current object and removes them at the end, so the
// object's own points stay usable. The ribbon setting is switched off meanwhile and put back, so a
// new early exit after this point would have to restore both.
void SceneBuilder::Impl::draw_model(int slot, const M3& rotation, const V3& position, bool outlines) {
  if (slot < 0 || slot > 99 || !world.models[static_cast<size_t>(slot)].present) return;
  const bool ribbons = ribbons_on;
  ribbons_on = false;
  const MeshData& mesh = vehicle_mode ? meshes_b[static_cast<size_t>(slot)] : meshes_a[static_cast<size_t>(slot)];
  const ModelMesh& source = vehicle_mode ? world.models[static_cast<size_t>(slot)].far
                                         : world.models[static_cast<size_t>(slot)].near;
  const size_t keep = view_points.size();
  const M3 m = rot * rotation;
  for (const V3& v : mesh.points) view_points.push_back(add(m * v, position));
  project_from(keep);
  ++scene->stats.models;
  const V3* cam = view_points.data() + keep;
  const P2* scr = view_projected.data() + keep;
  const size_t count = mesh.points.size();
  // Picks one of eight face orders from the way the model faces. Points 1 to 3 are taken as
  // directions from point 0, and each that leads towards the camera sets a bit: the first and
  // third give 1 + 4 = 5. Models with fewer than four points use list 0.
  int order = 0;
  if (count >= 4) {
    const V3& v0 = cam[0];
    order = (dot(sub(cam[1], v0), v0) < 0 ? 1 : 0) + (dot(sub(cam[2], v0), v0) < 0 ? 2 : 0) +
            (dot(sub(cam[3], v0), v0) < 0 ? 4 : 0);
  }
  auto line = [&](uint16_t ia, uint16_t ib, const SceneColour& colour) {
    V3 a = cam[ia], b = cam[ib];
    if (a.z < 1 && b.z < 1) return;
    P2 sa = scr[ia], sb = scr[ib];
    // Drops a line when both ends are off the same side of the clip area. This needs both screen
    // positions, so a line crossing z = 1 skips it.
    if (a.z >= 1 && b.z >= 1) {
      if ((sa.x < clip_left && sb.x < clip_left) || (sa.x > clip_right && sb.x > clip_right) ||
          (sa.y < clip_top && sb.y < clip_top) || (sa.y > clip_bottom && sb.y > clip_bottom))
        return;
    }
    // Moves the near end n along the line to z = 1: from z -1 towards z 3, t is 2 / 4 = 0.5. The
    // divisor can't be zero, as f is at 1 or beyond and n is before it. At z = 1 the projection
    // needs no division.
    auto cut = [&](V3& n, const V3& f, P2& s) {
      const float t = (1 - n.z) / (f.z - n.z);
      n = {n.x + t * (f.x - n.x), n.y + t * (f.y - n.y), 1.0f};
      s = {centre_x + 256.0f * n.x * mirror_sign, centre_y + 256.0f * n.y};
    };
    if (a.z < 1) cut(a, b, sa);
    if (b.z < 1) cut(b, a, sb);
    fixed_width = false;
    emit_quad_2d(a, b, sa.x, sa.y, sb.x, sb.y, colour);
    fixed_width = false;
  };
  for (uint16_t fi : source.face_lists[static_cast<size_t>(order)]) {
    if (fi >= source.faces.size() || fi >= mesh.faces.size()) continue;
    // Flag bits used below: 0x4000 skips the face, 0x8000 halves its opacity, 0x2000 asks for an
    // outline and 1 hides it when seen from behind.
    const ModelFace& face = source.faces[fi];
    if (face.flags & 0x4000) continue;
    const SceneColour fill = scene_colour(face.colour, options->dither);
    const float opacity = ((face.flags & 0x8000) ? 0.5f : 1.0f) * line_alpha;
    for (size_t pi = 0; pi < face.polygons.size() && pi < mesh.faces[fi].size(); ++pi) {
      const auto& polygon = face.polygons[pi];
      const PrimData& data = mesh.faces[fi][pi];
      // One index outside the mesh drops this polygon, while the face's others are still drawn.
      bool valid = true;
      for (uint16_t i : polygon) valid = valid && i < count;
      if (!valid) continue;
      if (data.line) {
        // An open chain: five points give four segments, whereas the outline below also joins the
        // last point to the first.
        for (size_t i = 1; i < polygon.size(); ++i) line(polygon[i - 1], polygon[i], ega_colour(face.colour & 15));
        continue;
      }
      const int n = static_cast<int>(std::min<size_t>(polygon.size(), 256));
      // The same sign test as in visible, since subtracting the first point doesn't change the
      // triple product. Written with a negation so that NaN is hidden as well.
      if ((face.flags & 1) && n >= 3 && !(dot(cam[polygon[0]], cross(cam[polygon[1]], cam[polygon[2]])) > 0)) continue;
      if (data.count > 0)
        emit_indexed(cam, scr, polygon.data(), n, &triangles[static_cast<size_t>(data.first) * 3],
                     static_cast<uint32_t>(data.count), fill, opacity);
      // Drawn after the fill, so that the outline is the later shape.
      if (outlines && (face.flags & 0x2000)) {
        for (int i = 0; i < n; ++i)
          line(polygon[static_cast<size_t>(i)], polygon[static_cast<size_t>((i + 1) % n)], ega_colour(face.outline & 15));
      }
    }
  }
  view_points.resize(keep);
  view_projected.resize(keep);
  ribbons_on = ribbons;
}

// Loads the memory image into the tracer when first needed, and again only after tracer_loaded has
// been cleared; the Tracer object itself is reused.
void SceneBuilder::Impl::load_tracer() {
  if (tracer_loaded) return;
  if (!tracer)
    tracer = std::make_unique<Tracer>(memory);
  else
    tracer->load(memory);
  tracer_loaded = true;
}

// Runs the routine with the camera at the given offset from the object, once for each toggle
// value, and matches what it drew to a known variant by signature. Null means that neither run
// gave a match. The result points into routine.variants and lasts no longer than that list.
const Variant* SceneBuilder::Impl::trace_choice(const Routine& routine, int32_t x, int32_t y, int32_t z, int dx,
                                                int dy, int dz, bool same_cell) {
  load_tracer();
  auto run = [&](uint8_t toggle) -> const Variant* {
    tracer->begin();
    // Object and camera are written from the same low 15 bits, which keeps the offset between
    // them. The cast wraps: x 0x8010 with dx -480 gives 16 - 480 = -464, stored as 0xFE30.
    tracer->wr16(kDataSegment, kCamXLow, static_cast<uint16_t>((x & 0x7FFF) + dx));
    tracer->wr16(kDataSegment, kCamYLow, static_cast<uint16_t>((y & 0x7FFF) + dy));
    tracer->wr16(kDataSegment, kCamZ, static_cast<uint16_t>(z + dz));
    tracer->wr16(kDataSegment, kYaw, static_cast<uint16_t>(yaw));
    tracer->wr16(kDataSegment, kPitch, static_cast<uint16_t>(pitch));
    tracer->wr16(kDataSegment, kObjX, static_cast<uint16_t>(x & 0x7FFF));
    tracer->wr16(kDataSegment, kObjY, static_cast<uint16_t>(y & 0x7FFF));
    tracer->wr16(kDataSegment, kObjZ, static_cast<uint16_t>(z));
    tracer->wr8(kDataSegment, kTraceToggle, toggle);
    tracer->wr8(kDataSegment, kTraceSameCell, same_cell ? 0xFF : 0);
    trace.clear();
    tracer->run(routine.id,
                {static_cast<int16_t>(x & 0x7FFF), static_cast<int16_t>(y & 0x7FFF), static_cast<int16_t>(z)}, trace);
    tracer->end();
    if (!trace.error.empty()) return nullptr;
    const uint64_t signature = trace.signature();
    for (const Variant& v : routine.variants)
      if (v.signature == signature) return &v;
    return nullptr;
  };
  const Variant* first = run(0);
  // The second run; an error in it keeps the first result.
  const Variant* second = run(1);
  // trace is shared by both runs, so the error seen here is the second one's. Otherwise the
  // variant with more probes wins, and a tie keeps the first.
  if (!trace.error.empty()) return first;
  if (second && (first == nullptr || first->probes < second->probes)) return second;
  return first;
}

// Variant for a routine whose drawing may depend on where the camera is; null sends the caller to
// the plain choice. The routine's state is 0 when position proved not to matter, 1 when it does
// and negative while undecided.
const Variant* SceneBuilder::Impl::positional(int routine_index, const Routine& routine, int32_t x, int32_t y,
                                              int32_t z) {
  int8_t& state = positional_state[static_cast<size_t>(routine_index)];
  if (state == 0) return nullptr;
  // Nearby camera positions share one trace: offsets of 13 and 18 both become 16.
  const int qx = quantise(cam_x - x), qy = quantise(cam_y - y), qz = quantise(cam_z - z);
  // floor, unlike truncation, keeps -1 and 1 in different cells.
  const bool same = std::floor(cam_x / 2048) == std::floor(x / 2048.0) && std::floor(cam_y / 2048) == std::floor(y / 2048.0);
  uint64_t key = 0xCBF29CE484222325ull;
  const uint16_t r = static_cast<uint16_t>(routine_index);
  const uint8_t r2[2] = {static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(r >> 8)};
  key = fnv(key, r2, 2);
  for (int32_t v : {x, y, z}) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    key = fnv(key, b, 4);
  }
  for (int v : {qx, qy, qz}) {
    const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    key = fnv(key, b, 2);
  }
  const uint8_t tail[3] = {static_cast<uint8_t>(same ? 1 : 0), 0,
                           static_cast<uint8_t>(draw_state.detail | (draw_state.flag_a_clear ? 8 : 0) |
                                                (game_flag ? 16 : 0))};
  key = fnv(key, tail, 3);
  // A stored null is an answer too, and saves tracing again.
  if (auto it = positional_cache.find(key); it != positional_cache.end()) return it->second;
  // Undecided: traces from the eight corners of a box 480 either way and compares with the plain
  // choice. Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 is +480, -480, +480. If
  // none differs, the routine is settled as plain for its other objects as well.
  if (state < 0) {
    DrawState s = draw_state;
    s.flag_b = game_flag;
    const Variant* plain = routine.select(s);
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) {
      const Variant* v = trace_choice(routine, x, y, z, (i & 1) ? 480 : -480, (i & 2) ? 480 : -480,
                                      (i & 4) ? 480 : -480, false);
      differs = v != plain;
    }
    state = differs ? 1 : 0;
    if (!differs) return nullptr;
  }
  const Variant* v = trace_choice(routine, x, y, z, qx, qy, qz, same);
  positional_cache.emplace(key, v);
  return v;
}

// The chosen variant may set game_flag, which affects later choices; a negative sets_flag_b leaves
// it alone. An extra call or a changed order can therefore alter what other objects look like.
const Variant* SceneBuilder::Impl::select_variant(int routine_index, int32_t x, int32_t y, int32_t z) {
  const Routine& routine = world.routines[static_cast<size_t>(routine_index)];
  const Variant* v = nullptr;
  if (routine.positional) v = positional(routine_index, routine, x, y, z);
  if (!v) {
    DrawState s = draw_state;
    s.flag_b = game_flag;
    v = routine.select(s);
  }
  if (v && v->sets_flag_b >= 0) game_flag = v->sets_flag_b != 0;
  return v;
}

void SceneBuilder::Impl::draw_entry(const Entry& entry, int32_t x, int32_t y, int32_t z, uint16_t distance,
                                    bool set_distance) {
  if (entry.routine < 0 || static_cast<size_t>(entry.routine) >= world.routines.size()) return;
  // Set before the choice below; sub-calls pass false and so keep the word of the object that made
  // them.
  if (set_distance) frame_word = distance;
  const Variant* v = select_variant(entry.routine, x, y, z);
  if (!v) return;
  if (!v->calls.empty()) {
    // Only the first object met in a frame whose variant has sub-calls is drawn.
    if (sub_call_drawn) return;
    // Set before the recursion, so a sub-call whose own variant has sub-calls draws nothing and
    // the nesting stops at one level.
    sub_call_drawn = true;
    for (const SubCall& call : v->calls) {
      const Routine* sub = world.routine(call.routine);
      if (!sub) continue;
      const Entry e{static_cast<int32_t>(sub - world.routines.data()), 0, 0, 0};
      draw_entry(e, x + call.x, y + call.y, z + call.z, distance, false);
    }
    return;
  }
  const RoutineData& rd = routines[static_cast<size_t>(entry.routine)];
  // A negative radius means there is no sphere to test. The test comes after select_variant, so an
  // object out of view still has its effect on game_flag.
  if (rd.radius >= 0) {
    const V3 c = to_camera(static_cast<double>(x) + rd.centre[0], static_cast<double>(y) + rd.centre[1],
                           static_cast<double>(z) + rd.centre[2]);
    // Even the sphere's farthest point is before z = 1: radius 50 at z -60 reaches only -10.
    if (rd.radius + c.z < 1.0f) return;
    for (const auto& p : planes)
      if (p[0] * c.x + p[1] * c.y + p[2] * c.z < -rd.radius) return;
  }
  draw_variant(entry.routine, *v, x, y, z);
}

// Chooses a piece's variant once and remembers its number: -2 means not yet chosen and -1 that
// there is none.
int SceneBuilder::Impl::choose_piece(const CourseData& course, uint32_t index) {
  if (index >= piece_state.size()) return -1;
  if (piece_state[index] != -2) return piece_state[index];
  // Stored first, so a failed choice isn't tried again.
  piece_state[index] = -1;
  const Piece& piece = course.pieces[index];
  const Variant* v = select_variant(piece.routine, piece.x, piece.y, piece.z);
  if (!v) return -1;
  const Routine& routine = world.routines[static_cast<size_t>(piece.routine)];
  const int number = static_cast<int>(v - routine.variants.data());
  piece_state[index] = static_cast<int16_t>(number);
  ++scene->stats.objects;
  // visible below reads the points this call fills in.
  transform_variant(piece.routine, *v, piece.x, piece.y, piece.z);
  if (!course.chunked[index]) return number;  // only chunked pieces own marks
  // Marks follow the order of parts and their prims, starting at the piece's first slot. The slot
  // moves on for hidden prims too, so the later ones stay in step.
  size_t slot = course.chunk_first[index];
  for (const Part& part : v->parts)
    for (const Prim& prim : part.prims) {
      if (slot < chunk_done.size()) chunk_done[slot] = visible(prim.cull, prim.cull_part, prim.cull_v) ? 1 : 0;
      ++slot;
    }
  return number;
}

}  // namespace zolta::enhanced
