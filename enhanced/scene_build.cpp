// One frame's scene: camera, ground and sky, then the visible cells within the draw
// radius, farthest first, each with its flat drawing, chunks and standing objects.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder_impl.h"

namespace zolta::enhanced {

using namespace scene_addr;

SceneBuilder::SceneBuilder(const World& world) : impl_(std::make_unique<Impl>(world)) {}
SceneBuilder::~SceneBuilder() = default;

void SceneBuilder::build(const uint8_t* memory, const SceneOptions& options, Scene& scene) {
  impl_->build(memory, options, scene);
}

const std::vector<uint64_t>& SceneBuilder::read_marks() const { return impl_->read_marks; }

bool SceneBuilder::moved_with_time() const { return impl_->time_moved; }

// The time only moves forward; an earlier value leaves twins_time as it was.
void SceneBuilder::kept_until(double time) {
  if (time > impl_->twins_time) impl_->twins_time = time;
}

// The window's right and bottom edges are inclusive, so one is added to cover the last column and
// row: 0 to 319 becomes 0 to 320. Indices are offset by n because they count from the start of the
// scene's shared vertex list.
void SceneBuilder::Impl::draw_sky() {
  const float l = win_left, t = win_top, r = win_right + 1, b = win_bottom + 1;
  const int32_t n = static_cast<int32_t>(scene->vertices.size());
  SceneColour sky;
  sky.color[0] = 1.0f / 3.0f;
  sky.color[1] = 1;
  sky.color[2] = 1;
  const float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  for (int i = 0; i < 4; ++i) {
    SceneVertex v;
    v.position[0] = xs[i];
    v.position[1] = ys[i];
    v.color[0] = sky.color[0];
    v.color[1] = 1;
    v.color[2] = 1;
    v.color[3] = 1;
    scene->vertices.push_back(v);
  }
  scene->indices.insert(scene->indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
}

namespace {
constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
}

// Lays one water quad reaching 4000000 units past the city on all sides, then the visible tiles
// after it at the same height 0. ground_mode must be cleared again at the end, or later polygons
// would be emitted as ground.
void SceneBuilder::Impl::draw_ground() {
  ground_mode = true;
  auto quad = [&](double x0, double y0, double x1, double y1, const SceneColour& colour) {
    const V3 c[4] = {to_camera(x0, y0, 0), to_camera(x1, y0, 0), to_camera(x1, y1, 0), to_camera(x0, y1, 0)};
    const geometry::P3 p[4] = {{c[0].x, c[0].y, c[0].z}, {c[1].x, c[1].y, c[1].z}, {c[2].x, c[2].y, c[2].z},
                               {c[3].x, c[3].y, c[3].z}};
    emit_polygon(p, 4, kQuad, 2, colour, 1.0f);
  };
  SceneColour water;
  water.color[0] = 1.0f / 3.0f;
  water.color[1] = 1.0f / 3.0f;
  water.color[2] = 1;
  quad(-4000000.0, -4000000.0, 32768.0 * world.width + 4000000.0, 32768.0 * world.height + 4000000.0, water);
  for (int tx = 0; tx < world.width; ++tx) {
    for (int ty = 0; ty < world.height; ++ty) {
      const float box[6] = {32768.0f * tx, 32768.0f * ty, 0, 32768.0f * (tx + 1), 32768.0f * (ty + 1), 0};
      if (!box_visible(box)) continue;
      // Tiles are stored column by column: with a height of 5, tile (2, 3) is entry 13. A tile
      // beyond the stored ground gets colour 0.
      const size_t tile = static_cast<size_t>(tx * world.height + ty);
      const uint8_t colour = tile < world.ground.size() ? world.ground[tile] : 0;
      quad(box[0], box[1], box[3], box[4], scene_colour(colour, options->dither));
    }
  }
  ground_mode = false;
}

// Stands in for the ground when the city is not shown. Centring it on the camera keeps its edges
// equally far away wherever the camera goes.
void SceneBuilder::Impl::draw_plane(int colour) {
  ground_mode = true;
  const V3 c[4] = {to_camera(cam_x - 4000000.0, cam_y - 4000000.0, 0), to_camera(cam_x + 4000000.0, cam_y - 4000000.0, 0),
                   to_camera(cam_x + 4000000.0, cam_y + 4000000.0, 0), to_camera(cam_x - 4000000.0, cam_y + 4000000.0, 0)};
  const geometry::P3 p[4] = {{c[0].x, c[0].y, c[0].z}, {c[1].x, c[1].y, c[1].z}, {c[2].x, c[2].y, c[2].z},
                             {c[3].x, c[3].y, c[3].z}};
  emit_polygon(p, 4, kQuad, 2, ega_colour(colour), 1.0f);
  ground_mode = false;
}

// Draws the cell's flat entries first, then its road pieces and chunks in sequence order, and last
// its standing objects and vehicles from far to near. draw_state, the camera and the vehicle lists
// must be ready for the frame.
void SceneBuilder::Impl::draw_cell_enhanced(int cell) {
  const int x = cell / 80, y = cell % 80;
  // Cell numbers use a fixed stride of 80, but world.cells uses the map's real row count. Cell 165
  // is column 2, row 5; with world.height 4, or 64 rows, it is entry 133.
  const size_t at = static_cast<size_t>(x) * static_cast<size_t>(world.height * 16) + static_cast<size_t>(y);
  if (at >= world.cells.size()) return;
  const Cell& map_cell = world.cells[at];
  const TypeData& type = types[map_cell.type];
  const int32_t cx = 2048 * x, cy = 2048 * y, cz = 224 * map_cell.height;
  reset_layers();
  ribbons_on = true;
  for (const Entry& e : type.entries) {
    if (e.routine < 0 || world.routines[static_cast<size_t>(e.routine)].has_sub_calls) continue;
    draw_entry(e, cx + e.dx, cy + e.dy, cz + e.dz, 0, false);
  }
  const CourseData& course = courses[static_cast<size_t>(draw_state.detail)];
  uint32_t p = course.cell_start[static_cast<size_t>(cell)];
  const uint32_t p_end = course.cell_start[static_cast<size_t>(cell) + 1];
  auto draw_piece = [&](uint32_t index) {
    const Piece& piece = course.pieces[index];
    draw_entry({piece.routine, 0, 0, 0}, piece.x, piece.y, piece.z, 0, false);
  };
  for (uint32_t c = course.chunk_cell_start[static_cast<size_t>(cell)];
       c < course.chunk_cell_start[static_cast<size_t>(cell) + 1]; ++c) {
    const Chunk& chunk = course.chunks[c];
    const int32_t seq = course.pieces[static_cast<size_t>(chunk.piece)].seq;
    // Merges whole pieces with chunks: pieces up to the chunk's sequence number go first. With
    // pieces 1, 4 and 7 and a chunk at 5, pieces 1 and 4 are drawn and 7 waits. p never moves
    // back, so both lists must be in ascending sequence within the cell. Chunked pieces are
    // skipped here because their chunks draw them.
    for (; p < p_end; ++p) {
      if (course.chunked[p]) continue;
      if (course.pieces[p].seq > seq) break;
      draw_piece(p);
    }
    const uint32_t piece = static_cast<uint32_t>(chunk.piece);
    // A chunk belongs to one variant of its piece and is drawn only while that variant is the
    // chosen one.
    if (choose_piece(course, piece) != chunk.variant) continue;
    const size_t mark = static_cast<size_t>(course.chunk_first[piece]) + chunk.part;
    // Parts count from the piece's chunk_first. The flags are zeroed at the start of a build, and
    // a part whose flag is still zero is skipped.
    if (mark >= chunk_done.size() || !chunk_done[mark]) continue;
    ground_z = static_cast<float>(course.pieces[piece].z);
    // Nine points is the limit of pts, and a fan over nine points has seven triangles, which
    // exactly fills the 21 entries of tris.
    const int n = std::min<int>(chunk.count, 9);
    geometry::P3 pts[9];
    for (int i = 0; i < n; ++i) {
      const V3& w = course.chunk_points[chunk.first + static_cast<uint32_t>(i)];
      const V3 c3 = to_camera(w.x, w.y, w.z);
      pts[i] = {c3.x, c3.y, c3.z};
    }
    if (n == 2) {
      const SceneColour colour = ega_colour(chunk.colour & 15);
      const int r = emit_ribbon({pts[0].x, pts[0].y, pts[0].z}, {pts[1].x, pts[1].y, pts[1].z}, colour);
      // Result 1 needs no line as well. Otherwise the edge is emitted as a line, with fixed width
      // when the result is 2; both marks are cleared afterwards so they do not leak into later
      // lines.
      if (r == 1) continue;
      keep_short = true;
      fixed_width = r == 2;
      emit_line(pts[0], pts[1], colour);
      keep_short = false;
      fixed_width = false;
    } else if (n >= 3) {
      uint16_t tris[21];
      // Fans out from point 0, so five points give 0 1 2, 0 2 3 and 0 3 4. This fills the outline
      // correctly for convex polygons.
      for (int i = 0; i + 2 < n; ++i) {
        tris[i * 3] = 0;
        tris[i * 3 + 1] = static_cast<uint16_t>(i + 1);
        tris[i * 3 + 2] = static_cast<uint16_t>(i + 2);
      }
      emit_polygon(pts, n, tris, static_cast<uint32_t>(n - 2), scene_colour(chunk.colour, options->dither), 1.0f);
    }
  }
  // Draws the whole pieces that come after the last chunk, or all of them when the cell has no
  // chunks.
  for (; p < p_end; ++p)
    if (!course.chunked[p]) draw_piece(p);
  ribbons_on = false;

  sortables.clear();
  // A non-zero byte hides the standing objects, while vehicles are still gathered below.
  if (mem8(ds(kNoObjects)) == 0) {
    for (size_t i = 0; i < type.entries2.size(); ++i) {
      const Entry& e = type.entries2[i];
      if (e.routine < 0) continue;
      Sortable s;
      s.entry_type = map_cell.type;
      s.entry = static_cast<int32_t>(i);
      s.x = cx + e.dx;
      s.y = cy + e.dy;
      s.z = cz + e.dz;
      s.key = std::max(0.0f, to_camera(s.x, s.y, s.z).z);
      sortables.push_back(s);
    }
  }
  for (int32_t vi = cell_vehicles[static_cast<size_t>(cell)]; vi >= 0; vi = vehicles[static_cast<size_t>(vi)].next) {
    const Vehicle& v = vehicles[static_cast<size_t>(vi)];
    const V3 c = to_camera(v.x, v.y, v.z);
    // Without city traffic, a vehicle must lie in a wedge ahead of the camera: at depth 1000 a
    // sideways offset of 1100 passes and 1128 does not.
    if (!options->city_traffic && !(c.z >= -128 && c.z < 5120 && std::abs(c.x) < c.z + 128)) continue;
    Sortable s;
    // A vehicle behind the camera sorts as if at depth 1024, whereas objects behind it are clamped
    // to 0 and come last.
    s.key = c.z < 0 ? 1024.0f : c.z;
    s.vehicle = vi;
    sortables.push_back(s);
  }
  // Insertion sort, largest depth first: 300, 900, 500 becomes 900, 500, 300. The strict
  // comparison keeps equal depths in the order gathered, objects before vehicles.
  for (size_t i = 1; i < sortables.size(); ++i) {
    const Sortable s = sortables[i];
    size_t j = i;
    for (; j > 0 && sortables[j - 1].key < s.key; --j) sortables[j] = sortables[j - 1];
    sortables[j] = s;
  }
  // Every object or vehicle starts again from the layers left by the flat drawing, so it is not
  // layered on top of the ones drawn before it.
  const LayerMark mark = mark_layers();
  for (const Sortable& s : sortables) {
    restore_layers(mark);
    if (s.vehicle >= 0) {
      draw_vehicle(s.vehicle);
      continue;
    }
    const Entry& e = types[static_cast<size_t>(s.entry_type)].entries2[static_cast<size_t>(s.entry)];
    const uint16_t distance = static_cast<uint16_t>(std::min(s.key, 32767.0f));
    draw_entry(e, s.x, s.y, s.z, distance, true);
  }
}

// Resets the output and per-frame state, runs setup, gathers vehicles, then emits sky, ground,
// freeway and cells in that order. The image, options and scene are held by pointer, so they must
// stay alive throughout the call.
void SceneBuilder::Impl::build(const uint8_t* image, const SceneOptions& opts, Scene& out) {
  const auto start = std::chrono::steady_clock::now();
  out.vertices.clear();
  out.indices.clear();
  out.vehicles = 0;
  out.build_ms = 0;
  out.city = false;
  out.stats = SceneStats{};
  memory = image;
  // The marks must be cleared before the first read of the new image, since mem8 sets them as it
  // reads.
  std::fill(read_marks.begin(), read_marks.end(), uint64_t{0});
  time_moved = false;
  scene = &out;
  options = &opts;
  setup(opts);

  ground_mode = false;
  ribbon_mode = vehicle_mode = false;
  ribbons_on = fixed_width = keep_short = false;
  line_alpha = 1;
  no_depth = !opts.depth_buffer;
  reset_layers();
  const CourseData& course = courses[static_cast<size_t>(draw_state.detail)];
  piece_state.assign(course.pieces.size(), -2);
  chunk_done.assign(course.chunk_count, 0);
  tracer_loaded = false;
  sub_call_drawn = false;
  // Bounds the cache between frames by dropping it whole once it reaches 65537 entries.
  if (positional_cache.size() >= 65537) positional_cache.clear();
  frame_word = mem16(kDistanceWordLinear);

  const bool on_freeway = mem8(ds(kFreeway)) == 0xFF;
  out.city = !on_freeway || mem8(ds(kFreewayCity)) != 0;
  if (!on_freeway) freeway.reset();
  std::fill(cell_vehicles.begin(), cell_vehicles.end(), -1);
  window_cells.fill(-1);

  if (out.city) {
    collect_vehicles(opts.city_traffic);
    if (opts.smooth_city_traffic) shadow_traffic();
    trace_vehicles();
    // Linking comes last because the cell lists hold indexes into vehicles, which must be complete
    // by then.
    link_vehicles();
  } else {
    vehicles.clear();
  }

  if (mirror) draw_sky();
  if (!out.city) {
    draw_plane(6);
    draw_freeway();
  } else {
    draw_ground();
    if (on_freeway) draw_freeway();
    const int r = std::max(opts.radius, 0);
    // floor rather than truncation puts a camera at -100 in cell -1, not 0; the clamps below then
    // trim the square to the map and may leave it empty.
    const int ax = static_cast<int>(std::floor(cam_x / 2048.0)), ay = static_cast<int>(std::floor(cam_y / 2048.0));
    const int x0 = std::max(ax - r, 0), x1 = std::min(ax + r, columns - 1);
    const int y0 = std::max(ay - r, 0), y1 = std::min(ay + r, rows - 1);
    cell_list.clear();
    cell_bucket.clear();
    buckets.fill(0);
    for (int x = x0; x <= x1; ++x) {
      for (int y = y0; y <= y1; ++y) {
        const int cell = x * 80 + y;
        if (!box_visible(&course.cell_box[static_cast<size_t>(cell) * 6])) continue;
        // Distance is counted in steps along x plus steps along y, capped at 161 to stay within
        // the 162 buckets.
        const int d = std::min(std::abs(x - ax) + std::abs(y - ay), 161);
        cell_list.push_back(cell);
        cell_bucket.push_back(d);
        ++buckets[static_cast<size_t>(d)];
      }
    }
    // Counting sort, farthest bucket first, found order kept within a bucket.
    std::array<uint32_t, 162> start_of{};
    uint32_t sum = 0;
    // Turns counts into first slots from the far end: with two cells at distance 2 and one at 0,
    // bucket 2 starts at slot 0 and bucket 0 at slot 2.
    for (int d = 161; d >= 0; --d) {
      start_of[static_cast<size_t>(d)] = sum;
      sum += buckets[static_cast<size_t>(d)];
    }
    sorted_cells.resize(cell_list.size());
    for (size_t i = 0; i < cell_list.size(); ++i)
      sorted_cells[start_of[static_cast<size_t>(cell_bucket[i])]++] = cell_list[i];
    // Without a depth buffer the drawing order decides what covers what. The slots held by window
    // cells are refilled with those same cells in window order, and other cells stay put: A, W2,
    // B, W1 becomes A, W1, B, W2.
    if (!opts.depth_buffer) {
      // The traffic windows' cells keep the game's window order among their places.
      int positions[6], taken[6];
      int np = 0, nt = 0;
      for (size_t i = 0; i < sorted_cells.size() && np < 6; ++i)
        if (std::find(window_cells.begin(), window_cells.end(), sorted_cells[i]) != window_cells.end())
          positions[np++] = static_cast<int>(i);
      for (int w = 0; w < 6; ++w) {
        const int c = window_cells[static_cast<size_t>(w)];
        // Skips unused windows and repeats of an earlier one, so a cell is not put into two slots
        // and drawn twice.
        if (c < 0 || std::find(window_cells.begin(), window_cells.begin() + w, c) != window_cells.begin() + w) continue;
        bool present = false;
        for (int k = 0; k < np; ++k) present = present || sorted_cells[static_cast<size_t>(positions[k])] == c;
        if (present) taken[nt++] = c;
      }
      for (int k = 0; k < np && k < nt; ++k) sorted_cells[static_cast<size_t>(positions[k])] = taken[k];
    }
    for (int cell : sorted_cells) draw_cell_enhanced(cell);
  }
  out.build_ms = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()) /
                 1e6;
}

}  // namespace zolta::enhanced
