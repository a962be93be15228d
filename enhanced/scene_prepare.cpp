// The scene builder's preparation, once per run: routines, model meshes, cell types and
// the pieces of the multi-cell structures per detail level.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_builder_impl.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {
namespace {

// Turns the loaded world into the tables that drawing reads, in four steps whose order matters.
// Routines come first and yield points, triangles and a bounding box each; model meshes add their
// triangles to the same shared pool. Cell types then merge the boxes of the routines they list,
// and the courses, one per detail level, sort the pieces of the compounds by cell and build cell
// boxes from the type and routine boxes. A box whose minimum x exceeds its maximum counts as
// empty, and the later steps test for that before using it.
void grow(float* box, float x, float y, float z) {
  box[0] = std::min(box[0], x);
  box[1] = std::min(box[1], y);
  box[2] = std::min(box[2], z);
  box[3] = std::max(box[3], x);
  box[4] = std::max(box[4], y);
  box[5] = std::max(box[5], z);
}

// The three vectors become the columns of a row-major matrix, so passing the images of the unit
// axes gives the matrix of that rotation.
M3 columns_of(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  M3 m;
  const Vec3d cols[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    m.m[0 + i] = static_cast<float>(cols[i].x);
    m.m[3 + i] = static_cast<float>(cols[i].y);
    m.m[6 + i] = static_cast<float>(cols[i].z);
  }
  return m;
}

// Triangulates up to 256 points of one primitive into the pool.
SceneBuilder::Impl::PrimData triangulate_into(std::vector<uint16_t>& pool, const std::vector<geometry::P3>& pts,
                                              bool concave) {
  SceneBuilder::Impl::PrimData data;
  // Counted in triangles, not indices, so the pool length must be a multiple of three whenever a
  // primitive starts.
  data.first = static_cast<int32_t>(pool.size() / 3);
  const size_t before = pool.size();
  const int n = static_cast<int>(std::min<size_t>(pts.size(), 256));
  if (concave) {
    if (!geometry::triangulate(pts.data(), n, pool)) pool.resize(before);  // a failed triangulation adds nothing
  } else {
    geometry::fill_triangles(pts.data(), n, pool);
  }
  // Cuts off an incomplete last triangle, which would shift the primitives after it: 7 new indices
  // become 6, and count is 2.
  pool.resize(before + (pool.size() - before) / 3 * 3);
  data.count = static_cast<int32_t>((pool.size() - before) / 3);
  return data;
}

}  // namespace

M3 local_rotation(double a, double b, double c) {
  return columns_of(rotate_local({1, 0, 0}, a, b, c), rotate_local({0, 1, 0}, a, b, c),
                    rotate_local({0, 0, 1}, a, b, c));
}

M3 model_rotation(double a, double b, double c) {
  return columns_of(model_to_world({1, 0, 0}, a, b, c), model_to_world({0, 1, 0}, a, b, c),
                    model_to_world({0, 0, 1}, a, b, c));
}

// Applied to a column vector, the product acts as o first and then this matrix.
M3 M3::operator*(const M3& o) const {
  M3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
  return r;
}

SceneBuilder::Impl::Impl(const World& w) : world(w) {
  // Cells are numbered column * 80 + row throughout, so neither side may exceed 80; a larger world
  // is cut off here.
  columns = std::clamp(world.width * 16, 0, 80);
  rows = std::clamp(world.height * 16, 0, 80);
  draw_state.detail = 1;
  draw_state.flag_a_clear = true;
  draw_state.flag_b = false;
  prepare_routines();
  prepare_models();
  prepare_types();
  prepare_courses();
  view_points.reserve(4096);
  view_projected.reserve(4096);
  part_starts.reserve(64);
  sortables.reserve(64);
  cell_list.reserve(kCells);
  cell_bucket.reserve(kCells);
  sorted_cells.reserve(kCells);
  chunk_scratch.reserve(16);
  fan.reserve(64);
  clip_scratch.reserve(1024);
  layers.reserve(1024);
  outlines.reserve(4096);
  candidates.reserve(1024);
  hull_points.reserve(256);
  hull.reserve(512);
  cell_vehicles.assign(kCells, -1);
  traced_object.assign(65536, -1);
  window_cells.fill(-1);
  // One matrix for each whole yaw from 0 to 359, so the index is the angle itself.
  for (int i = 0; i < 360; ++i) yaw_rot[static_cast<size_t>(i)] = model_rotation(i, 0, 0);
  positional_state.assign(world.routines.size(), -1);
  size_t pieces = 0, slots = 0;
  // Room for the largest course, so either list can serve whichever detail level is drawn without
  // growing. It has to follow prepare_courses, which fills the pieces.
  for (const CourseData& c : courses) {
    pieces = std::max(pieces, c.pieces.size());
    slots = std::max<size_t>(slots, c.chunk_count);
  }
  piece_state.reserve(pieces);
  chunk_done.reserve(slots);
}

// Keeps variants, parts and primitives at the same indices as in the world's routines: an element
// that yields no triangles still gets its entry. All variants of a routine share one box, which
// therefore holds whichever variant is chosen.
void SceneBuilder::Impl::prepare_routines() {
  routines.resize(world.routines.size());
  std::vector<geometry::P3> pts;
  for (size_t r = 0; r < world.routines.size(); ++r) {
    RoutineData& rd = routines[r];
    for (const Variant& variant : world.routines[r].variants) {
      VariantData& vd = rd.variants.emplace_back();
      for (const Part& part : variant.parts) {
        PartData& pd = vd.emplace_back();
        for (const auto& v : part.vertices)
          pd.points.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
        const float px = static_cast<float>(part.x), py = static_cast<float>(part.y), pz = static_cast<float>(part.z);
        if (part.kind == 0) {
          for (const V3& p : pd.points) grow(rd.box, p.x, p.y, p.z);
        } else if (part.kind == 1) {
          // The box encloses a sphere around the part's position that reaches the farthest vertex,
          // so it holds at any rotation. A farthest vertex of (3, 4, 0) gives w = 5 and a box from
          // px - 5 to px + 5.
          float w = 0;
          for (const V3& p : pd.points) w = std::max(w, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
          grow(rd.box, px - w, py - w, pz - w);
          grow(rd.box, px + w, py + w, pz + w);
          if (part.source == 1) {
            pd.rot = local_rotation(part.yaw, part.pitch, part.roll);
            pd.rotated = true;
          }
        } else {
          // A model part: a slot of 100 or more, or an absent one, grows no box.
          if (part.model < 100 && world.models[part.model].present) {
            // h is the widest reach in the model's x and z, and the model's y is negated to become
            // height. Since lo and hi start at 0, the box includes the part's origin: y values
            // from -300 to -20 give lo = 0 and hi = 300.
            float h = 0, lo = 0, hi = 0;
            for (const auto& v : world.models[part.model].near.vertices) {
              h = std::max(h, std::sqrt(static_cast<float>(v[0]) * static_cast<float>(v[0]) +
                                        static_cast<float>(v[2]) * static_cast<float>(v[2])));
              lo = std::min(lo, -static_cast<float>(v[1]));
              hi = std::max(hi, -static_cast<float>(v[1]));
            }
            grow(rd.box, px - h, py - h, pz + lo);
            grow(rd.box, px + h, py + h, pz + hi);
          }
          pd.rot = part.source != 0 ? model_rotation(part.yaw, part.pitch, part.roll) : model_rotation(0, 0, 0);
          pd.rotated = true;
        }
        for (const Prim& prim : part.prims) {
          if (prim.kind == 2) {
            // An empty range that holds the primitive's place and points at the current end of the
            // pool.
            pd.prims.push_back({static_cast<int32_t>(triangles.size() / 3), 0, true});
            continue;
          }
          pts.clear();
          for (uint32_t i = 0; i < std::min<uint32_t>(prim.count, 256); ++i) {
            const size_t at = static_cast<size_t>(prim.first) + i;
            // The first bad index ends the primitive, but the points gathered before it are still
            // triangulated.
            if (at >= part.indices.size() || part.indices[at] >= pd.points.size()) break;
            const V3& p = pd.points[part.indices[at]];
            pts.push_back({p.x, p.y, p.z});
          }
          pd.prims.push_back(triangulate_into(triangles, pts, prim.kind == 1));
        }
      }
    }
  }
}

// Fills meshes_a from the near meshes and meshes_b from the far ones, slot by slot; an absent
// model leaves both of its slots untouched.
void SceneBuilder::Impl::prepare_models() {
  std::vector<geometry::P3> pts;
  for (int set = 0; set < 2; ++set) {
    for (size_t slot = 0; slot < 100; ++slot) {
      const Model& model = world.models[slot];
      if (!model.present) continue;
      const ModelMesh& mesh = set == 0 ? model.near : model.far;
      MeshData& md = set == 0 ? meshes_a[slot] : meshes_b[slot];
      for (const auto& v : mesh.vertices) {
        const V3 p{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        md.points.push_back(p);
        md.radius = std::max(md.radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
      }
      for (const ModelFace& face : mesh.faces) {
        auto& prims = md.faces.emplace_back();
        for (const auto& polygon : face.polygons) {
          if (face.flags & 0x0C) {
            prims.push_back({static_cast<int32_t>(triangles.size() / 3), 0, true});
            continue;
          }
          pts.clear();
          for (size_t i = 0; i < std::min<size_t>(polygon.size(), 256); ++i) {
            if (polygon[i] >= md.points.size()) break;
            const V3& p = md.points[polygon[i]];
            pts.push_back({p.x, p.y, p.z});
          }
          // Bits 0x04 and 0x08 were ruled out above, so this depends on bit 0x02 alone, which
          // selects the concave triangulation.
          prims.push_back(triangulate_into(triangles, pts, (face.flags & 0x0E) == 2));
        }
      }
    }
  }
}

void SceneBuilder::Impl::prepare_types() {
  for (RoutineData& rd : routines) {
    if (!(rd.box[0] <= rd.box[3])) continue;
    float h2 = 0;
    for (int i = 0; i < 3; ++i) {
      rd.centre[i] = (rd.box[i] + rd.box[i + 3]) * 0.5f;
      // Half the box's extent on this axis; the three together give the half diagonal. A box of 60
      // by 80 by 0 has halves 30, 40 and 0, so the radius is 50 + 8 = 58.
      const float h = rd.box[i + 3] - rd.centre[i];
      h2 += h * h;
    }
    rd.radius = std::sqrt(h2) + 8;
  }
  for (size_t t = 0; t < 256; ++t) {
    const CellType& type = world.types[t];
    if (!type.used) continue;
    TypeData& td = types[t];
    // Starts from the cell's own square of 2048 units with 64 above and below, so a type with no
    // usable routine still has a valid box.
    const float box[6] = {0, 0, -64, 2048, 2048, 64};
    std::copy(box, box + 6, td.box);
    for (int list = 0; list < 2; ++list) {
      for (const ListEntry& e : type.lists[static_cast<size_t>(list)]) {
        const Routine* routine = world.routine(e.routine);
        // An unknown routine is stored as -1, which keeps the list's order and length; readers
        // must check for it before indexing.
        const int index = routine ? static_cast<int>(routine - world.routines.data()) : -1;
        (list == 0 ? td.entries : td.entries2).push_back({index, e.dx, e.dy, e.dz});
        if (index < 0 || routine->has_sub_calls) continue;
        const RoutineData& rd = routines[static_cast<size_t>(index)];
        if (!(rd.box[0] <= rd.box[3])) continue;
        grow(td.box, rd.box[0] + e.dx, rd.box[1] + e.dy, rd.box[2] + e.dz);
        grow(td.box, rd.box[3] + e.dx, rd.box[4] + e.dy, rd.box[5] + e.dz);
      }
    }
  }
}

void SceneBuilder::Impl::prepare_courses() {
  // The detail level is the index into courses, so entry 0 gets no pieces here.
  for (int c = 1; c <= 4; ++c) {
    CourseData& course = courses[static_cast<size_t>(c)];
    DrawState state;
    state.detail = c;
    state.flag_a_clear = true;
    state.flag_b = false;
    for (const CompoundInstance& compound : world.compounds) {
      const Routine* routine = world.routine(compound.routine);
      if (!routine) continue;
      const Variant* variant = routine->select(state);
      if (!variant) continue;
      for (const SubCall& call : variant->calls) {
        const Routine* sub = world.routine(call.routine);
        if (!sub) continue;
        const int32_t x = compound.x + call.x, y = compound.y + call.y, z = compound.z + call.z;
        // Pieces off the map are filed under the nearest edge cell. For x = 5000 and y = 2100 the
        // column is 2, the row 1 and the cell 2 * 80 + 1 = 161.
        const int32_t col = x < -2047 ? 0 : std::clamp(x / 2048, 0, std::max(columns - 1, 0));
        const int32_t row = y < -2047 ? 0 : std::clamp(y / 2048, 0, std::max(rows - 1, 0));
        // The last field records the position before sorting, and so the order in which the calls
        // were listed.
        course.pieces.push_back({col * 80 + row, static_cast<int32_t>(sub - world.routines.data()), x, y, z,
                                 static_cast<int32_t>(course.pieces.size())});
      }
    }
    std::stable_sort(course.pieces.begin(), course.pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.cell < b.cell; });
    // Counts are stored one place up and then summed, so the pieces of cell c run from
    // cell_start[c] up to cell_start[c + 1]. Two pieces in cell 0 and three in cell 1 turn 0, 2, 3
    // into 0, 2, 5.
    course.cell_start.assign(kCells + 1, 0);
    for (const Piece& p : course.pieces) ++course.cell_start[static_cast<size_t>(p.cell) + 1];
    for (int i = 1; i <= kCells; ++i) course.cell_start[static_cast<size_t>(i)] += course.cell_start[static_cast<size_t>(i) - 1];
    course.cell_box.assign(kCells * 6, 0.0f);
    // The stride of world.cells is the full map height, not the clamped rows.
    const int map_rows = world.height * 16;
    for (int i = 0; i < columns; ++i) {
      for (int j = 0; j < rows; ++j) {
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(map_rows) + static_cast<size_t>(j);
        if (at >= world.cells.size()) continue;
        const Cell& cell = world.cells[at];
        const float* t = types[cell.type].box;
        const float X = 2048.0f * i, Y = 2048.0f * j, Z = 224.0f * cell.height;
        float* box = &course.cell_box[static_cast<size_t>(i * 80 + j) * 6];
        box[0] = std::min(X, X + t[0]) - 256;
        box[1] = std::min(Y, Y + t[1]) - 256;
        // Reaches from height 0 up to the cell's ground, whatever lies between. With height 2 and
        // the plain type box, Z is 448, the bottom -64 and the top 512 + 256 = 768.
        box[2] = std::min(0.0f, Z + t[2]) - 64;
        box[3] = std::max(X + 2048, X + t[3]) + 256;
        box[4] = std::max(Y + 2048, Y + t[4]) + 256;
        box[5] = std::max(Z, Z + t[5]) + 256;
      }
    }
    // Has to follow the loop above, which overwrites the boxes. A piece widens the box of the cell
    // it is filed under, even where its shape reaches into others.
    for (const Piece& p : course.pieces) {
      const RoutineData& rd = routines[static_cast<size_t>(p.routine)];
      if (!(rd.box[0] <= rd.box[3])) continue;
      float* box = &course.cell_box[static_cast<size_t>(p.cell) * 6];
      grow(box, rd.box[0] + static_cast<float>(p.x), rd.box[1] + static_cast<float>(p.y), rd.box[2] + static_cast<float>(p.z));
      grow(box, rd.box[3] + static_cast<float>(p.x), rd.box[4] + static_cast<float>(p.y), rd.box[5] + static_cast<float>(p.z));
    }
    prepare_chunks(course);
  }
}

}  // namespace zolta::enhanced
