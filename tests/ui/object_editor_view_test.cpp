// The object editor's cameras, view layout and scene collector: where the preset views
// put a point, the four boxes, and how triangles and lines are cut, layered and sorted.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/object_editor/scene_maker.h"
#include "ui/object_editor/view.h"
#include "ui/object_editor/viewport.h"

namespace zolta::testing {
namespace {

using ui::Point3;
using ui::SceneMaker;

// A 200 x 160 view at the window's corner: focal 200, centre (100, 80), 2 pixels a unit
// at distance 100.
constexpr std::array<float, 4> kRect = {0, 0, 200, 160};

TEST(ObjectEditorView, PresetViewsPutTheAxesWhereTheyShow) {
  using ui::ViewKind;
  struct Case {
    const char* name;
    ViewKind kind;
    Point3 point;
    float x, y;
  };
  const Case cases[] = {
      {"Top, east goes right", ViewKind::Top, {10, 0, 0}, 120, 80},
      {"Top, north goes up", ViewKind::Top, {0, 0, 10}, 100, 60},
      {"Bottom, north goes down", ViewKind::Bottom, {0, 0, 10}, 100, 100},
      {"Front, east goes right", ViewKind::Front, {10, 0, 0}, 120, 80},
      {"Front, up (y negative) goes up", ViewKind::Front, {0, -10, 0}, 100, 60},
      {"Back, east goes left", ViewKind::Back, {10, 0, 0}, 80, 80},
      {"Left, north goes right", ViewKind::Left, {0, 0, 10}, 120, 80},
      {"Right, north goes left", ViewKind::Right, {0, 0, 10}, 80, 80},
      {"Isometric, east goes right and up", ViewKind::Isometric, {10, 0, 0}, 114.142f, 71.835f},
      {"Perspective, the target at the centre", ViewKind::Perspective, {0, 0, 0}, 100, 80},
  };
  for (const Case& c : cases) {
    const ui::ViewInfo* info = ui::view_info(c.kind);
    ASSERT_NE(info, nullptr) << c.name;
    const ui::View view = ui::make_view(info->yaw_deg, info->pitch_deg, 100, {0, 0, 0}, info->flat, kRect);
    float x = 0, y = 0;
    double depth = 0;
    ASSERT_TRUE(view.project(c.point, x, y, depth)) << c.name;
    EXPECT_NEAR(x, c.x, 0.01) << c.name;
    EXPECT_NEAR(y, c.y, 0.01) << c.name;
    EXPECT_GT(depth, 0) << c.name;
    EXPECT_EQ(view.flat, c.kind != ViewKind::Perspective) << c.name;
  }
}

TEST(ObjectEditorView, PerspectiveScalesWithDepthAndRefusesPointsAtTheEye) {
  const ui::View view = ui::make_view(180, 0, 100, {0, 0, 0}, false, kRect);  // eye at z = -100, looking north
  float x = 0, y = 0;
  double depth = 0;
  ASSERT_TRUE(view.project({10, 0, 0}, x, y, depth));
  EXPECT_NEAR(depth, 100, 1e-9);
  EXPECT_NEAR(x, 120, 1e-4);  // focal / depth = 2 pixels a unit at the target
  ASSERT_TRUE(view.project({10, 0, 100}, x, y, depth));
  EXPECT_NEAR(x, 110, 1e-4);  // twice as far, half the size
  EXPECT_FALSE(view.project({0, 0, -99.5}, x, y, depth));
  EXPECT_NEAR(depth, 0.5, 1e-9);  // written even when refused
  EXPECT_FALSE(view.project({0, 0, -150}, x, y, depth));

  // A flat view at the same distance shows the target at the same size.
  const ui::View flat = ui::make_view(180, 0, 100, {0, 0, 0}, true, kRect);
  ASSERT_TRUE(flat.project({10, 0, 0}, x, y, depth));
  EXPECT_NEAR(x, 120, 1e-4);
  ASSERT_TRUE(flat.project({0, 0, -5000}, x, y, depth));  // the flat eye is far behind everything
}

TEST(ObjectEditorView, FourBoxesOrOneForTheActiveView) {
  std::array<ui::ViewBox, 4> boxes{};
  std::array<bool, 4> shown{};
  ui::lay_out_views(640, 400, true, 3, boxes, shown);
  EXPECT_EQ(boxes[0], (ui::ViewBox{166, 53, 327, 210}));
  EXPECT_EQ(boxes[1], (ui::ViewBox{329, 53, 490, 210}));
  EXPECT_EQ(boxes[2], (ui::ViewBox{166, 212, 327, 370}));
  EXPECT_EQ(boxes[3], (ui::ViewBox{329, 212, 490, 370}));
  EXPECT_EQ(shown, (std::array<bool, 4>{true, true, true, true}));

  ui::lay_out_views(1000, 700, false, 1, boxes, shown);
  for (const auto& box : boxes) EXPECT_EQ(box, (ui::ViewBox{166, 53, 850, 670}));
  EXPECT_EQ(shown, (std::array<bool, 4>{false, true, false, false}));

  const auto rect = ui::box_rect(boxes[1], 3, 1, 1);
  EXPECT_EQ(rect, (std::array<float, 4>{499, 160, 2551, 2011}));
}

TEST(ObjectEditorView, MainAxisOfAVector) {
  EXPECT_EQ(ui::main_axis({0.2, -0.9, 0.1}), (Point3{0, -1, 0}));
  EXPECT_EQ(ui::main_axis({0.5, 0.5, -0.5}), (Point3{1, 0, 0}));  // x first on a tie
  EXPECT_EQ(ui::main_axis({0, 0, 0}), (Point3{-1, 0, 0}));
}

enhanced::SceneVertex corner(float x, float y, float red = 0, float depth = 0.5f) {
  const float rgb[3] = {red, 0, 0};
  return ui::scene_corner(x, y, rgb, 1, depth);
}

double area(const enhanced::Scene& scene) {
  double total = 0;
  for (size_t i = 0; i + 2 < scene.indices.size(); i += 3) {
    const auto& a = scene.vertices[scene.indices[i]].position;
    const auto& b = scene.vertices[scene.indices[i + 1]].position;
    const auto& c = scene.vertices[scene.indices[i + 2]].position;
    total += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return total;
}

TEST(ObjectEditorScene, TrianglesAreKeptDroppedOrCutToTheView) {
  enhanced::Scene scene;
  SceneMaker maker(scene);
  maker.clip = {0, 0, 100, 100};
  maker.put({1, {corner(10, 10), corner(90, 10), corner(10, 90)}}, SceneMaker::Layer::Sorted);  // inside
  maker.put({1, {corner(110, 10), corner(190, 10), corner(110, 90)}}, SceneMaker::Layer::Sorted);  // outside
  maker.finish();
  EXPECT_EQ(scene.indices.size(), 3u);
  EXPECT_EQ(scene.stats.triangles, 1u);

  // A triangle across the right edge (a view's border with its neighbour) keeps only
  // its part inside, with colour and depth carried along the cut edges.
  enhanced::Scene cut_scene;
  SceneMaker cutter(cut_scene);
  cutter.clip = {0, 0, 100, 100};
  cutter.put({1, {corner(50, 0, 0, 0.2f), corner(150, 0, 1, 0.6f), corner(50, 100, 0, 0.2f)}},
             SceneMaker::Layer::Sorted);
  cutter.finish();
  EXPECT_NEAR(area(cut_scene), 5000.0 - 1250.0, 1e-3);  // the corner beyond x = 100 is gone
  for (const auto& v : cut_scene.vertices) {
    EXPECT_LE(v.position[0], 100.0f);
    if (v.position[0] == 100.0f && v.position[1] == 0.0f) {
      EXPECT_NEAR(v.color[0], 0.5, 1e-6);
      EXPECT_NEAR(v.depth, 0.4, 1e-6);
    }
  }
}

TEST(ObjectEditorScene, CutKeepsCornersOnTheLine) {
  std::vector<enhanced::SceneVertex> square = {corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10)};
  SceneMaker::cut(square, 0, 10, false);  // keep x <= 10: everything, corners on the line count
  EXPECT_EQ(square.size(), 4u);
  SceneMaker::cut(square, 1, 5, true);  // keep y >= 5
  ASSERT_EQ(square.size(), 4u);
  for (const auto& v : square) EXPECT_GE(v.position[1], 5.0f);
  SceneMaker::cut(square, 0, 20, true);  // nothing at x >= 20
  EXPECT_TRUE(square.empty());
}

TEST(ObjectEditorScene, LinesFollowTheLayerDepthsAndSkipDots) {
  enhanced::Scene scene;
  SceneMaker maker(scene);
  maker.clip = {0, 0, 100, 100};
  enhanced::SceneColour white;
  white.color[0] = white.color[1] = white.color[2] = 1;
  maker.line(10, 10, 4, 10.005f, 10, 4, white, 2, SceneMaker::Layer::Sorted, 4);  // under 0.01 pixel
  EXPECT_TRUE(maker.layers[1].empty());
  maker.line(10, 10, 4, 50, 10, 8, white, 2, SceneMaker::Layer::Sorted, 6);
  ASSERT_EQ(maker.layers[1].size(), 2u);
  for (const auto& item : maker.layers[1]) {
    EXPECT_EQ(item.key, 6);
    for (const auto& c : item.corners) {
      EXPECT_NEAR(std::fabs(c.position[1] - 10), 1.0, 1e-5);  // half the width either side
      EXPECT_NEAR(c.depth, c.position[0] < 30 ? 1.001953125 / 4 : 1.001953125 / 8, 1e-7);
    }
  }
  maker.line(10, 10, 4, 10, 50, 4, white, 1, SceneMaker::Layer::Behind, 0);
  maker.line(10, 10, 4, 10, 50, 4, white, 1, SceneMaker::Layer::Overlay, 0);
  EXPECT_EQ(maker.layers[0][0].corners[0].depth, 1e-9f);
  EXPECT_EQ(maker.layers[2][0].corners[0].depth, 1.0f);
}

TEST(ObjectEditorScene, FinishWritesBehindThenFarToNearThenOverlay) {
  enhanced::Scene scene;
  SceneMaker maker(scene);
  maker.clip = {0, 0, 100, 100};
  auto tri = [](float red, double key) { return SceneMaker::Item{key, {corner(1, 1, red), corner(5, 1, red), corner(1, 5, red)}}; };
  maker.put(tri(0.9f, 0), SceneMaker::Layer::Overlay);
  maker.put(tri(0.1f, 5), SceneMaker::Layer::Sorted);
  maker.put(tri(0.2f, 9), SceneMaker::Layer::Sorted);
  maker.put(tri(0.3f, 5), SceneMaker::Layer::Sorted);  // same key as 0.1: stays after it
  maker.put(tri(0.0f, 0), SceneMaker::Layer::Behind);
  maker.finish();
  ASSERT_EQ(scene.indices.size(), 15u);
  std::vector<float> order;
  for (size_t i = 0; i < scene.indices.size(); i += 3) {
    EXPECT_EQ(scene.indices[i], static_cast<int32_t>(i));
    order.push_back(scene.vertices[scene.indices[i]].color[0]);
  }
  EXPECT_EQ(order, (std::vector<float>{0.0f, 0.2f, 0.1f, 0.3f, 0.9f}));
  EXPECT_EQ(scene.stats.triangles, 5u);
}

}  // namespace
}  // namespace zolta::testing
