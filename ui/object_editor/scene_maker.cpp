/*
 * Turns lines and ready-made triangles into clipped screen triangles, then appends them to the
 * scene. line builds two triangles and passes them to put, which cuts each to clip and files it
 * under its layer. finish sorts the middle layer and writes all three out. Set clip before adding
 * anything, since each triangle is cut by the value it holds at that moment, and call finish once
 * at the end: it leaves the layers filled, so a second call would append everything again.
 */
#include "ui/object_editor/scene_maker.h"

#include <algorithm>
#include <cmath>

namespace zolta::ui {

enhanced::SceneVertex scene_corner(float x, float y, const float rgb[3], float alpha, float depth) {
  enhanced::SceneVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.color[0] = rgb[0];
  v.color[1] = rgb[1];
  v.color[2] = rgb[2];
  v.color[3] = alpha;
  v.depth = depth;
  // cut copies color2 and dither from one end of an edge instead of blending them, which loses
  // nothing while every corner carries these same constants.
  v.color2[0] = v.color2[1] = v.color2[2] = 0;
  v.color2[3] = 1;
  v.dither = 0;
  return v;
}

void SceneMaker::put(const Item& item, Layer layer) {
  float left = item.corners[0].position[0], right = left;
  float top = item.corners[0].position[1], bottom = top;
  for (int i = 1; i < 3; ++i) {
    left = std::min(left, item.corners[i].position[0]);
    right = std::max(right, item.corners[i].position[0]);
    top = std::min(top, item.corners[i].position[1]);
    bottom = std::max(bottom, item.corners[i].position[1]);
  }
  // Only the bounding box is tested, so a triangle passing diagonally outside a corner of clip
  // gets through; the cuts below then leave it no area to draw.
  if (right < clip[0] || left > clip[2] || bottom < clip[1] || top > clip[3]) return;
  auto& out = layers[static_cast<int>(layer)];
  if (left >= clip[0] && top >= clip[1] && right <= clip[2] && bottom <= clip[3]) {
    out.push_back(item);
    return;
  }
  poly_.assign(item.corners.begin(), item.corners.end());
  cut(poly_, 0, clip[0], true);
  cut(poly_, 0, clip[2], false);
  cut(poly_, 1, clip[1], true);
  cut(poly_, 1, clip[3], false);
  // The cut polygon is convex, so a fan from its first corner covers it: five corners give three
  // triangles, fewer than three give none. Every piece keeps the original key.
  for (size_t i = 2; i < poly_.size(); ++i) out.push_back(Item{item.key, {poly_[0], poly_[i - 1], poly_[i]}});
}

void SceneMaker::cut(std::vector<enhanced::SceneVertex>& polygon, int axis, float value, bool keep_greater) {
  const size_t n = polygon.size();
  if (n == 0) return;
  std::vector<enhanced::SceneVertex> out;
  out.reserve(n + 2);
  auto inside = [&](const enhanced::SceneVertex& v) {
    return keep_greater ? v.position[axis] >= value : v.position[axis] <= value;
  };
  for (size_t i = 0; i < n; ++i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % n];
    const bool in_a = inside(a), in_b = inside(b);
    if (in_a) out.push_back(a);
    if (in_a != in_b) {
      // The ends lie on different sides, so their coordinates differ and the divisor can't be
      // zero. Cutting at 15 between 10 and 30 gives t = 0.25.
      const float t = (value - a.position[axis]) / (b.position[axis] - a.position[axis]);
      enhanced::SceneVertex v = a;
      for (int k = 0; k < 2; ++k) v.position[k] = a.position[k] + (b.position[k] - a.position[k]) * t;
      for (int k = 0; k < 4; ++k) v.color[k] = a.color[k] + (b.color[k] - a.color[k]) * t;
      v.depth = a.depth + (b.depth - a.depth) * t;
      out.push_back(v);
    }
  }
  polygon.swap(out);
}

void SceneMaker::line(float x0, float y0, double d0, float x1, float y1, double d1,
                      const enhanced::SceneColour& colour, float width, Layer layer, double key) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Also keeps the division by length below away from zero.
  if (length < 0.01f) return;
  // Half the width along the line's normal: from (0,0) to (10,0) at width 2 the offset is (0,1),
  // so the quad spans y from -1 to 1.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  float depth0 = kBehindDepth, depth1 = kBehindDepth;
  // Only Sorted lines use d0 and d1, which must be above zero. The bias makes them about 0.2
  // percent nearer than a plain 1/d.
  if (layer == Layer::Sorted) {
    depth0 = static_cast<float>(kLineBias / d0);
    depth1 = static_cast<float>(kLineBias / d1);
  } else if (layer == Layer::Overlay) {
    depth0 = depth1 = kOverlayDepth;
  }
  const auto a = scene_corner(x0 + nx, y0 + ny, colour.color, 1, depth0);
  const auto b = scene_corner(x0 - nx, y0 - ny, colour.color, 1, depth0);
  const auto c = scene_corner(x1 - nx, y1 - ny, colour.color, 1, depth1);
  const auto d = scene_corner(x1 + nx, y1 + ny, colour.color, 1, depth1);
  put(Item{key, {a, b, d}}, layer);
  put(Item{key, {b, c, d}}, layer);
}

void SceneMaker::finish() {
  auto& sorted = layers[static_cast<int>(Layer::Sorted)];
  // Stable, so items with equal keys, such as the two halves of a line, keep the order they were
  // added in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.key > b.key; });
  size_t total = 0;
  for (const auto& layer : layers) total += layer.size() * 3;
  scene.vertices.reserve(scene.vertices.size() + total);
  scene.indices.reserve(scene.indices.size() + total);
  for (const auto& layer : layers)
    for (const Item& item : layer)
      for (const auto& corner : item.corners) {
        // Taken before the push, so it is the index of the corner about to be added; triangles
        // share no vertices.
        scene.indices.push_back(static_cast<int32_t>(scene.vertices.size()));
        scene.vertices.push_back(corner);
      }
  scene.stats.triangles = scene.indices.size() / 3;
}

}  // namespace zolta::ui
