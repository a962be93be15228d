// Triangle emission: camera-space polygons and lines clipped at the near plane,
// projected, layered and written into the Scene, and ground lines drawn as ribbons.
#include <algorithm>
#include <cmath>

#include "enhanced/scene_builder_impl.h"

namespace zolta::enhanced {
namespace {

// Polygons arrive either as camera points through emit_polygon or, already projected, through
// emit_indexed, which falls back to emit_polygon when a corner is nearer than depth 1. Lines enter
// at emit_segment, which first offers them to emit_ribbon and otherwise has emit_quad_2d widen
// them into a quad, going through emit_line when an end needs clipping. The methods share state:
// snap and layer_scale must be reset and assigned before a shape's depths are computed, and
// fixed_width and ribbon_mode are set just around the calls they affect. The window, centre and
// mirror sign from setup must be in place first.
constexpr float kVehicleLineScale = 1.0006510f;

// The opacity argument fills the alpha of both colours; the alpha in the SceneColour itself is not
// read.
SceneVertex vertex(float x, float y, float depth, const SceneColour& c, float opacity) {
  SceneVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.color[0] = c.color[0];
  v.color[1] = c.color[1];
  v.color[2] = c.color[2];
  v.color[3] = opacity;
  v.depth = depth;
  v.color2[0] = c.color2[0];
  v.color2[1] = c.color2[1];
  v.color2[2] = c.color2[2];
  v.color2[3] = opacity;
  v.dither = c.dither;
  return v;
}

// Newell's plane of the points into a plane layer (no geometry when degenerate).
void plane_layer(Layer& layer, const geometry::P3* pts, int n) {
  float nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
  for (int i = 0; i < n; ++i) {
    const geometry::P3& p = pts[(i + n - 1) % n];
    const geometry::P3& c = pts[i];
    // Summing over all edges copes with corners that lie in a row, and the length of the sum is
    // twice the area: a unit square facing the viewer gives nz = 2.
    nx += (p.y - c.y) * (p.z + c.z);
    ny += (p.z - c.z) * (p.x + c.x);
    nz += (p.x - c.x) * (p.y + c.y);
    cx += c.x;
    cy += c.y;
    cz += c.z;
  }
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Written as a negation so that a NaN length is treated as degenerate too.
  if (!(len > 1e-6f)) return;
  layer.kind = 1;
  layer.dir[0] = nx / len;
  layer.dir[1] = ny / len;
  layer.dir[2] = nz / len;
  layer.p[0] = cx / static_cast<float>(n);
  layer.p[1] = cy / static_cast<float>(n);
  layer.p[2] = cz / static_cast<float>(n);
  layer.d = layer.dir[0] * layer.p[0] + layer.dir[1] * layer.p[1] + layer.dir[2] * layer.p[2];
}

}  // namespace

void SceneBuilder::Impl::emit_polygon(const geometry::P3* points, int n, const uint16_t* tris, uint32_t count,
                                      const SceneColour& colour, float opacity) {
  if (n <= 0 || scene == nullptr) return;
  // Matches the fixed arrays below; the indices are clamped to the last kept point, so none can
  // run past them.
  n = std::min(n, 256);
  // Depth is a reciprocal, so larger means nearer, and ground or depthless shapes get 0. With snap
  // on, the point slides along its view ray onto snap_plane: plane z = 100 and a point at 98 give
  // t = 1.02 and z = 100. Shifts of 10 percent or more are refused, which keeps a plane seen
  // nearly edge-on from throwing points far off.
  auto depth_of = [&](float x, float y, float z) {
    if (ground_mode || no_depth) return 0.0f;
    if (snap) {
      const float s = snap_plane[0] * x + snap_plane[1] * y + snap_plane[2] * z;
      if (std::fabs(s) >= 1e-6f) {
        const float t = snap_plane[3] / s;
        if (t > 0.9f && t < 1.1f) z *= t;
      }
    }
    return layer_scale / std::max(1.0f, z);
  };
  // Clears what the previous shape left behind, then passes this one to assign_layer with its
  // screen outline. It has to run before depth_of, which reads snap and layer_scale.
  auto layer_step = [&](const float* xs, const float* ys, int m) {
    snap = false;
    layer_scale = 1;
    if (ground_mode || no_depth) return;
    if (vehicle_mode) return;
    Layer layer;
    plane_layer(layer, points, n);
    assign_layer(layer, xs, ys, m);
  };
  // Despite the name, this is true when all points are at depth 1 or beyond, so that none needs
  // clipping.
  bool all_near = true;
  for (int i = 0; i < n; ++i) all_near = all_near && points[i].z >= 1;
  if (all_near) {
    float xs[256], ys[256];
    unsigned code = 15;
    for (int i = 0; i < n; ++i) {
      xs[i] = centre_x + mirror_sign * 256.0f * points[i].x / points[i].z;
      ys[i] = centre_y + 256.0f * points[i].y / points[i].z;
      unsigned c = 0;
      if (xs[i] < clip_left) c |= 1;
      if (xs[i] > clip_right) c |= 2;
      if (ys[i] < clip_top) c |= 4;
      if (ys[i] > clip_bottom) c |= 8;
      code &= c;
    }
    // A bit survives only if all points are beyond the same edge, so the polygon cannot show.
    // Leaving here also keeps it from reaching assign_layer.
    if (code) return;
    layer_step(xs, ys, n);
    const int32_t base = static_cast<int32_t>(scene->vertices.size());
    for (int i = 0; i < n; ++i)
      scene->vertices.push_back(vertex(xs[i], ys[i], depth_of(points[i].x, points[i].y, points[i].z), colour, opacity));
    for (uint32_t t = 0; t < count * 3; ++t) scene->indices.push_back(base + std::min<int32_t>(tris[t], n - 1));
    scene->stats.triangles += count;
    return;
  }
  // Clipping takes two passes, because the layer needs the extent of the whole polygon before any
  // depth is known. The scratch list holds, for each clipped triangle, a corner count and then
  // five floats per corner: screen x and y, and camera x, y and z.
  clip_scratch.clear();
  if (count == 0) return;
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (uint32_t t = 0; t < count; ++t) {
    // Cutting a triangle with one plane leaves at most four corners.
    geometry::P3 in[3], out[4];
    for (int c = 0; c < 3; ++c) in[c] = points[std::min<int>(tris[t * 3 + static_cast<uint32_t>(c)], n - 1)];
    int m = 0;
    for (int e = 0; e < 3; ++e) {
      const geometry::P3& p = in[e];
      const geometry::P3& q = in[(e + 1) % 3];
      if (p.z >= 1) out[m++] = p;
      if ((p.z >= 1) != (q.z >= 1)) {
        // The ends lie on opposite sides of depth 1, so the divisor is not zero: depths -3 and 5
        // give s = 0.5. The new depth is written as exactly 1 to avoid rounding below it.
        const float s = (1 - p.z) / (q.z - p.z);
        out[m++] = {p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s, 1.0f};
      }
    }
    if (m < 3) continue;
    clip_scratch.push_back(static_cast<float>(m));
    for (int k = 0; k < m; ++k) {
      const float sx = centre_x + mirror_sign * 256.0f * out[k].x / out[k].z;
      const float sy = centre_y + 256.0f * out[k].y / out[k].z;
      x0 = std::min(x0, sx);
      y0 = std::min(y0, sy);
      x1 = std::max(x1, sx);
      y1 = std::max(y1, sy);
      clip_scratch.insert(clip_scratch.end(), {sx, sy, out[k].x, out[k].y, out[k].z});
    }
  }
  if (clip_scratch.empty()) return;
  // The bounding rectangle of the clipped parts stands in for the outline.
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  layer_step(xs, ys, 4);
  for (size_t at = 0; at < clip_scratch.size();) {
    const int m = static_cast<int>(clip_scratch[at++]);
    const int32_t first = static_cast<int32_t>(scene->vertices.size());
    for (int k = 0; k < m; ++k, at += 5) {
      const float* f = &clip_scratch[at];
      scene->vertices.push_back(vertex(f[0], f[1], depth_of(f[2], f[3], f[4]), colour, opacity));
    }
    // Clipped parts are convex, so a fan from the first corner covers them; a four-cornered part
    // adds two triangles.
    for (int k = 1; k + 1 < m; ++k) {
      scene->indices.insert(scene->indices.end(), {first, first + k, first + k + 1});
      ++scene->stats.triangles;
    }
  }
}

void SceneBuilder::Impl::emit_line(const geometry::P3& a, const geometry::P3& b, const SceneColour& colour) {
  if (a.z < 1 && b.z < 1) return;
  V3 p{a.x, a.y, a.z}, q{b.x, b.y, b.z};
  // The test above leaves at least one end at depth 1 or beyond, so at most one cut runs and its
  // far end is always in front.
  auto cut = [](V3& near, const V3& far) {
    const float t = (1 - near.z) / (far.z - near.z);
    near = {near.x + (far.x - near.x) * t, near.y + (far.y - near.y) * t, 1.0f};
  };
  if (p.z < 1) cut(p, q);
  if (q.z < 1) cut(q, p);
  const V3 sp = project_point(p), sq = project_point(q);
  emit_quad_2d(p, q, sp.x, sp.y, sq.x, sq.y, colour);
}

void SceneBuilder::Impl::emit_quad_2d(const V3& a, const V3& b, float ax, float ay, float bx, float by,
                                      const SceneColour& colour) {
  if (scene == nullptr || options == nullptr) return;
  if ((ax < clip_left && bx < clip_left) || (ax > clip_right && bx > clip_right) ||
      (ay < clip_top && by < clip_top) || (ay > clip_bottom && by > clip_bottom))
    return;
  // Screen positions are in window units; these factors turn them into output pixels, in which
  // line lengths and widths are measured.
  const float sx = std::max(options->scale_x, 0.001f), sy = std::max(options->scale_y, 0.001f);
  float dx = (bx - ax) * sx, dy = (by - ay) * sy;
  float len = std::sqrt(dx * dx + dy * dy);
  if (!(len >= options->min_line_length) && !keep_short) {
    ++scene->stats.lines_dropped;
    return;
  }
  const float w0 = options->line_width;
  float ha, hb;
  if (fixed_width) {
    ha = hb = w0 * 0.5f;
  } else {
    const float s = std::max(sx, sy);
    const float lo = std::max(0.25f * s, w0), hi = std::max(options->line_max_width * s, lo);
    // Width shrinks with distance: a world width of 2 at scale 4 and depth 512 gives 4 pixels,
    // before the limits. hi is never below lo, as std::clamp requires.
    auto width = [&](float z) { return std::clamp(options->line_world_width * 256.0f * s / std::max(1.0f, z), lo, hi); };
    ha = width(a.z) * 0.5f;
    hb = width(b.z) * 0.5f;
  }
  const float hm = std::max(ha, hb);
  float pax = ax, pay = ay, pbx = bx, pby = by;
  // A line shorter than its width is stretched about its midpoint to a length equal to that width,
  // so 1 pixel long and 3 wide becomes 3 by 3. A line with almost no length is taken as
  // horizontal, since it has no direction to keep.
  if (2 * hm > len) {
    float ux = 1, uy = 0;
    if (len > 1e-4f) {
      ux = dx / len;
      uy = dy / len;
    }
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    pax = mx - ux * hm / sx;
    pay = my - uy * hm / sy;
    pbx = mx + ux * hm / sx;
    pby = my + uy * hm / sy;
    dx = ux * 2 * hm;
    dy = uy * 2 * hm;
    len = 2 * hm;
  }
  const float nx = -dy / len, ny = dx / len;
  // The normal is worked out in pixels and divided by each scale, so the width holds when the two
  // scales differ. Corners 0 and 1 belong to end a, 2 and 3 to end b, which the depth choice below
  // relies on.
  const float xs[4] = {pax + ha * nx / sx, pax - ha * nx / sx, pbx - hb * nx / sx, pbx + hb * nx / sx};
  const float ys[4] = {pay + ha * ny / sy, pay - ha * ny / sy, pby - hb * ny / sy, pby + hb * ny / sy};
  snap = false;
  float za = a.z, zb = b.z;
  float scale = 1;
  if (!(ground_mode || no_depth)) {
    if (vehicle_mode) {
      // Slightly raises the reciprocal depth, so at depth 1000 a line counts as if at about
      // 999.35, just in front of a surface it lies on.
      scale = kVehicleLineScale;
    } else {
      Layer layer;
      const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
      const float l = std::sqrt(ex * ex + ey * ey + ez * ez);
      if (l > 1e-6f) {
        layer.kind = 2;
        layer.dir[0] = ex / l;
        layer.dir[1] = ey / l;
        layer.dir[2] = ez / l;
        layer.p[0] = a.x, layer.p[1] = a.y, layer.p[2] = a.z;
        layer.q[0] = b.x, layer.q[1] = b.y, layer.q[2] = b.z;
        layer.length = l;
        // The tolerance grows slowly with distance: 8 close to the eye and 10 at depth 10000.
        layer.tolerance = 2 * (4 + 0.0001f * std::max(std::fabs(a.z), std::fabs(b.z)));
      }
      assign_layer(layer, xs, ys, 4);
      scale = layer_scale;
      if (snap) {
        // Follows the snapping rule of depth_of, but changes only the local depths; the corners'
        // screen positions stay as they are.
        auto fix = [&](const V3& p, float& z) {
          const float s = snap_plane[0] * p.x + snap_plane[1] * p.y + snap_plane[2] * p.z;
          if (std::fabs(s) >= 1e-6f) {
            const float t = snap_plane[3] / s;
            if (t > 0.9f && t < 1.1f) z *= t;
          }
        };
        fix(a, za);
        fix(b, zb);
      }
    }
  }
  const bool flat = ground_mode || no_depth;
  const float da = flat ? 0 : scale / std::max(1.0f, za), db = flat ? 0 : scale / std::max(1.0f, zb);
  const int32_t base = static_cast<int32_t>(scene->vertices.size());
  for (int i = 0; i < 4; ++i) scene->vertices.push_back(vertex(xs[i], ys[i], i < 2 ? da : db, colour, line_alpha));
  scene->indices.insert(scene->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  scene->stats.triangles += 2;
  ++scene->stats.line_quads;
}

void SceneBuilder::Impl::emit_indexed(const V3* camera, const P2* screen, const uint16_t* corners, int n,
                                      const uint16_t* tris, uint32_t count, const SceneColour& colour, float opacity) {
  if (n < 1 || scene == nullptr) return;
  // The arrays in the layer step hold 600 entries, so gather must not grow beyond that unless they
  // do.
  n = std::min<int>(n, static_cast<int>(gather.size()));
  bool near = false;
  for (int i = 0; i < n; ++i) {
    const V3& p = camera[corners[i]];
    gather[static_cast<size_t>(i)] = {p.x, p.y, p.z};
    near = near || p.z < 1;
  }
  // One corner in front of depth 1 makes its screen point unusable, so the whole polygon is
  // projected again from camera space.
  if (near) {
    emit_polygon(gather.data(), n, tris, count, colour, opacity);
    return;
  }
  unsigned code = 15;
  for (int i = 0; i < n; ++i) {
    const P2& s = screen[corners[i]];
    unsigned c = 0;
    if (s.x < clip_left) c |= 1;
    if (s.x > clip_right) c |= 2;
    if (s.y < clip_top) c |= 4;
    if (s.y > clip_bottom) c |= 8;
    code &= c;
  }
  if (code) return;
  snap = false;
  layer_scale = 1;
  if (!(ground_mode || no_depth || vehicle_mode)) {
    Layer layer;
    plane_layer(layer, gather.data(), n);
    float xs[600], ys[600];
    for (int i = 0; i < n; ++i) {
      xs[i] = screen[corners[i]].x;
      ys[i] = screen[corners[i]].y;
    }
    assign_layer(layer, xs, ys, n);
  }
  const int32_t base = static_cast<int32_t>(scene->vertices.size());
  for (int i = 0; i < n; ++i) {
    // Uses the same depth rule as emit_polygon, so a polygon keeps consistent depths when it moves
    // from one path to the other.
    const geometry::P3& p = gather[static_cast<size_t>(i)];
    float depth = 0;
    if (!(ground_mode || no_depth)) {
      float z = p.z;
      if (snap) {
        const float a = snap_plane[0] * p.x + snap_plane[1] * p.y + snap_plane[2] * p.z;
        if (std::fabs(a) >= 1e-6f) {
          const float r = snap_plane[3] / a;
          if (r > 0.9f && r < 1.1f) z *= r;
        }
      }
      depth = layer_scale / std::max(1.0f, z);
    }
    const P2& s = screen[corners[i]];
    scene->vertices.push_back(vertex(s.x, s.y, depth, colour, opacity));
  }
  for (uint32_t t = 0; t < count * 3; ++t) scene->indices.push_back(base + std::min<int32_t>(tris[t], n - 1));
  scene->stats.triangles += count;
}

void SceneBuilder::Impl::emit_segment(const V3* camera, const P2* screen, uint16_t a, uint16_t b,
                                      const SceneColour& colour) {
  const V3& pa = camera[a];
  const V3& pb = camera[b];
  const bool both_near = pa.z >= 1 && pb.z >= 1;
  // Screen points are trusted for this early test only when both ends are at depth 1 or beyond.
  if (both_near) {
    const P2& sa = screen[a];
    const P2& sb = screen[b];
    if ((sa.x < clip_left && sb.x < clip_left) || (sa.x > clip_right && sb.x > clip_right) ||
        (sa.y < clip_top && sb.y < clip_top) || (sa.y > clip_bottom && sb.y > clip_bottom))
      return;
  }
  if (ribbons_on) {
    // A result of 0 means an ordinary line, 1 means the ribbon is complete, and 2 asks for a line
    // of constant width, either instead of the ribbon or on top of it.
    const int r = emit_ribbon(pa, pb, colour);
    if (r == 1) return;
    fixed_width = r == 2;
  } else {
    fixed_width = false;
  }
  if (both_near)
    emit_quad_2d(pa, pb, screen[a].x, screen[a].y, screen[b].x, screen[b].y, colour);
  else
    emit_line({pa.x, pa.y, pa.z}, {pb.x, pb.y, pb.z}, colour);
  // Cleared again so that lines sent straight to emit_quad_2d or emit_line get perspective width.
  fixed_width = false;
}

int SceneBuilder::Impl::emit_ribbon(const V3& a, const V3& b, const SceneColour& colour) {
  if (options == nullptr) return 0;
  const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len >= 0.001f)) return 0;
  // The line must be nearly level: one of length 100 may rise by at most 5.5.
  if (std::fabs(d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) > 0.05f * len + 0.5f) return 0;
  // up is the world's vertical axis in camera space, so this is the height above the camera;
  // adding cam_z gives a world height to compare with the ground.
  const float height = a.x * up[0] + a.y * up[1] + a.z * up[2];
  if (!(std::fabs(height + static_cast<float>(cam_z) - ground_z) <= 4)) return 0;
  const float width = options->ribbon_width;
  // The depth at which the ribbon is about one pixel wide: width 8 at scale 3 gives 6144.
  const float far = 256.0f * width * std::max(options->scale_x, options->scale_y);
  if (a.z > far && b.z > far) return 2;
  // The cross product with up points sideways along the ground, so the ribbon lies flat rather
  // than facing the viewer.
  const float e[3] = {d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
  const float el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (!(el >= 0.000001f)) return 0;
  const float h[3] = {e[0] * width * 0.5f / el, e[1] * width * 0.5f / el, e[2] * width * 0.5f / el};
  // Estimates the width in pixels at one end from the derivative of x / z: s is the line's
  // direction on screen, h that of the half width, and their cross product over the length of s is
  // the part across the line. Very near points count as wide, since the estimate breaks down
  // there.
  auto screen_width = [&](const V3& p) {
    if (p.z < 2) return 1e9f;
    const float m = 256.0f / (p.z * p.z);
    const float sx = (d[0] * p.z - d[2] * p.x) * m * options->scale_x, sy = (d[1] * p.z - d[2] * p.y) * m * options->scale_y;
    const float hx = (h[0] * p.z - h[2] * p.x) * m * options->scale_x, hy = (h[1] * p.z - h[2] * p.y) * m * options->scale_y;
    const float sl = std::sqrt(sx * sx + sy * sy);
    if (sl >= 0.000001f) return 2 * std::fabs(sx * hy - sy * hx) / sl;
    return 2 * std::sqrt(hx * hx + hy * hy);
  };
  const float wa = screen_width(a), wb = screen_width(b);
  if (wa < 1 && wb < 1) return 2;
  const geometry::P3 quad[4] = {{a.x - h[0], a.y - h[1], a.z - h[2]},
                                {a.x + h[0], a.y + h[1], a.z + h[2]},
                                {b.x + h[0], b.y + h[1], b.z + h[2]},
                                {b.x - h[0], b.y - h[1], b.z - h[2]}};
  static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  ribbon_mode = true;
  emit_polygon(quad, 4, kQuad, 2, colour, 1.0f);
  ribbon_mode = false;
  // When one end is thinner than a pixel, the constant-width line is drawn over the ribbon as
  // well, so that the thin end does not fade out.
  return std::min(wa, wb) >= 1 ? 1 : 2;
}

}  // namespace zolta::enhanced
