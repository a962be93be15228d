// Collects the object editor's screen-space triangles in three layers, cut to the view
// being drawn, and writes them into one Scene in drawing order.
#pragma once

#include <array>
#include <vector>

#include "enhanced/scene.h"

namespace zolta::ui {

struct SceneMaker {
  enum class Layer { Behind = 0, Sorted = 1, Overlay = 2 };

  struct Item {
    double key = 0;  // mean view depth of the corners; far items are written first
    std::array<enhanced::SceneVertex, 3> corners;
  };

  // Depths handed to the Scene (larger is nearer).
  static constexpr float kBehindDepth = 1e-9f;
  static constexpr float kOverlayDepth = 1.0f;
  static constexpr double kLineBias = 1.001953125;

  explicit SceneMaker(enhanced::Scene& target) : scene(target) {}

  // Adds a triangle, cut to clip; dropped when it lies wholly outside.
  void put(const Item& item, Layer layer);
  // Keeps the part of polygon on one side of the line axis = value (0 x, 1 y).
  static void cut(std::vector<enhanced::SceneVertex>& polygon, int axis, float value, bool keep_greater);
  // A screen-space line of the given width as a quad of two triangles.
  void line(float x0, float y0, double d0, float x1, float y1, double d1, const enhanced::SceneColour& colour,
            float width, Layer layer, double key);
  // Writes the layers into the scene: Behind and Overlay as added, Sorted far to near.
  void finish();

  enhanced::Scene& scene;
  std::array<std::vector<Item>, 3> layers;
  std::array<float, 4> clip{0, 0, 0, 0};  // x0, y0, x1, y1 in window pixels

 private:
  std::vector<enhanced::SceneVertex> poly_;
  std::vector<enhanced::SceneVertex> spare_;
};

// A corner at (x, y) in a solid colour and opacity, with a Scene depth.
enhanced::SceneVertex scene_corner(float x, float y, const float rgb[3], float alpha, float depth);

}  // namespace zolta::ui
