// The 3D picture of the object editor: ground grid, faces, lines, outlines, the
// symmetry plane, vertex markers, the pivot, snap guides and axis triads of every view.
#include <algorithm>
#include <cmath>
#include <set>

#include "enhanced/geometry.h"
#include "game/models/model_edit.h"
#include "ui/object_editor/editor.h"
#include "ui/object_editor/scene_maker.h"

namespace zolta::ui {
namespace {

using Layer = SceneMaker::Layer;

constexpr uint32_t kBackground = 0x1A2238;
constexpr uint32_t kGridLine = 0x28304E;
constexpr uint32_t kGridFourth = 0x34406A;
constexpr uint32_t kHighlight = 0xFFC23C;
constexpr uint32_t kEdge = 0x101010;
constexpr uint32_t kMarker = 0xB0B8C8;
constexpr uint32_t kMarkerHover = 0xFFFFFF;
constexpr uint32_t kSymmetryPlane = (47u << 16) | (168u << 8) | 184u;
// The light falls along (2, -5, -3), normalised.
constexpr double kLight[3] = {0.3244428422615251, -0.8111071056538127, -0.48666426339228763};

enhanced::SceneColour rgb_colour(uint32_t rgb) {
  enhanced::SceneColour c;
  c.color[0] = float((rgb >> 16) & 0xFF) / 255.0f;
  c.color[1] = float((rgb >> 8) & 0xFF) / 255.0f;
  c.color[2] = float(rgb & 0xFF) / 255.0f;
  return c;
}

// An axis colour laid 55 % over the background, channel by channel.
uint32_t axis_on_background(uint32_t rgb) {
  // Works on one byte at a time, so the channels can't carry into each other. A red of 255 over
  // the background's 26 gives 140.25 + 11.7, rounded to 152.
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double c = (rgb >> shift) & 0xFF, b = (kBackground >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(0.55 * c + 0.45 * b)) << shift;
  }
  return out;
}

Point3 to_point(const game::ModelData::Vertex& v) { return {double(v[0]), double(v[1]), double(v[2])}; }

// The distance from the eye measured along the view direction, not in a straight line; it is
// negative for a point behind the eye.
double view_depth(const View& v, const Point3& p) {
  return v.forward[0] * (p[0] - v.eye[0]) + v.forward[1] * (p[1] - v.eye[1]) + v.forward[2] * (p[2] - v.eye[2]);
}

// A segment between two model points drawn as a screen line; cut at depth 2 in front
// of a perspective eye.
void world_segment(SceneMaker& maker, const View& v, Point3 a, Point3 b, const enhanced::SceneColour& colour,
                   float width, Layer layer) {
  // Both ends are taken by value, so the cut below moves local copies and leaves the caller's
  // points alone.
  double da = view_depth(v, a), db = view_depth(v, b);
  // Flat views project without dividing by depth and need no cut. In perspective, a line wholly
  // nearer than 2 is dropped, and one that crosses that depth is shortened to it.
  if (!v.flat) {
    if (da < 2 && db < 2) return;
    if (da < 2 || db < 2) {
      Point3& near = da < 2 ? a : b;
      const Point3& far = da < 2 ? b : a;
      const double dn = da < 2 ? da : db, df = da < 2 ? db : da;
      // The share of the way from the near end to the far one at which the depth is 2. With depths
      // of -2 and 6, t is 4 / 8, so the near end moves to the middle of the segment.
      const double t = (2 - dn) / (df - dn);
      for (int k = 0; k < 3; ++k) near[k] += (far[k] - near[k]) * t;
      (da < 2 ? da : db) = 2;
    }
  }
  float xa = 0, ya = 0, xb = 0, yb = 0;
  double pa = 0, pb = 0;
  if (!v.project(a, xa, ya, pa) || !v.project(b, xb, yb, pb)) return;
  // The last argument is the sorting key, the mean depth of the two ends after the cut; faces use
  // the mean of their three corners in the same way.
  maker.line(xa, ya, pa, xb, yb, pb, colour, width, layer, (da + db) / 2);
}

void square(SceneMaker& maker, float x, float y, float half, const enhanced::SceneColour& colour) {
  const auto a = scene_corner(x - half, y - half, colour.color, 1, SceneMaker::kOverlayDepth);
  const auto b = scene_corner(x + half, y - half, colour.color, 1, SceneMaker::kOverlayDepth);
  const auto c = scene_corner(x + half, y + half, colour.color, 1, SceneMaker::kOverlayDepth);
  const auto d = scene_corner(x - half, y + half, colour.color, 1, SceneMaker::kOverlayDepth);
  maker.put({0, {a, b, c}}, Layer::Overlay);
  maker.put({0, {a, c, d}}, Layer::Overlay);
}

}  // namespace

// Rebuilds the whole picture from the shown model, view by view, and refills screen[i] on the way
// with the projected vertices and the face triangles of each view. The bounding box and the pick
// sets are made once before the loop, since the views share them. Each drawing step names a layer,
// which decides what it may cover.
void Editor::build_scene() {
  const game::ModelData& m = shown();
  const int s = ui_scale;
  const float fs = static_cast<float>(s);
  scene.vertices.clear();
  scene.indices.clear();
  scene.stats = {};
  // The part of the window left between the panels, in window pixels: 166 from the left, 53 from
  // the top, and 150 and 30 short of the right and bottom edges. The 150 and the 53 match where
  // draw_panel places the side panel.
  scene.clip = {static_cast<int32_t>(166 * s + ui_x), static_cast<int32_t>(53 * s + ui_y),
                static_cast<int32_t>((ui_w - 150) * s + ui_x), static_cast<int32_t>((ui_h - 30) * s + ui_y)};
  SceneMaker maker(scene);

  const std::set<uint16_t> faces_picked(picked_faces.begin(), picked_faces.end());
  const std::set<uint16_t> vertices_picked(picked_vertices.begin(), picked_vertices.end());
  const std::set<uint16_t> selection = selected_vertices();

  const size_t nv = m.vertices.size();
  // The box starts at vertex 4, leaving out the reference frame. A model with nothing beyond the
  // frame has no box, and then no symmetry plane is drawn.
  bool have_box = nv > 4;
  Point3 lo{0, 0, 0}, hi{0, 0, 0};
  for (size_t j = 4; j < nv; ++j)
    for (int a = 0; a < 3; ++a) {
      const double c = m.vertices[j][a];
      // The first vertex sets both bounds. Starting from the zeros above would stretch the box to
      // the origin for a model that lies away from it.
      lo[a] = j == 4 ? c : std::min(lo[a], c);
      hi[a] = j == 4 ? c : std::max(hi[a], c);
    }

  std::vector<enhanced::geometry::P3> corners;
  std::vector<uint16_t> triangles;
  for (int i = 0; i < 4; ++i) {
    if (!view_shown[i]) continue;
    const View& v = views[i];
    const Viewport& port = viewports[i];
    ScreenCache& cache = screen[i];
    maker.clip = v.rect;
    // A depth of -1 marks a vertex that isn't projected. The cache is reset before the test for an
    // empty view, so such a view doesn't keep the points and triangles of an earlier picture.
    cache.points.assign(nv, {0, 0, -1});
    cache.tris.clear();
    // A view without area (a tiny window) shows nothing.
    if (!(v.rect[2] > v.rect[0]) || !(v.rect[3] > v.rect[1])) continue;

    // Grid.
    const double k = v.flat ? v.scale : v.focal / port.distance;
    if (k > 0 && std::isfinite(k)) {
      // The spacing starts at four grid_base and is doubled until lines are at least 10 pixels
      // apart, or halved while they are more than 48 apart, both times ui_scale. With grid_base 4,
      // a scale of 1 and k = 0.5, a step of 16 covers 8 pixels, so it becomes 32, covering 16.
      // Halving stops below 2, which keeps the step at 1 or more.
      double step = std::max(4 * grid_base, 1);
      for (int n = 0; n < 64 && step * k < 10 * s; ++n) step *= 2;
      for (int n = 0; n < 64 && step >= 2 && step * k > 48 * s; ++n) step /= 2;
      // The two model axes that span the grid: x and z for the ground by default, x and y seen
      // from front or back, z and y seen from the sides.
      int ax0 = 0, ax1 = 2;
      const ViewKind kind = port.kind;
      if (kind == ViewKind::Front || kind == ViewKind::Back) {
        ax0 = 0;
        ax1 = 1;
      } else if (kind == ViewKind::Left || kind == ViewKind::Right) {
        ax0 = 2;
        ax1 = 1;
      }
      double min0, max0, min1, max1;
      if (kind == ViewKind::Perspective || kind == ViewKind::Free || kind == ViewKind::Isometric) {
        // Views that can look at the ground from an angle get a square round the origin, large
        // enough for the model and for at least eight steps each way.
        const double r = std::max(1.6 * radius, 8 * step);
        min0 = min1 = -r;
        max0 = max1 = r;
      } else {
        // Half the view's diagonal in model units, which reaches the corners from the target
        // whatever the view's proportions. A view of 300 by 400 pixels at scale 2 gives 500 / 2 /
        // 2 = 125.
        const double h = std::hypot(double(v.rect[2]) - v.rect[0], double(v.rect[3]) - v.rect[1]) / 2 / v.scale;
        min0 = port.target[ax0] - h;
        max0 = port.target[ax0] + h;
        min1 = port.target[ax1] - h;
        max1 = port.target[ax1] + h;
      }
      // Limits the number of lines over both directions together to about 160 by widening the
      // step.
      for (int n = 0; n < 64 && ((max0 - min0) + (max1 - min1)) / step > 160; ++n) step *= 2;
      for (int pass = 0; pass < 2; ++pass) {
        const int along = pass == 0 ? ax0 : ax1, across = pass == 0 ? ax1 : ax0;
        const double lo_a = pass == 0 ? min0 : min1, hi_a = pass == 0 ? max0 : max1;
        const double lo_b = pass == 0 ? min1 : min0, hi_b = pass == 0 ? max1 : max0;
        // The range is widened to whole multiples of the step, so the lines stay fixed to the
        // model's origin and don't slide along when the target moves.
        const double first = std::floor(lo_a / step) * step, last = std::ceil(hi_a / step) * step;
        // The half step on top makes sure that the last line is drawn even when repeated adding
        // has left p slightly above it.
        for (double p = first; p <= last + step * 0.5; p += step) {
          const long j = std::lround(p / step);
          // Counted from the origin, every fourth line is brighter. The line through zero takes
          // the colour of the axis it runs along, which is the other one than p is measured on: at
          // x = 0 on the ground, that of z.
          uint32_t colour = j % 4 == 0 ? kGridFourth : kGridLine;
          if (j == 0) colour = axis_on_background(kAxisColour[across]);
          Point3 a{0, 0, 0}, b{0, 0, 0};
          a[along] = b[along] = p;
          a[across] = lo_b;
          b[across] = hi_b;
          world_segment(maker, v, a, b, rgb_colour(colour), fs, Layer::Behind);
        }
      }
    }

    // Projection.
    for (size_t j = 0; j < nv; ++j) {
      float x = 0, y = 0;
      double d = 0;
      // A vertex that can't be projected keeps its -1, which the test below turns into not
      // visible.
      if (v.project(to_point(m.vertices[j]), x, y, d)) cache.points[j] = {x, y, static_cast<float>(d)};
    }
    // Also checks the index. In perspective, a vertex nearer than 1 counts as not visible, so that
    // triangles and markers close to the eye aren't blown up over the view.
    auto visible = [&](uint16_t j) { return j < nv && cache.points[j][2] >= 0 && (v.flat || cache.points[j][2] >= 1); };

    // Faces.
    for (size_t f = 0; f < m.faces.size(); ++f) {
      const auto& face = m.faces[f];
      const uint8_t c = face.colour;
      enhanced::SceneColour base = enhanced::ega_colour(c & 15);
      // A value above 15 holds two colours, one in each half of the byte, and is shown as their
      // mean: 0x21 mixes colours 1 and 2.
      if (c > 15) {
        const auto second = enhanced::ega_colour(c >> 4);
        for (int k2 = 0; k2 < 3; ++k2) base.color[k2] = (base.color[k2] + second.color[k2]) / 2;
      }
      // The hidden bit is tested first, so a face with both bits gets the fainter 0.3.
      const float alpha = (face.flags & 0x4000) ? 0.3f : (face.flags & 0x8000) ? 0.6f : 1.0f;
      const bool picked = faces_picked.count(static_cast<uint16_t>(f)) != 0;
      if (picked) {
        const float tint[3] = {0.38f, 0.5f, 0.12f};
        // Halving the colour before adding the tint keeps each channel at 1 or below, as the
        // largest part of the tint is 0.5. The hover colour below works alike with 0.75 and 0.25.
        for (int k2 = 0; k2 < 3; ++k2) base.color[k2] = base.color[k2] * 0.5f + tint[k2];
      } else if (hover_view == i && hover_face == static_cast<int>(f)) {
        for (int k2 = 0; k2 < 3; ++k2) base.color[k2] = base.color[k2] * 0.75f + 0.25f;
      }
      for (const auto& polygon : face.polygons) {
        bool bad = false;
        for (uint16_t p : polygon) bad = bad || p >= nv;
        // One missing vertex drops the whole polygon, since the code below indexes the vertices
        // without another check.
        if (bad) continue;
        if (face.flags & 0x000C) {
          // Starts at the second corner and joins each to the one before, so the line stays open.
          // These polygons add no triangles to the cache.
          for (size_t j = 1; j < polygon.size(); ++j)
            world_segment(maker, v, to_point(m.vertices[polygon[j - 1]]), to_point(m.vertices[polygon[j]]), base,
                          1.5f * fs, Layer::Sorted);
          continue;
        }
        corners.clear();
        for (uint16_t p : polygon)
          corners.push_back({float(m.vertices[p][0]), float(m.vertices[p][1]), float(m.vertices[p][2])});
        triangles.clear();
        enhanced::geometry::triangulate(corners.data(), static_cast<int>(corners.size()), triangles);
        float rgb[3] = {base.color[0], base.color[1], base.color[2]};
        if (shading && polygon.size() >= 3) {
          const auto n = game::polygon_normal(m, polygon);
          // The absolute value lights both sides of a face alike, so flipping it doesn't change
          // its brightness. For a unit normal the factor runs from 0.6, edge-on to the light, to
          // 1, facing along it.
          const double light = std::fabs(kLight[0] * n[0] + kLight[1] * n[1] + kLight[2] * n[2]) * 0.4 + 0.6;
          for (float& ch : rgb) ch = static_cast<float>(ch * light);
        }
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
          // The triangulation numbers the corners within the polygon; this turns those numbers
          // into the model's vertex indices.
          const uint16_t q[3] = {polygon[triangles[t]], polygon[triangles[t + 1]], polygon[triangles[t + 2]]};
          // Unlike lines, triangles aren't cut at the eye: one corner out of sight drops the whole
          // triangle, here and in the cache.
          if (!visible(q[0]) || !visible(q[1]) || !visible(q[2])) continue;
          SceneMaker::Item item;
          ScreenTri tri;
          double sum = 0, nearest = 1e300;
          for (int k2 = 0; k2 < 3; ++k2) {
            const auto& pt = cache.points[q[k2]];
            const double d = pt[2];
            item.corners[k2] = scene_corner(pt[0], pt[1], rgb, alpha, static_cast<float>(1.0 / d));
            sum += d;
            nearest = std::min(nearest, d);
            tri.x[k2] = pt[0];
            tri.y[k2] = pt[1];
          }
          item.key = sum / 3;
          maker.put(item, Layer::Sorted);
          // The cache keeps the depth of the nearest corner, while drawing sorts by the mean of
          // the three.
          tri.depth = nearest;
          tri.face = static_cast<int>(f);
          cache.tris.push_back(tri);
        }
        if (picked || edges) {
          const auto colour = rgb_colour(picked ? kHighlight : kEdge);
          // The modulo joins the last corner to the first, closing the outline. A picked face's
          // outline goes on the overlay, so faces in front don't hide it.
          for (size_t j = 0; j < polygon.size(); ++j)
            world_segment(maker, v, to_point(m.vertices[polygon[j]]),
                          to_point(m.vertices[polygon[(j + 1) % polygon.size()]]), colour,
                          picked ? 1.5f * fs : fs, picked ? Layer::Overlay : Layer::Sorted);
        }
      }
    }

    // Symmetry plane.
    if (symmetry && have_box) {
      // The rectangle at x = 0 stands out from the model's box by 15 % of radius, but at least 4
      // units: a radius of 100 gives 15, one of 10 gives 4.
      const double g = std::max(4.0, 0.15 * radius);
      const double y0 = lo[1] - g, y1 = hi[1] + g, z0 = lo[2] - g, z1 = hi[2] + g;
      const auto colour = rgb_colour(kSymmetryPlane);
      world_segment(maker, v, {0, y0, z0}, {0, y1, z0}, colour, fs, Layer::Sorted);
      world_segment(maker, v, {0, y1, z0}, {0, y1, z1}, colour, fs, Layer::Sorted);
      world_segment(maker, v, {0, y1, z1}, {0, y0, z1}, colour, fs, Layer::Sorted);
      world_segment(maker, v, {0, y0, z1}, {0, y0, z0}, colour, fs, Layer::Sorted);
    }

    // Vertex markers.
    if (mode == Mode::Vertices) {
      // The reference frame's vertices get no marker. A picked marker keeps its highlight under
      // the pointer, as that case is tested first.
      for (size_t j = 4; j < nv; ++j) {
        if (!visible(static_cast<uint16_t>(j))) continue;
        uint32_t colour = kMarker;
        float half = 2 * fs;
        if (vertices_picked.count(static_cast<uint16_t>(j))) {
          colour = kHighlight;
          half = 3 * fs;
        } else if (hover_view == i && hover_vertex == static_cast<int>(j)) {
          colour = kMarkerHover;
          half = 3 * fs;
        }
        square(maker, cache.points[j][0], cache.points[j][1], half, rgb_colour(colour));
      }
    }

    // Pivot cross.
    if (tool != Tool::Move && !selection.empty()) {
      // During a drag the cross stays at the pivot held by the drag. The centre worked out anew
      // could wander, as the moved vertices are rounded to model coordinates.
      const Point3 c = drag.armed ? drag.pivot : selection_centre();
      float x = 0, y = 0;
      double d = 0;
      if (v.project(c, x, y, d)) {
        const auto colour = rgb_colour(kHighlight);
        maker.line(x - 6 * fs, y, 1, x + 6 * fs, y, 1, colour, fs, Layer::Overlay, 0);
        maker.line(x, y - 6 * fs, 1, x, y + 6 * fs, 1, colour, fs, Layer::Overlay, 0);
      }
    }

    // Snap guides.
    if (drag.moved && drag.view == i && drag.grab >= 0 && static_cast<size_t>(drag.grab) < nv && !drag.guides.empty()) {
      const Point3 g = to_point(m.vertices[drag.grab]);
      for (const auto& guide : drag.guides) {
        if (guide.vertex < 0 || static_cast<size_t>(guide.vertex) >= nv) continue;
        // A guide without an axis is a match with a vertex and gets a box round it; one with an
        // axis gets a dashed line from its vertex to the grabbed one, in that axis's colour.
        if (guide.line_axis < 0) {
          if (!visible(static_cast<uint16_t>(guide.vertex))) continue;
          const float x = cache.points[guide.vertex][0], y = cache.points[guide.vertex][1], h = 7 * fs;
          const auto white = rgb_colour(0xFFFFFF);
          maker.line(x - h, y - h, 1, x + h, y - h, 1, white, fs, Layer::Overlay, 0);
          maker.line(x + h, y - h, 1, x + h, y + h, 1, white, fs, Layer::Overlay, 0);
          maker.line(x + h, y + h, 1, x - h, y + h, 1, white, fs, Layer::Overlay, 0);
          maker.line(x - h, y + h, 1, x - h, y - h, 1, white, fs, Layer::Overlay, 0);
        } else {
          const Point3 from = to_point(m.vertices[guide.vertex]);
          const auto colour = rgb_colour(kAxisColour[guide.line_axis % 3]);
          // Six dashes, each a twelfth of the way long with a gap of the same length after it: 0
          // to 1, 2 to 3, and so on up to 10 to 11 twelfths.
          for (int j = 0; j < 12; j += 2) {
            Point3 a, b;
            for (int k2 = 0; k2 < 3; ++k2) {
              a[k2] = from[k2] + (g[k2] - from[k2]) * j / 12;
              b[k2] = from[k2] + (g[k2] - from[k2]) * (j + 1) / 12;
            }
            world_segment(maker, v, a, b, colour, 1.5f * fs, Layer::Overlay);
          }
        }
      }
    }

    // Axis triad (its letters are drawn round it, the one pointing down above the view's edge).
    const float ox = v.rect[0] + 20 * fs, oy = v.rect[3] - 22 * fs;
    for (int a = 0; a < 3; ++a) {
      // Component a of the view's right and up vectors tells how far model axis a runs across and
      // up the screen. The up part is negated because screen y grows downwards.
      const float ex = ox + 13 * fs * static_cast<float>(v.right[a]);
      const float ey = oy + 13 * fs * static_cast<float>(-v.up[a]);
      // An axis that points straight along the view has no length on the screen and is left out.
      if (std::hypot(ex - ox, ey - oy) >= 0.01f)
        maker.line(ox, oy, 1, ex, ey, 1, rgb_colour(kAxisColour[a]), 1.5f * fs, Layer::Overlay, 0);
    }
  }
  // Called once, after the last view, because all the views put their items into the same maker.
  maker.finish();
}

}  // namespace zolta::ui
