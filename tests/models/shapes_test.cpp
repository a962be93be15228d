// The ready-made shapes: their final point orders, room, style, clamping, and for every
// shape, size and centre, each face's front looking away from the shape's middle.
#include <gtest/gtest.h>

#include "game/models/shapes.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

using testing::filled;
using testing::model_with;
using testing::pad_to;

// Adds ready-made shapes to small models through add_shape, which appends vertices and faces and
// returns the new faces' indices, or returns none and, when there's no room, sets the error. The
// tests compare the result with literal points, flags and messages, and the last one derives the
// outward direction from the geometry instead. Where a test starts matters: a model from
// model_with() has the four frame vertices, so a shape's point 0 is vertex 4, or vertex 5 after
// one extra vertex.
constexpr Shape kAllShapes[] = {Shape::Cube,     Shape::Pyramid, Shape::Wedge,  Shape::Roof,
                                Shape::Cylinder, Shape::Cone,    Shape::Sphere, Shape::Plane};

// Brings the added faces back to the shape's own point numbers by taking off base, the number of
// vertices there were before. A point below base wraps to a large number, 4 - 5 to 65535, and so
// can't match by accident.
std::vector<Polygon> added_polygons(const ModelData& model, const std::vector<uint16_t>& faces, uint16_t base) {
  std::vector<Polygon> polygons;
  for (uint16_t f : faces) {
    EXPECT_EQ(model.faces[f].polygons.size(), 1u);
    Polygon p = model.faces[f].polygons.front();
    for (uint16_t& v : p) v = static_cast<uint16_t>(v - base);
    polygons.push_back(p);
  }
  return polygons;
}

TEST(ModelShapes, NamesAndSizes) {
  // The three tables are indexed by the enum's value, so their order must follow Shape's.
  const char* names[] = {"Cube", "Pyramid", "Wedge", "Roof", "Cylinder", "Cone", "Sphere", "Plane"};
  const size_t vertices[] = {8, 5, 6, 6, 16, 9, 26, 4};
  const size_t faces[] = {6, 5, 5, 5, 10, 9, 32, 1};
  for (int i = 0; i < kShapeCount; ++i) {
    const auto shape = static_cast<Shape>(i);
    EXPECT_STREQ(shape_name(shape), names[i]);
    EXPECT_EQ(shape_vertices(shape), vertices[i]) << names[i];
    ModelData model = model_with();
    std::string error;
    EXPECT_EQ(add_shape(model, shape, {0, -50, 0}, 100, 1, error).size(), faces[i]) << names[i];
    EXPECT_EQ(model.vertices.size(), 4 + vertices[i]) << names[i];
    EXPECT_TRUE(error.empty());
  }
  EXPECT_STREQ(shape_name(static_cast<Shape>(8)), "");
  EXPECT_STREQ(shape_name(static_cast<Shape>(-1)), "");

  // No shape: nothing added, no error, the orders emptied all the same.
  ModelData model = model_with({{1, 2, 3}});
  model.faces = {filled({{4, 4, 4}})};
  testing::fill_orders(model);
  std::string error;
  EXPECT_TRUE(add_shape(model, static_cast<Shape>(8), {0, 0, 0}, 10, 1, error).empty());
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(model.vertices.size(), 5u);
  EXPECT_TRUE(testing::orders_empty(model));
}

TEST(ModelShapes, CubePlacedAndTurnedOutwards) {
  ModelData model = model_with();
  std::string error;
  const std::vector<uint16_t> faces = add_shape(model, Shape::Cube, {100, -10, 50}, 20, 0x21, error);
  ASSERT_EQ(faces, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(model.vertices.size(), 12u);
  // Half of size 20 lies on either side of the centre: 100 - 10 = 90, -10 - 10 = -20 and 50 - 10 =
  // 40. The later points show the numbering: point 1 is the far z, point 4 the far x, and point 7
  // the far end of all three.
  EXPECT_EQ(model.vertices[4], (ModelData::Vertex{90, -20, 40}));
  EXPECT_EQ(model.vertices[5], (ModelData::Vertex{90, -20, 60}));
  EXPECT_EQ(model.vertices[8], (ModelData::Vertex{110, -20, 40}));
  EXPECT_EQ(model.vertices[11], (ModelData::Vertex{110, 0, 60}));
  EXPECT_EQ(added_polygons(model, faces, 4),
            (std::vector<Polygon>{{0, 2, 3, 1}, {5, 7, 6, 4}, {1, 5, 4, 0}, {2, 6, 7, 3}, {0, 4, 6, 2}, {3, 7, 5, 1}}));
  for (uint16_t f : faces) {
    EXPECT_EQ(model.faces[f].flags, 0x2001);  // the default style of a model without faces
    EXPECT_EQ(model.faces[f].colour, 0x21);
    EXPECT_EQ(model.faces[f].outline, 0);
  }
}

TEST(ModelShapes, FinalPointOrders) {
  std::vector<Polygon> cylinder, cone;
  // Points 0-7 are one ring and 8-15 the other, or the cone's tip at 8. The remainder closes the
  // ring: for i = 7, j is 0 and the cylinder's side is 15, 8, 0, 7.
  for (uint16_t i = 0; i < 8; ++i) {
    const auto j = static_cast<uint16_t>((i + 1) % 8);
    cylinder.push_back({static_cast<uint16_t>(8 + i), static_cast<uint16_t>(8 + j), j, i});
    cone.push_back({8, j, i});
  }
  cylinder.push_back({0, 1, 2, 3, 4, 5, 6, 7});
  // The two end faces run round their rings in opposite directions because they look opposite
  // ways.
  cylinder.push_back({15, 14, 13, 12, 11, 10, 9, 8});
  cone.push_back({0, 1, 2, 3, 4, 5, 6, 7});
  struct Case {
    Shape shape;
    std::vector<Polygon> polygons;
  };
  const Case cases[] = {
      {Shape::Plane, {{3, 2, 1, 0}}},
      {Shape::Pyramid, {{0, 1, 2, 3}, {4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3}}},
      {Shape::Cylinder, cylinder},
      {Shape::Cone, cone},
  };
  for (const Case& c : cases) {
    // The extra vertex moves the base to 5, so a shape that assumed it starts at vertex 4 would
    // show up here.
    ModelData model = model_with({{1, 1, 1}});
    std::string error;
    const std::vector<uint16_t> faces = add_shape(model, c.shape, {-40, 7, 300}, 64, 2, error);
    EXPECT_EQ(added_polygons(model, faces, 5), c.polygons) << shape_name(c.shape);
  }
}

TEST(ModelShapes, RoomForTheSphere) {
  ModelData model = model_with();
  // 102 + 26 = 128 vertices just fit. One more, as in the crowded model below, makes 129.
  pad_to(model, 102);
  std::string error;
  EXPECT_EQ(add_shape(model, Shape::Sphere, {0, 0, 0}, 40, 1, error).size(), 32u);
  EXPECT_EQ(model.vertices.size(), 128u);
  EXPECT_TRUE(error.empty());

  ModelData crowded = model_with();
  pad_to(crowded, 103);
  testing::fill_orders(crowded);
  // Copied after the orders are filled: a refused shape must leave a model equal to this one,
  // unlike the unknown shape above, which empties the orders.
  const ModelData before = crowded;
  EXPECT_TRUE(add_shape(crowded, Shape::Sphere, {0, 0, 0}, 40, 1, error).empty());
  EXPECT_EQ(error, "no room: that needs 26 more vertices, and the game takes 124 (this has 99)");
  EXPECT_EQ(crowded, before);

  // Faces: a cube's 6 fit in 251 faces (257), not in 252.
  for (const auto& [faces, fits] : {std::pair<size_t, bool>{251, true}, {252, false}}) {
    ModelData many = model_with({{1, 1, 1}});
    many.faces.assign(faces, testing::filled({{4}}));
    testing::fill_orders(many);
    const ModelData unchanged = many;
    // The string still holds the sphere's refusal, and the case that fits expects it empty.
    error.clear();
    EXPECT_EQ(add_shape(many, Shape::Cube, {0, 0, 0}, 40, 1, error).size(), fits ? 6u : 0u) << faces;
    EXPECT_EQ(error, fits ? "" : "the game takes 257 faces at most") << faces;
    EXPECT_EQ(many.faces.size(), fits ? 257u : faces);
    if (!fits) {
      EXPECT_EQ(many, unchanged);
    }
  }
}

TEST(ModelShapes, TinySizesRoundOntoTheSamePoints) {
  // Sizes below 1 give the same cube as size 1, whose half of 0.5 rounds to 1 each way.
  for (int size : {1, 0, -7}) {
    ModelData model = model_with();
    std::string error;
    EXPECT_EQ(add_shape(model, Shape::Cube, {0, 0, 0}, size, 1, error).size(), 6u);
    EXPECT_EQ(model.vertices[4], (ModelData::Vertex{-1, -1, -1})) << size;  // -0.5 rounds away from zero
    EXPECT_EQ(model.vertices[11], (ModelData::Vertex{1, 1, 1})) << size;

    ModelData sphere = model_with();
    // Many of the sphere's points fall together at this size, yet none of its faces is dropped and
    // the model still passes.
    EXPECT_EQ(add_shape(sphere, Shape::Sphere, {0.2, 0, 0}, size, 1, error).size(), 32u);
    EXPECT_EQ(check_model(sphere), "");
  }
}

TEST(ModelShapes, StyleFromTheModel) {
  struct Case {
    uint16_t flags;
    uint16_t solid_flags;
    uint16_t plane_flags;
  };
  // A solid drops 0x8000 and 0x0002 from the model's flags and keeps 0x2000 and 0x0001. A plane
  // drops 0x0001 as well, so 0x2003 gives 0x2001 and 0x2000.
  const Case cases[] = {{0x8001, 0x0001, 0x0000}, {0xA001, 0x2001, 0x2000}, {0x2003, 0x2001, 0x2000}};
  for (const Case& c : cases) {
    ModelData model = model_with({{1, 1, 1}, {2, 2, 2}, {3, 3, 1}});
    // Two of the three faces share the style under test, and the third has another outline, 9,
    // which must not be picked.
    model.faces = {filled({{4, 5, 6}}, c.flags, 3), filled({{4, 5, 6}}, c.flags, 3), filled({{4, 5, 6}}, 0x2001, 9)};
    std::string error;
    for (uint16_t f : add_shape(model, Shape::Cube, {0, 0, 0}, 10, 1, error)) {
      EXPECT_EQ(model.faces[f].flags, c.solid_flags);
      EXPECT_EQ(model.faces[f].outline, 3);
    }
    // By now the model also holds the cube's six faces, whose flags are already reduced, and the
    // plane must still come out as listed.
    for (uint16_t f : add_shape(model, Shape::Plane, {0, 0, 0}, 10, 1, error)) {
      EXPECT_EQ(model.faces[f].flags, c.plane_flags);
    }
  }
}

TEST(ModelShapes, ClampedAtTheEdgeOfTheWorld) {
  ModelData model = model_with();
  std::string error;
  add_shape(model, Shape::Cube, {31995, -31995, 40000}, 20, 1, error);
  // x runs from 31985 to 32005, cut to 32000, and y is cut likewise at -32000. Both z values,
  // 39990 and 40010, end at 32000, so the cube is flat and still has to pass check_model.
  EXPECT_EQ(model.vertices[4], (ModelData::Vertex{31985, -32000, 32000}));
  EXPECT_EQ(model.vertices[11], (ModelData::Vertex{32000, -31985, 32000}));
  EXPECT_EQ(check_model(model), "");
}

// Independent of the meshes' point orders: at any size and centre, every face's front
// looks away from the middle of the shape's vertices, the plane's front upwards.
TEST(ModelShapes, EveryFrontLooksOutwards) {
  const std::array<double, 3> centres[] = {{0, 0, 0}, {100, -50, 37}, {-2000, 300, 15000}, {0.4, -0.6, 12.5}};
  for (Shape shape : kAllShapes) {
    for (int size : {10, 64, 1000, 20000}) {
      for (const auto& centre : centres) {
        ModelData model = model_with({{5, 5, 5}});
        std::string error;
        const std::vector<uint16_t> faces = add_shape(model, shape, centre, size, 1, error);
        // With no faces the loop below would check nothing and the test would pass.
        ASSERT_FALSE(faces.empty());
        Direction middle = {0, 0, 0};
        // Starts at 5 to leave out the frame and the extra vertex. The mean is taken from the
        // vertices as stored, after rounding.
        for (size_t v = 5; v < model.vertices.size(); ++v) {
          for (int c = 0; c < 3; ++c) middle[c] += model.vertices[v][c] / double(model.vertices.size() - 5);
        }
        for (uint16_t f : faces) {
          const Polygon& polygon = model.faces[f].polygons.front();
          const Direction front = front_of(model, polygon);
          // A plane's middle lies in its only face, so the difference would give no direction. Up
          // is -1 because y points down.
          const Direction away = shape == Shape::Plane ? Direction{0, -1, 0}
                                                       : testing::minus(testing::centre_of(model, polygon), middle);
          // Strictly above zero, so a front with no direction at all fails too.
          EXPECT_GT(testing::dot(front, away), 0) << shape_name(shape) << " size " << size << " face " << f;
          EXPECT_EQ(model.faces[f].flags & kConcaveFlag, 0) << shape_name(shape);
        }
        EXPECT_EQ(check_model(model), "") << shape_name(shape);
      }
    }
  }
}

}  // namespace
}  // namespace zolta::game
