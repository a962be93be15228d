// The elementary editing operations: deleting with renumbering, normals, convexity, the
// fill kind, the usual style and vertex_at.
#include <gtest/gtest.h>

#include "game/models/model_edit.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

using testing::filled;
using testing::line_face;
using testing::model_with;
using testing::orders_empty;

// Vertices 4-9 at distinct places, x = 10 * index.
ModelData six_vertices() {
  ModelData model;
  model.vertices.assign(kReference.begin(), kReference.end());
  for (int16_t i = 4; i < 10; ++i) model.vertices.push_back({static_cast<int16_t>(10 * i), 1, 2});
  return model;
}

TEST(ModelEdit, DeleteVerticesRenumbersAndDropsWhatIsLeftTooSmall) {
  ModelData model = six_vertices();
  model.faces = {
      filled({{5, 7, 8, 9}}, 0x2003),       // loses 7, stays a triangle; the concave bit is kept
      filled({{4, 7, 6}}),                   // a triangle that loses a point disappears
      line_face({{7, 8, 9}}),                // a line of three keeps two points
      filled({{4, 5, 6}, {7, 8}}),           // loses its second polygon only
      filled({{4, 5, 6, 12}}),               // a point beyond the vertices is dropped
  };
  testing::fill_orders(model);
  delete_vertices(model, {2, 7});

  ASSERT_EQ(model.vertices.size(), 9u);
  EXPECT_EQ(model.vertices[2], kReference[2]);
  EXPECT_EQ(model.vertices[7], (ModelData::Vertex{80, 1, 2}));  // old vertex 8
  ASSERT_EQ(model.faces.size(), 4u);
  EXPECT_EQ(model.faces[0], filled({{5, 7, 8}}, 0x2003));
  EXPECT_EQ(model.faces[1], line_face({{7, 8}}));
  EXPECT_EQ(model.faces[2], filled({{4, 5, 6}}));
  EXPECT_EQ(model.faces[3], filled({{4, 5, 6}}));
  EXPECT_TRUE(orders_empty(model));
}

TEST(ModelEdit, DeletesEmptyTheOrdersAlsoWhenNothingGoes) {
  ModelData model = six_vertices();
  model.faces = {filled({{4, 5, 6}}), filled({{5, 6, 7}}), filled({{6, 7, 8}})};
  const ModelData before = model;
  testing::fill_orders(model);

  delete_vertices(model, {0, 1, 3, 200});
  EXPECT_EQ(model, before);

  testing::fill_orders(model);
  delete_faces(model, {99});
  EXPECT_EQ(model, before);

  testing::fill_orders(model);
  delete_faces(model, {0, 99});
  ASSERT_EQ(model.faces.size(), 2u);
  EXPECT_EQ(model.faces[0], before.faces[1]);
  EXPECT_EQ(model.faces[1], before.faces[2]);
  EXPECT_TRUE(orders_empty(model));
}

// Vertices 4-9 on the floor y = 0 (the L's corners), and 10-13 on one line.
ModelData floor_points() {
  return model_with({{0, 0, 0},
                     {10, 0, 0},
                     {10, 0, 10},
                     {0, 0, 10},
                     {20, 0, 0},
                     {20, 0, 10},
                     {0, 0, 20},
                     {10, 0, 20},
                     {5, 0, 0},
                     {15, 0, 0}});
}

TEST(ModelEdit, PolygonNormalAndFront) {
  const ModelData model = floor_points();
  struct Case {
    Polygon polygon;
    Direction normal;
  };
  const Case cases[] = {
      {{4, 5, 6, 7}, {0, -1, 0}},   // up, since y grows downwards
      {{7, 6, 5, 4}, {0, 1, 0}},    // the other way round
      {{5, 6, 7, 4}, {0, -1, 0}},   // any starting point
      {{4, 12, 5, 13}, {0, 0, 0}},  // all on one line
      {{4, 5}, {0, 0, 0}},
      {{4}, {0, 0, 0}},
      {{}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Direction n = polygon_normal(model, c.polygon);
    const Direction front = front_of(model, c.polygon);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(n[i], c.normal[i], 1e-12) << "point " << c.polygon.size() << " axis " << i;
      EXPECT_EQ(front[i], -n[i]);
    }
  }
  // A slanted triangle still has a unit normal.
  const ModelData slant = model_with({{0, 0, 0}, {30, 7, 0}, {0, 11, 40}});
  const Direction n = polygon_normal(slant, {4, 5, 6});
  EXPECT_NEAR(testing::dot(n, n), 1.0, 1e-12);
}

TEST(ModelEdit, ConvexAndFillKind) {
  ModelData model = floor_points();
  model.vertices.push_back({0, 0, 0});  // 14: a second point on vertex 4
  model.vertices.push_back({5, 0, 5});  // 15: inside the floor square
  struct Case {
    Polygon polygon;
    bool convex;
  };
  const Case cases[] = {
      {{4, 8, 9, 6, 11, 10}, false},  // the L: (0,0) (20,0) (20,10) (10,10) (10,20) (0,20)
      {{4, 12, 5, 6, 7}, true},       // three points on one line
      {{4, 5, 11}, true},             // a triangle
      {{4, 5, 6, 7}, true},
      {{4, 8, 15, 10}, false},        // a dart: (0,0) (20,0) (5,5) (0,20)
      {{4, 12, 5, 13}, true},         // all on one line: every corner ignored
      {{4, 14, 5, 6}, true},          // a repeated point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convex(model, c.polygon), c.convex) << c.polygon.size() << " points";
    ModelData::Face face = filled({{4, 5, 6}, c.polygon}, 0xA003);
    set_fill_kind(model, face);
    EXPECT_EQ(face.flags, c.convex ? 0xA001 : 0xA003) << c.polygon.size() << " points";
  }

  ModelData::Face lines = line_face({{4, 8, 9, 6, 11, 10}});
  lines.flags = 0x000E;
  set_fill_kind(model, lines);
  EXPECT_EQ(lines.flags, 0x000E);

  ModelData::Face bare = filled({}, 0x0003);
  set_fill_kind(model, bare);
  EXPECT_EQ(bare.flags, 0x0001);
}

TEST(ModelEdit, UsualStyle) {
  struct Case {
    const char* name;
    std::vector<ModelData::Face> faces;
    uint16_t flags;
    uint8_t outline;
  };
  const ModelData::Face a = filled({{4, 5, 6}}, 0x2001, 5);
  const ModelData::Face b = filled({{4, 5, 6}}, 0x0001, 9);
  const ModelData::Face e = filled({{4, 5, 6}}, 0xE003, 3);
  ModelData::Face line = line_face({{4, 5}});
  line.outline = 7;
  const Case cases[] = {
      {"a tie goes to the smaller pair", {a, b, a, b}, 0x0001, 9},
      {"the most used wins", {b, a, a}, 0x2001, 5},
      {"flags beyond the style bits are masked", {a, e, e}, 0xA001, 3},
      {"line faces are not counted", {line, line, line, a}, 0x2001, 5},
      {"only line faces", {line}, 0x2001, 0},
      {"no faces", {}, 0x2001, 0},
  };
  for (const Case& c : cases) {
    ModelData model = model_with({{1, 1, 1}, {2, 2, 2}, {3, 3, 1}});
    model.faces = c.faces;
    uint16_t flags = 0;
    uint8_t outline = 0xFF;
    usual_style(model, flags, outline);
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(outline, c.outline) << c.name;
  }
}

TEST(ModelEdit, VertexAt) {
  ModelData model = model_with({{1, 1, 1}, {2, 2, 2}, {7, 8, 9}, {3, 3, 3}, {4, 4, 4}, {7, 8, 9}});
  EXPECT_EQ(vertex_at(model, {7, 8, 9}), 6);      // vertices 6 and 9 are there: the first
  EXPECT_EQ(vertex_at(model, {1, 1, 1}), 4);
  EXPECT_EQ(model.vertices.size(), 10u);
  EXPECT_EQ(vertex_at(model, kReference[2]), 10);  // never a reference vertex
  EXPECT_EQ(vertex_at(model, {-5, 0, 5}), 11);
  EXPECT_EQ(model.vertices[11], (ModelData::Vertex{-5, 0, 5}));
  EXPECT_EQ(vertex_at(model, kReference[2]), 10);
  EXPECT_EQ(model.vertices.size(), 12u);
}

}  // namespace
}  // namespace zolta::game
