// Flat, palette-nearest rasterising of a Scene by edge functions over each box.
#include "enhanced/scene_paletted.h"

#include <algorithm>
#include <cmath>

namespace zolta::enhanced {
namespace {

// Fills triangles of a scene with one palette index each, in index order, so a later triangle
// overwrites an earlier one; depth plays no part and nothing is blended. A triangle first has to
// pass the checks on its indices, opacity, coordinates and area, then nearest picks its colour
// once, and edge tests the pixel centres of its clipped bounding box. The picture is not cleared
// here, so pixels that no triangle covers keep what the caller put there.
int nearest(const std::array<uint32_t, 16>& palette, const float (&c)[4]) {
  int best = 0;
  float best_d = 1e30f;
  for (int i = 0; i < 16; ++i) {
    const float r = static_cast<float>((palette[i] >> 16) & 0xFF) / 255.0f - c[0];
    const float g = static_cast<float>((palette[i] >> 8) & 0xFF) / 255.0f - c[1];
    const float b = static_cast<float>(palette[i] & 0xFF) / 255.0f - c[2];
    const float d = r * r + g * g + b * b;
    // The strict test lets the lowest index win a tie, as between duplicate palette entries; a NaN
    // channel never passes it and leaves index 0.
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Twice the signed area of the triangle u, v, point: zero on the line through u and v, with
// opposite signs on its two sides.
double edge(double px, double py, const SceneVertex& u, const SceneVertex& v) {
  return (py - u.position[1]) * (v.position[0] - u.position[0]) -
         (px - u.position[0]) * (v.position[1] - u.position[1]);
}

}  // namespace

void draw_scene_paletted(const Scene& scene, uint8_t* pixels, int width, int height,
                         const std::array<uint32_t, 16>& palette, std::array<int, 4> exclude) {
  if (scene.indices.size() < 3 || pixels == nullptr || width <= 0 || height <= 0) return;
  const int left = std::max(scene.clip[0], 0), top = std::max(scene.clip[1], 0);
  const int right = std::min(scene.clip[2], width), bottom = std::min(scene.clip[3], height);
  if (left >= right || top >= bottom) return;
  const bool excluding = exclude[0] < exclude[2] && exclude[1] < exclude[3];
  const size_t n = scene.vertices.size();
  for (size_t k = 0; k + 2 < scene.indices.size(); k += 3) {
    const int32_t ia = scene.indices[k], ib = scene.indices[k + 1], ic = scene.indices[k + 2];
    if (ia < 0 || ib < 0 || ic < 0 || static_cast<size_t>(ia) >= n || static_cast<size_t>(ib) >= n ||
        static_cast<size_t>(ic) >= n)
      continue;
    const SceneVertex& a = scene.vertices[static_cast<size_t>(ia)];
    const SceneVertex& b = scene.vertices[static_cast<size_t>(ib)];
    const SceneVertex& c = scene.vertices[static_cast<size_t>(ic)];
    // Negated so that a NaN opacity is skipped too.
    if (!(a.color[3] >= 0.5f)) continue;
    bool finite = true;
    for (const SceneVertex* v : {&a, &b, &c})
      finite = finite && std::isfinite(v->position[0]) && std::isfinite(v->position[1]);
    if (!finite) continue;  // a vertex at infinity or NaN paints nothing
    const double s = (static_cast<double>(c.position[1]) - a.position[1]) * (b.position[0] - a.position[0]) -
                     (static_cast<double>(c.position[0]) - a.position[0]) * (b.position[1] - a.position[1]);
    // With three equal corners the edge values would all be zero and the whole box would pass the
    // test below.
    if (std::fabs(s) < 0.000001) continue;
    // Makes both windings fill: (0,0), (4,0), (0,4) gives s = 16, and swapping the last two gives
    // -16.
    const double sign = s > 0 ? 1.0 : -1.0;
    const uint8_t colour = static_cast<uint8_t>(nearest(palette, a.color));
    // The box is cut to the pixel area while still a double, so no conversion overflows.
    const double x0 = std::max<double>(std::floor(std::min({a.position[0], b.position[0], c.position[0]})), left);
    const double x1 = std::min<double>(std::ceil(std::max({a.position[0], b.position[0], c.position[0]})), right - 1);
    const double y0 = std::max<double>(std::floor(std::min({a.position[1], b.position[1], c.position[1]})), top);
    const double y1 = std::min<double>(std::ceil(std::max({a.position[1], b.position[1], c.position[1]})), bottom - 1);
    if (x0 > x1 || y0 > y1) continue;
    for (int r = static_cast<int>(y0); r <= static_cast<int>(y1); ++r) {
      for (int col = static_cast<int>(x0); col <= static_cast<int>(x1); ++col) {
        if (excluding && col >= exclude[0] && col < exclude[2] && r >= exclude[1] && r < exclude[3]) continue;
        const double px = col + 0.5, py = r + 0.5;
        // Zero counts as inside, so a pixel centre on an edge shared by two triangles is painted
        // by both and keeps the later colour.
        if (edge(px, py, a, b) * sign >= 0 && edge(px, py, b, c) * sign >= 0 && edge(px, py, c, a) * sign >= 0)
          pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(col)] = colour;
      }
    }
  }
}

}  // namespace zolta::enhanced
