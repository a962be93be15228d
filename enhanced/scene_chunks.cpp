// Structure chunks: the fixed geometry of multi-cell structure pieces, prepared once per
// detail level in world space and cut along the map's cell grid.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "enhanced/scene_builder_impl.h"

namespace zolta::enhanced {
namespace {

// Turns structure pieces into world-space polygons and lines, each filed under one 2048-unit map
// cell. prepare_chunks drives the work: it walks the pieces in seq order, moves their points into
// the world and hands each line or triangle to split, which cuts it with clip_polygon or a
// parametric line clip and stores the results through add_chunk. Only routines without calls or
// reorders, whose parts are of kind 0 or of kind 1 with a source below 2, qualify. add_chunk keeps
// chunk_cells in step with course.chunks, and the last stage uses it to sort the chunks and build
// the cell index. The routines, triangles and map size must be ready beforehand.
bool eligible(const Routine& routine) {
  for (const Variant& v : routine.variants) {
    if (!v.calls.empty() || !v.reorders.empty()) return false;
    for (const Part& p : v.parts)
      if (!(p.kind == 0 || (p.kind == 1 && p.source < 2))) return false;
  }
  return true;
}

}  // namespace

std::vector<V3> SceneBuilder::Impl::clip_polygon(const std::vector<V3>& polygon, int axis, bool keep_above,
                                                 float value) {
  std::vector<V3> out;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const V3& s = polygon[i];
    const V3& nx = polygon[(i + 1) % n];
    const float f = (axis == 0 ? s.x : s.y) - value;
    const float g = (axis == 0 ? nx.x : nx.y) - value;
    // Points exactly on the line count as inside for both directions, so neighbouring cells share
    // their border points.
    const bool s_in = keep_above ? f >= 0 : f <= 0;
    const bool n_in = keep_above ? g >= 0 : g <= 0;
    if (s_in) out.push_back(s);
    if (s_in != n_in && f != g) {
      // The fraction of the edge at which it meets the line: from x 1900 to 2100 with the line at
      // 2048, f is -148 and g is 52, so t is 0.74.
      const float t = f / (f - g);
      out.push_back({s.x + t * (nx.x - s.x), s.y + t * (nx.y - s.y), s.z + t * (nx.z - s.z)});
    }
  }
  return out;
}

void SceneBuilder::Impl::add_chunk(CourseData& course, const std::vector<V3>& polygon, int32_t piece,
                                   uint16_t variant, uint16_t part, uint8_t colour, std::vector<int32_t>& chunk_cells) {
  if (polygon.size() < 2) return;
  double mx = 0, my = 0;
  for (const V3& p : polygon) {
    mx += p.x;
    my += p.y;
  }
  mx /= static_cast<double>(polygon.size());
  my /= static_cast<double>(polygon.size());
  const int last_col = std::max(columns - 1, 0), last_row = std::max(rows - 1, 0);
  // The mean of the corners picks the cell, because a corner may lie on the border and round into
  // the next one. Clamping files geometry outside the map under the nearest edge cell.
  const int col = static_cast<int>(std::clamp(std::floor(mx / 2048.0), 0.0, static_cast<double>(last_col)));
  const int row = static_cast<int>(std::clamp(std::floor(my / 2048.0), 0.0, static_cast<double>(last_row)));
  // The count is stored in eight bits, so points past the 255th are left out.
  const size_t count = std::min<size_t>(polygon.size(), 255);
  Chunk chunk;
  chunk.piece = piece;
  chunk.variant = variant;
  chunk.part = part;
  // Points are addressed by their place in chunk_points, which is not reordered, so this stays
  // valid when the chunks are sorted.
  chunk.first = static_cast<uint32_t>(course.chunk_points.size());
  chunk.count = static_cast<uint8_t>(count);
  chunk.colour = colour;
  course.chunk_points.insert(course.chunk_points.end(), polygon.begin(), polygon.begin() + static_cast<long>(count));
  course.chunks.push_back(chunk);
  // Cells are numbered column by column, 80 to a column: a mean of (5000, 3000) is column 2, row
  // 1, cell 161. The entry must be pushed together with its chunk, since both lists are read by
  // the same index.
  chunk_cells.push_back(col * 80 + row);
}

void SceneBuilder::Impl::prepare_chunks(CourseData& course) {
  course.chunked.assign(course.pieces.size(), 0);
  course.chunk_first.assign(course.pieces.size(), 0);
  // Starts empty and is indexed like course.chunks, so course.chunks has to be empty on entry as
  // well.
  std::vector<int32_t> chunk_cells;
  std::vector<size_t> order(course.pieces.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return course.pieces[a].seq < course.pieces[b].seq; });
  std::vector<V3> world_points, shape;

  auto split = [&](const std::vector<V3>& pts, int32_t piece, uint16_t v, uint16_t s, uint8_t colour) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const V3& p : pts) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    const int c0 = static_cast<int>(std::floor(x0 / 2048)), c1 = static_cast<int>(std::floor(x1 / 2048));
    const int r0 = static_cast<int>(std::floor(y0 / 2048)), r1 = static_cast<int>(std::floor(y1 / 2048));
    // Geometry within a single cell is stored uncut, which also spares it the rounding of the
    // clip.
    if (c0 == c1 && r0 == r1) {
      add_chunk(course, pts, piece, v, s, colour, chunk_cells);
      return;
    }
    if (c1 - c0 > 160 || r1 - r0 > 160) return;  // far beyond any map: nothing to cut
    for (int col = c0; col <= c1; ++col) {
      for (int row = r0; row <= r1; ++row) {
        const float X0 = 2048.0f * col, Y0 = 2048.0f * row;
        if (pts.size() == 2) {
          const V3 a = pts[0], b = pts[1];
          double t0 = 0, t1 = 1;
          bool ok = true;
          const double lo[2] = {X0, Y0}, hi[2] = {X0 + 2048.0, Y0 + 2048.0};
          const double start[2] = {a.x, a.y}, delta[2] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y};
          for (int k = 0; k < 2 && ok; ++k) {
            // A line that hardly moves along this axis has no usable crossing, so it is either
            // within the cell's limits throughout or missing from the cell.
            if (std::fabs(delta[k]) < 1e-6) {
              ok = start[k] >= lo[k] && start[k] <= hi[k];
              continue;
            }
            // The stretch inside the cell is where both axes overlap: x running from 1000 to 5000
            // through the cell 2048 to 4096 gives t from 0.262 to 0.774.
            double ta = (lo[k] - start[k]) / delta[k], tb = (hi[k] - start[k]) / delta[k];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
          }
          if (!ok || !(t1 > t0)) continue;
          auto at = [&](double t) {
            return V3{static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y)),
                      static_cast<float>(a.z + t * (b.z - a.z))};
          };
          add_chunk(course, {at(t0), at(t1)}, piece, v, s, colour, chunk_cells);
          continue;
        }
        // Each cell starts again from the uncut polygon and is cut on its four sides in turn,
        // stopping once fewer than three points remain.
        shape = clip_polygon(pts, 0, true, X0);
        if (shape.size() < 3) continue;
        shape = clip_polygon(shape, 0, false, X0 + 2048);
        if (shape.size() < 3) continue;
        shape = clip_polygon(shape, 1, true, Y0);
        if (shape.size() < 3) continue;
        shape = clip_polygon(shape, 1, false, Y0 + 2048);
        if (shape.size() < 3) continue;
        add_chunk(course, shape, piece, v, s, colour, chunk_cells);
      }
    }
  };

  for (size_t index : order) {
    const Piece& piece = course.pieces[index];
    const Routine& routine = world.routines[static_cast<size_t>(piece.routine)];
    if (routine.variants.empty() || !eligible(routine)) continue;
    uint32_t most = 0;
    for (const Variant& v : routine.variants) {
      uint32_t n = 0;
      for (const Part& p : v.parts) n += static_cast<uint32_t>(p.prims.size());
      // Variants share one block of numbers, sized for the largest: variants with 5 and 8
      // primitives reserve 8. chunk_count thus counts primitive slots, not stored chunks.
      most = std::max(most, n);
    }
    course.chunked[index] = 1;
    course.chunk_first[index] = course.chunk_count;
    course.chunk_count += most;
    const RoutineData& rd = routines[static_cast<size_t>(piece.routine)];
    for (size_t v = 0; v < routine.variants.size(); ++v) {
      // Numbers the primitives across all parts of the variant. It advances in the loop header, so
      // a skipped primitive still uses its number and later ones keep theirs.
      uint16_t s = 0;
      const Variant& variant = routine.variants[v];
      for (size_t pi = 0; pi < variant.parts.size(); ++pi) {
        const Part& part = variant.parts[pi];
        const PartData& pd = rd.variants[v][pi];
        world_points.clear();
        for (const V3& p : pd.points) {
          V3 q = p;
          // Only kind 1 parts carry their own placement; the rotation has to come before the
          // offset, or the offset would be turned as well.
          if (part.kind == 1) {
            if (pd.rotated) q = pd.rot * q;
            q.x += static_cast<float>(part.x);
            q.y += static_cast<float>(part.y);
            q.z += static_cast<float>(part.z);
          }
          world_points.push_back({q.x + static_cast<float>(piece.x), q.y + static_cast<float>(piece.y),
                                  q.z + static_cast<float>(piece.z)});
        }
        // Checks both the index list and the point list; on failure the whole line or triangle is
        // dropped.
        auto vertex = [&](size_t at, V3& out) {
          if (at >= part.indices.size() || part.indices[at] >= world_points.size()) return false;
          out = world_points[part.indices[at]];
          return true;
        };
        for (size_t k = 0; k < part.prims.size(); ++k, ++s) {
          const Prim& prim = part.prims[k];
          const PrimData& data = pd.prims[k];
          if (data.line || (data.count == 0 && prim.count == 2)) {
            V3 a, b;
            if (vertex(prim.first, a) && vertex(static_cast<size_t>(prim.first) + 1, b))
              split({a, b}, static_cast<int32_t>(index), static_cast<uint16_t>(v), s, prim.colour);
            continue;
          }
          for (int32_t t = 0; t < data.count; ++t) {
            std::vector<V3> tri(3);
            bool ok = true;
            for (int c = 0; c < 3 && ok; ++c) {
              // data.first counts triangles, not entries: first 10, t 1 and corner 2 read entry
              // 35. The value found is relative to the primitive's first index.
              const uint16_t corner = triangles[static_cast<size_t>(data.first + t) * 3 + static_cast<size_t>(c)];
              ok = vertex(static_cast<size_t>(prim.first) + corner, tri[static_cast<size_t>(c)]);
            }
            if (ok) split(tri, static_cast<int32_t>(index), static_cast<uint16_t>(v), s, prim.colour);
          }
        }
      }
    }
  }
  // Order by cell, keeping the recording order within a cell.
  std::vector<size_t> by_cell(course.chunks.size());
  std::iota(by_cell.begin(), by_cell.end(), 0);
  std::stable_sort(by_cell.begin(), by_cell.end(), [&](size_t a, size_t b) { return chunk_cells[a] < chunk_cells[b]; });
  std::vector<Chunk> sorted;
  sorted.reserve(course.chunks.size());
  course.chunk_cell_start.assign(kCells + 1, 0);
  for (size_t i : by_cell) {
    sorted.push_back(course.chunks[i]);
    // Counted one slot late, so that the running sum below turns counts into starts.
    ++course.chunk_cell_start[static_cast<size_t>(chunk_cells[i]) + 1];
    // The box is only widened here, so cell_box must already be sized and hold its starting
    // limits.
    float* box = &course.cell_box[static_cast<size_t>(chunk_cells[i]) * 6];
    const Chunk& c = course.chunks[i];
    for (uint32_t p = 0; p < c.count; ++p) {
      const V3& q = course.chunk_points[c.first + p];
      box[0] = std::min(box[0], q.x);
      box[1] = std::min(box[1], q.y);
      box[2] = std::min(box[2], q.z);
      box[3] = std::max(box[3], q.x);
      box[4] = std::max(box[4], q.y);
      box[5] = std::max(box[5], q.z);
    }
  }
  course.chunks = std::move(sorted);
  // Cells holding 2, 0 and 3 chunks give starts 0, 2, 2, 5; cell c owns the chunks from start[c]
  // up to, but not including, start[c + 1].
  for (int i = 1; i <= kCells; ++i)
    course.chunk_cell_start[static_cast<size_t>(i)] += course.chunk_cell_start[static_cast<size_t>(i) - 1];
}

}  // namespace zolta::enhanced
