// Painting the plan view: ground, objects in a fixed order, grid.
#include "enhanced/topdown.h"

#include <algorithm>
#include <cmath>

namespace zolta::enhanced {

// Paints a world from above into a pixel array, with map x running up the picture and map y to the
// right. The cells and ground are copies that set_cell and set_ground change without repainting; a
// render call must follow. render_cells sets the dirty rectangle and then paints ground, objects
// and grid, in that order, each over the last. Every pixel it paints goes through put, which clips
// to that rectangle.
TopDown::TopDown(const World& world_in, int scale_in, int cells_x_in, int cells_y_in)
    : world(world_in),
      scale(std::max(scale_in, 0)),
      unit(std::max(scale_in, 0) / 2048.0),
      cells_x(std::max(cells_x_in, 0)),
      cells_y(std::max(cells_y_in, 0)),
      width(cells_y * scale),
      height(cells_x * scale),
      cells(static_cast<size_t>(cells_x) * cells_y),
      pixels(static_cast<size_t>(width) * height, 0) {}

TopDown::TopDown(const World& world_in, int scale_in)
    : TopDown(world_in, scale_in, 16 * world_in.width, 16 * world_in.height) {
  // The two cell arrays may differ in size, so only the common part is copied and the rest keep
  // their default.
  const size_t n = std::min(cells.size(), world.cells.size());
  std::copy(world.cells.begin(), world.cells.begin() + static_cast<std::ptrdiff_t>(n), cells.begin());
  ground.assign(world.ground.begin(), world.ground.end());
}

void TopDown::set_cell(int x, int y, Cell cell) {
  if (x < 0 || x >= cells_x || y < 0 || y >= cells_y) return;
  cells[static_cast<size_t>(x) * cells_y + y] = cell;
}

void TopDown::set_ground(int index, uint8_t colour) {
  if (index < 0 || static_cast<size_t>(index) >= ground.size()) return;
  ground[index] = colour;
}

void TopDown::put(int column, int row, uint32_t rgb) {
  if (column < dirty[0] || column >= dirty[2] || row < dirty[1] || row >= dirty[3]) return;
  if (column < 0 || column >= width || row < 0 || row >= height) return;
  pixels[static_cast<size_t>(row) * width + column] = rgb;
}

bool TopDown::whole_map() const { return cells_x == 16 * world.width && cells_y == 16 * world.height; }

void TopDown::render() {
  int left, top, w, h;
  render_cells(0, 0, cells_x, cells_y, left, top, w, h);
}

void TopDown::render_cells(int x0, int y0, int x1, int y1, int& left, int& top, int& w, int& h) {
  // Each upper bound is clamped against its lower one, so a reversed range becomes empty instead
  // of negative.
  x0 = std::clamp(x0, 0, cells_x);
  x1 = std::clamp(x1, x0, cells_x);
  y0 = std::clamp(y0, 0, cells_y);
  y1 = std::clamp(y1, y0, cells_y);
  // Left, top, right and bottom, the last two exclusive. Rows count down while x goes up: at scale
  // 8 and height 256, x 2 to 4 covers rows 224 to 239.
  dirty = {y0 * scale, height - x1 * scale, y1 * scale, height - x0 * scale};
  left = dirty[0];
  top = dirty[1];
  w = dirty[2] - dirty[0];
  h = dirty[3] - dirty[1];
  const int tiles_y = std::max(world.height, 1);
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1; ++y) {
      const size_t index = static_cast<size_t>(x / 16) * tiles_y + y / 16;
      const uint32_t rgb = index < ground.size() ? kPalette[ground[index] & 0x0F] : 0;
      for (int row = height - (x + 1) * scale; row < height - x * scale; ++row)
        for (int column = y * scale; column < (y + 1) * scale; ++column) put(column, row, rgb);
    }
  }
  // One cell wider than asked, so that neighbours' objects reaching into the rectangle are painted
  // again; put cuts off the rest.
  draw_window(x0 - 1, y0 - 1, x1 + 1, y1 + 1);
  for (int m = 0; m <= cells_x; m += 16) {
    // The line at the far edge would fall on row -1, so it is moved to row 0; the last column is
    // pulled in likewise.
    const int row = std::max(height - 1 - m * scale, 0);
    for (int column = 0; column < width; ++column) put(column, row, kGrid);
  }
  for (int m = 0; m <= cells_y; m += 16) {
    const int column = std::min(m * scale, width - 1);
    for (int row = 0; row < height; ++row) put(column, row, kGrid);
  }
}

void TopDown::draw_window(int x0, int y0, int x1, int y1) {
  struct Sortable {
    double key;
    const Variant* variant;
    Vec3i position;
  };
  std::vector<Sortable> later;
  for (int x = std::max(x0, 0); x < std::min(x1, cells_x); ++x) {
    for (int y = std::max(y0, 0); y < std::min(y1, cells_y); ++y) {
      const Cell& cell = cells[static_cast<size_t>(x) * cells_y + y];
      // Carried through both of the cell's lists: a variant that sets flag_b changes which
      // variants later entries select.
      DrawState state{1, true, false};
      const Vec3i corner{World::kCellUnits * x, World::kCellUnits * y, World::kLevelUnits * cell.height};
      for (int list = 0; list < 2; ++list) {
        for (const ListEntry& e : world.types[cell.type].lists[list]) {
          const Routine* r = world.routine(e.routine);
          if (r == nullptr || r->has_sub_calls) continue;
          const Variant* v = r->select(state);
          if (v == nullptr) continue;
          if (v->sets_flag_b >= 0) state.flag_b = v->sets_flag_b != 0;
          const Vec3i at{corner.x + e.dx, corner.y + e.dy, corner.z + e.dz};
          // List 0 is painted at once and so lies under everything from list 1, which waits to be
          // sorted by height.
          if (list == 0) {
            draw(*v, at);
          } else {
            later.push_back({static_cast<double>(at.z), v, at});
          }
        }
      }
    }
  }
  // Routines with sub-calls were skipped above; here their parts are added from the world's
  // compounds, but only when the picture has the full map's size.
  if (whole_map()) {
    const DrawState plain{1, true, false};
    for (const CompoundInstance& instance : world.compounds) {
      if (!compound_listed(instance)) continue;
      const Routine* r = world.routine(instance.routine);
      const Variant* v = r == nullptr ? nullptr : r->select(plain);
      if (v == nullptr) continue;
      for (const SubCall& call : v->calls) {
        const Routine* called = world.routine(call.routine);
        const Variant* cv = called == nullptr ? nullptr : called->select(plain);
        if (cv == nullptr) continue;
        const Vec3i at{instance.x + call.x, instance.y + call.y, instance.z + call.z};
        later.push_back({static_cast<double>(at.z), cv, at});
      }
    }
  }
  // Lowest first, so higher objects cover lower ones; the stable sort keeps collection order at
  // equal heights.
  std::stable_sort(later.begin(), later.end(), [](const Sortable& a, const Sortable& b) { return a.key < b.key; });
  for (const Sortable& s : later) draw(*s.variant, s.position);
}

// A compound counts while at least one of its cells still lists its routine, so editing those
// cells can remove it from the picture.
bool TopDown::compound_listed(const CompoundInstance& instance) const {
  if (!whole_map() || cells_y == 0) return false;
  for (uint16_t c : instance.cells) {
    if (c / cells_y >= cells_x) continue;
    const Cell& cell = cells[c];
    for (const auto& list : world.types[cell.type].lists)
      for (const ListEntry& e : list)
        if (e.routine == instance.routine) return true;
  }
  return false;
}

void TopDown::draw(const Variant& variant, const Vec3i& position) {
  std::vector<P> points;
  for (const Part& part : variant.parts) {
    if (part.kind == 2) {
      if (part.model >= world.models.size() || !world.models[part.model].present) continue;
      const ModelMesh& mesh = world.models[part.model].near;
      const double yaw = part.source != 0 ? part.yaw : 0;
      std::vector<P> placed;
      for (const auto& v : mesh.vertices) {
        const Vec3d r = model_to_world({v[0], v[1], v[2]}, yaw, part.pitch, part.roll);
        placed.push_back(at(part.x + position.x + r.x, part.y + position.y + r.y));
      }
      // One fixed direction picks the face list, whatever the model's yaw.
      const int octant = model_octant({0, -1000000, 0});
      for (uint16_t index : mesh.face_lists[octant]) {
        if (index >= mesh.faces.size()) continue;
        const ModelFace& face = mesh.faces[index];
        if (face.flags & 0x4000) continue;
        for (const auto& polygon : face.polygons) {
          points.clear();
          for (uint16_t k : polygon)
            if (k < placed.size()) points.push_back(placed[k]);
          // These faces are drawn as open lines, with no segment from the last point back to the
          // first.
          if (face.flags & 0x000C) {
            for (size_t k = 1; k < points.size(); ++k) seg(points[k - 1], points[k], face.colour & 0x0F);
          } else {
            fill(points, face.colour);
          }
        }
      }
      continue;
    }
    std::vector<P> placed;
    for (const auto& v : part.vertices) {
      // Kind 0 vertices are only shifted by the position; the others are rotated and offset by the
      // part first.
      if (part.kind == 0) {
        placed.push_back(at(double{1} * v[0] + position.x, double{1} * v[1] + position.y));
      } else {
        const double yaw = part.source == 1 || part.source == 3 ? part.yaw : 0;
        const Vec3d t = rotate_local({double(v[0]), double(v[1]), double(v[2])}, yaw, part.pitch, part.roll);
        placed.push_back(at(part.x + position.x + t.x, part.y + position.y + t.y));
      }
    }
    for (const Prim& prim : part.prims) {
      points.clear();
      for (uint32_t k = 0; k < prim.count; ++k) {
        const size_t i = size_t{prim.first} + k;
        if (i < part.indices.size() && part.indices[i] < placed.size()) points.push_back(placed[part.indices[i]]);
      }
      if (prim.kind == 2) {
        if (points.size() >= 2) seg(points[0], points[1], prim.colour & 0x0F);
      } else {
        fill(points, prim.colour);
      }
    }
  }
}

void TopDown::seg(P a, P b, uint8_t colour) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double span = std::max(std::fabs(dx), std::fabs(dy));
  // Keeps the int conversion in range and the number of steps bounded.
  if (!std::isfinite(span) || span > 1e7) return;
  const int m = static_cast<int>(span);
  const uint32_t rgb = kPalette[colour & 0x0F];
  // m + 1 steps keep each one under a pixel: a span of 10.5 gives 11 steps and 12 points, both
  // ends included.
  for (int j = 0; j <= m + 1; ++j) {
    const double x = a.x + dx * j / (m + 1), y = a.y + dy * j / (m + 1);
    if (x < -1e9 || x > 1e9 || y < -1e9 || y > 1e9) continue;
    put(static_cast<int>(x), static_cast<int>(y), rgb);
  }
}

void TopDown::fill(const std::vector<P>& points, uint8_t colour) {
  const uint8_t a = colour & 0x0F, b = (colour >> 4) & 0x0F;
  if (points.size() == 2) {
    seg(points[0], points[1], a);
    return;
  }
  if (points.size() < 2) return;
  double min_y = points[0].y, max_y = points[0].y;
  for (const P& p : points) {
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  if (!std::isfinite(min_y) || !std::isfinite(max_y)) return;
  // Starts at the first row whose centre is not above the shape: a min_y of 3.2 gives row 3,
  // centre 3.5.
  const int first = static_cast<int>(std::max(std::ceil(min_y - 0.5), double(dirty[1])));
  const int last = static_cast<int>(std::min(std::trunc(max_y), double(dirty[3] - 1)));
  // A non-zero high nibble that differs from the low one makes a checkerboard: 0x2A alternates
  // colours 10 and 2.
  const bool pair = b != a && colour >= 16;
  std::vector<double> crossings;
  for (int row = first; row <= last; ++row) {
    const double s = row + 0.5;
    crossings.clear();
    for (size_t j = 0; j < points.size(); ++j) {
      const P& p = points[j];
      const P& q = points[(j + 1) % points.size()];
      // The half-open test counts a vertex lying on the row's centre line consistently, so
      // crossings pair up, and it skips level edges, which would divide by zero below.
      if ((p.y <= s) == (q.y <= s)) continue;
      const double x = p.x + (s - p.y) * (q.x - p.x) / (q.y - p.y);
      crossings.push_back(std::isfinite(x) ? std::clamp(x, -1.0, double(width) + 1) : -1.0);
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Fills pixels whose centres lie between the crossings: 2.3 to 5.7 gives columns 2 to 5.
      const double from = std::max(std::ceil(crossings[k] - 0.5), double(dirty[0]));
      const double to = std::min(std::floor(crossings[k + 1] - 0.5), double(dirty[2] - 1));
      for (int column = static_cast<int>(from); column <= static_cast<int>(to); ++column)
        put(column, row, kPalette[pair && (row + column) % 2 == 0 ? b : a]);
    }
  }
}

std::vector<uint32_t> TopDown::thumbnail(const World& world, int type, int size, uint32_t background) {
  TopDown picture(world, size, 1, 1);
  picture.set_cell(0, 0, Cell{static_cast<uint8_t>(type), 0});
  std::fill(picture.pixels.begin(), picture.pixels.end(), background);
  // Calls draw_window directly, so the rectangle must be set by hand; no ground or grid is painted
  // and the background shows around the object.
  picture.dirty = {0, 0, picture.width, picture.height};
  picture.draw_window(0, 0, 1, 1);
  return picture.pixels;
}

}  // namespace zolta::enhanced
