// Extrusion: a lone square becomes a slab, a box's top a bump, adjacent faces move as one
// piece, a whole cube face by face; what is left out, room, clamping and flat faces.
#include <gtest/gtest.h>

#include "game/models/extrude.h"
#include "game/models/shapes.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

using testing::centre_of;
using testing::dot;
using testing::filled;
using testing::line_face;
using testing::minus;
using testing::model_with;
using testing::orders_empty;
using testing::pad_to;

// Every filled face's front looks away from the given middle of a solid.
void expect_closed_outwards(const ModelData& model, const Direction& middle) {
  for (size_t f = 0; f < model.faces.size(); ++f) {
    // Lines are skipped because they enclose nothing and have no side that could look outwards.
    if (model.faces[f].line()) continue;
    const Polygon& polygon = model.faces[f].polygons.front();
    // The arrow from the middle to the face's centre has to point the same way as the front. This
    // holds for a solid whose faces can be judged from one inner point, so callers pass a point
    // well inside.
    EXPECT_GT(dot(front_of(model, polygon), minus(centre_of(model, polygon), middle)), 0) << "face " << f;
  }
}

// A square on the floor y = 0 whose front looks down (+y), vertices 4-7.
ModelData floor_square() {
  // Four vertices come before the given ones in a model from model_with(), so the first corner
  // here is number 4. The order of the corners decides which way the front looks; reversing it
  // would make the extrusions below go up.
  ModelData model = model_with({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
  model.faces = {filled({{4, 5, 6, 7}}, 0x2001, 6)};
  return model;
}

TEST(ModelExtrude, LoneSquareBecomesASlab) {
  ModelData model = floor_square();
  // Orders are filled first so that the check for empty ones further down proves extrude() drops
  // them, since they wouldn't cover the new faces.
  testing::fill_orders(model);
  // A success must leave the caller's error text alone, which an empty string to begin with
  // couldn't show.
  std::string error = "untouched";
  EXPECT_EQ(extrude(model, {0}, 10, error), (std::vector<uint16_t>{0}));
  EXPECT_EQ(error, "untouched");
  ASSERT_EQ(model.vertices.size(), 12u);
  EXPECT_EQ(model.vertices[8], (ModelData::Vertex{0, 10, 0}));
  EXPECT_EQ(model.vertices[10], (ModelData::Vertex{10, 10, 10}));
  ASSERT_EQ(model.faces.size(), 6u);
  // The moved face keeps its place at index 0. Then comes one side for each edge in turn, the old
  // edge followed by the new one backwards: edge 4 to 5 gives 4, 5, 9, 8. The bottom is last, the
  // old polygon reversed so that its front looks the other way.
  const std::vector<Polygon> polygons[] = {{{8, 9, 10, 11}}, {{4, 5, 9, 8}},  {{5, 6, 10, 9}},
                                           {{6, 7, 11, 10}}, {{7, 4, 8, 11}}, {{7, 6, 5, 4}}};
  for (size_t f = 0; f < 6; ++f) EXPECT_EQ(model.faces[f], filled(polygons[f], 0x2001, 6)) << "face " << f;
  EXPECT_TRUE(orders_empty(model));
  expect_closed_outwards(model, {5, 5, 5});

  // A line along its edge is not the rest of the model: the slab still gets its bottom.
  ModelData lined = floor_square();
  lined.faces.push_back(line_face({{5, 4}}));
  extrude(lined, {0}, 10, error);
  // The square and the line, then four sides and the bottom: 2 + 4 + 1 = 7.
  EXPECT_EQ(lined.faces.size(), 7u);
  EXPECT_EQ(lined.faces[6].polygons, (std::vector<Polygon>{{7, 6, 5, 4}}));
}

TEST(ModelExtrude, BoxTopBecomesABump) {
  ModelData model = model_with();
  std::string error;
  add_shape(model, Shape::Cube, {0, -10, 0}, 20, 1, error);
  const uint16_t top = 2;  // [1, 5, 4, 0]: the four vertices at y = -20
  // Up is negative y. This guards the index above: if the cube's faces came in another order, the
  // checks below would be about the wrong face.
  ASSERT_LT(front_of(model, model.faces[top].polygons.front())[1], -0.99);
  EXPECT_EQ(extrude(model, {top}, 10, error), (std::vector<uint16_t>{top}));
  EXPECT_EQ(model.vertices.size(), 16u);
  EXPECT_EQ(model.faces.size(), 10u);  // four sides, no bottom
  for (uint16_t v : model.faces[top].polygons.front()) {
    // Vertices 0-11 were there before. The moved top must use new ones, because the old four still
    // hold the box's sides and the foot of the bump.
    EXPECT_GE(v, 12);
    EXPECT_EQ(model.vertices[v][1], -30);
  }
  expect_closed_outwards(model, {0, -10, 0});
  EXPECT_EQ(check_model(model), "");
}

TEST(ModelExtrude, AdjacentSquaresMoveAsOnePiece) {
  ModelData model = model_with({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 0, 10}, {10, 0, 10}, {20, 0, 10}});
  model.faces = {filled({{4, 5, 8, 7}}), filled({{5, 6, 9, 8}})};
  std::string error;
  // Picked in reverse, to show that the result keeps the order of the picks and not that of the
  // faces.
  EXPECT_EQ(extrude(model, {1, 0}, 10, error), (std::vector<uint16_t>{1, 0}));
  // The two squares have six corners between them, and the shared ones, 5 and 8, are copied once:
  // 10 + 6 = 16. Copies for each square would make 18 and let the piece come apart.
  EXPECT_EQ(model.vertices.size(), 16u);
  ASSERT_EQ(model.faces.size(), 10u);  // six sides (not on the shared edge), two bottoms
  for (size_t f = 2; f < 8; ++f) {
    const Polygon& side = model.faces[f].polygons.front();
    // A side on the shared edge would be a wall inside the slab, whichever way round it ran.
    EXPECT_FALSE((side[0] == 5 && side[1] == 8) || (side[0] == 8 && side[1] == 5)) << "face " << f;
  }
  EXPECT_EQ(model.faces[8].polygons, (std::vector<Polygon>{{8, 9, 6, 5}}));  // bottoms in picked order
  EXPECT_EQ(model.faces[9].polygons, (std::vector<Polygon>{{7, 8, 5, 4}}));
  expect_closed_outwards(model, {10, 5, 5});
}

TEST(ModelExtrude, WholeCubeFaceByFace) {
  ModelData model = model_with();
  std::string error;
  add_shape(model, Shape::Cube, {0, 0, 0}, 20, 1, error);
  const ModelData before = model;
  // The six fronts cancel each other out, so the cube has no one direction to move in. Each face
  // goes along its own front with four vertices of its own.
  EXPECT_EQ(extrude(model, {0, 1, 2, 3, 4, 5}, 10, error), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(model.vertices.size(), 12u + 24u);
  EXPECT_EQ(model.faces.size(), 6u + 24u);  // four sides each, no bottoms
  for (uint16_t f = 0; f < 6; ++f) {
    const Polygon& old_polygon = before.faces[f].polygons.front();
    // Fronts and centres are taken from the copy, as the faces in the model have already moved.
    const Direction front = front_of(before, old_polygon);
    const Direction moved = minus(centre_of(model, model.faces[f].polygons.front()), centre_of(before, old_polygon));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(moved[c], 10 * front[c], 1e-9) << "face " << f;
  }
  expect_closed_outwards(model, {0, 0, 0});
}

TEST(ModelExtrude, WholeCubeNeedsRoomForEveryFace) {
  // Face by face the six faces need 24 new vertices, not the cube's 8.
  for (size_t present : {105u, 104u}) {
    ModelData model = model_with();
    // The cube adds 8 vertices, so the padding stops 8 short and the total comes to exactly the
    // wanted number.
    pad_to(model, present - 8);
    std::string error;
    add_shape(model, Shape::Cube, {0, 0, 0}, 20, 1, error);
    ASSERT_EQ(model.vertices.size(), present);
    const ModelData before = model;
    const std::vector<uint16_t> result = extrude(model, {0, 1, 2, 3, 4, 5}, 10, error);
    if (present == 105) {
      EXPECT_TRUE(result.empty());
      // The message leaves out the model's first four vertices: 105 is told as 101, and 101 + 24 =
      // 125 is one too many. With 104 it is 100 + 24 = 124, which just fits.
      EXPECT_EQ(error, "no room: that needs 24 more vertices, and the game takes 124 (this has 101)");
      EXPECT_EQ(model, before);
    } else {
      EXPECT_EQ(result.size(), 6u);
      EXPECT_EQ(model.vertices.size(), 128u);
      EXPECT_EQ(model.faces.size(), 30u);
      EXPECT_EQ(check_model(model), "");
    }
  }
}

TEST(ModelExtrude, FarGroupsMoveTheirOwnWays) {
  // Two squares need 8 new vertices: 120 present end at 128, the most there can be, and 121 would
  // end at 129.
  for (size_t present : {120u, 121u}) {
    // A floor square looking down (+y) and a wall square at x = 100 looking east.
    ModelData model = floor_square();
    model.vertices.insert(model.vertices.end(), {{100, 0, 0}, {100, 0, 10}, {100, 10, 10}, {100, 10, 0}});
    model.faces.push_back(filled({{8, 9, 10, 11}}));
    pad_to(model, present);
    const ModelData before = model;
    std::string error;
    const std::vector<uint16_t> result = extrude(model, {0, 1}, 5, error);
    if (present == 121) {
      EXPECT_TRUE(result.empty());
      EXPECT_EQ(error, "no room: that needs 8 more vertices, and the game takes 124 (this has 117)");
      EXPECT_EQ(model, before);
      continue;
    }
    EXPECT_EQ(result, (std::vector<uint16_t>{0, 1}));
    ASSERT_EQ(model.vertices.size(), 128u);
    EXPECT_EQ(model.vertices[120], (ModelData::Vertex{0, 5, 0}));     // the floor square's first
    EXPECT_EQ(model.vertices[124], (ModelData::Vertex{105, 0, 0}));   // then the wall's
    // Faces 2-5 are the floor square's sides and 6 its bottom, 7-10 the wall's sides and 11 its
    // bottom.
    ASSERT_EQ(model.faces.size(), 12u);  // each: four sides, then its bottom
    EXPECT_EQ(model.faces[6].polygons, (std::vector<Polygon>{{7, 6, 5, 4}}));
    EXPECT_EQ(model.faces[7].polygons, (std::vector<Polygon>{{8, 9, 125, 124}}));
    EXPECT_EQ(model.faces[11].polygons, (std::vector<Polygon>{{11, 10, 9, 8}}));
  }
}

TEST(ModelExtrude, WhatIsLeftOut) {
  ModelData model = floor_square();
  model.faces.push_back(line_face({{4, 6}}));
  const ModelData before = model;
  std::string error;
  // Face 1 is a line and there is no face 7, so nothing usable is left of the first pick, and it
  // is refused just as an empty one is.
  for (const std::vector<uint16_t>& picked : {std::vector<uint16_t>{1, 7}, std::vector<uint16_t>{}}) {
    EXPECT_TRUE(extrude(model, picked, 10, error).empty());
    EXPECT_EQ(error, "pick faces to extrude (filled ones, not lines)");
    EXPECT_EQ(model, before);
  }
  error.clear();
  // The line, the missing face 9 and the second 0 are dropped without an error, as one usable face
  // remains.
  EXPECT_EQ(extrude(model, {1, 0, 9, 0}, 10, error), (std::vector<uint16_t>{0}));  // once only
  EXPECT_EQ(error, "");
  EXPECT_EQ(model.vertices.size(), 12u);
  EXPECT_EQ(model.faces.size(), 7u);
}

TEST(ModelExtrude, NoRoomForALoneTriangle) {
  ModelData model = model_with({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}});
  model.faces = {filled({{4, 5, 6}})};
  // One vertex over the limit: 122 + 3 = 125.
  pad_to(model, 126);
  const ModelData before = model;
  std::string error;
  EXPECT_TRUE(extrude(model, {0}, 10, error).empty());
  EXPECT_EQ(error, "no room: that needs 3 more vertices, and the game takes 124 (this has 122)");
  EXPECT_EQ(model, before);
}

// A lone square adds 4 sides and its bottom: it fits in 252 faces (257), not in 253, and
// a cube's six faces pulled one by one add 24 sides.
TEST(ModelExtrude, NoRoomForMoreThan257Faces) {
  for (const auto& [faces, fits] : {std::pair<size_t, bool>{252, true}, {253, false}}) {
    ModelData model = floor_square();
    // Lines fill up the face count without adding vertices, so only the limit on faces can refuse
    // here.
    model.faces.resize(faces, line_face({{4, 5}}));
    const ModelData before = model;
    std::string error;
    EXPECT_EQ(extrude(model, {0}, 10, error).size(), fits ? 1u : 0u) << faces;
    EXPECT_EQ(error, fits ? "" : "the game takes 257 faces at most") << faces;
    if (fits) {
      EXPECT_EQ(model.faces.size(), 257u);
    } else {
      EXPECT_EQ(model, before);
    }
  }
  ModelData cube = model_with();
  std::string error;
  add_shape(cube, Shape::Cube, {0, 0, 0}, 20, 1, error);
  // 234 + 24 = 258, one face too many, while the vertices, 12 + 24 = 36, are far below their
  // limit.
  cube.faces.resize(234, line_face({{4, 5}}));
  const ModelData before = cube;
  EXPECT_TRUE(extrude(cube, {0, 1, 2, 3, 4, 5}, 10, error).empty());
  EXPECT_EQ(error, "the game takes 257 faces at most");
  EXPECT_EQ(cube, before);
}

TEST(ModelExtrude, ClampedAtTheEdgeOfTheWorld) {
  ModelData model = model_with({{0, 31995, 0}, {10, 31995, 0}, {10, 31995, 10}, {0, 31995, 10}});
  model.faces = {filled({{4, 5, 6, 7}})};
  std::string error;
  extrude(model, {0}, 100, error);
  // 31995 + 100 would be 32095, so y stops at 32000 and the slab is 5 thick instead of 100. The
  // other coordinates don't change.
  for (size_t v = 8; v < 12; ++v) EXPECT_EQ(model.vertices[v][1], 32000);
  EXPECT_EQ(model.vertices[10], (ModelData::Vertex{10, 32000, 10}));
}

TEST(ModelExtrude, FaceOnOneLineStaysFlat) {
  ModelData model = model_with({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  model.faces = {filled({{4, 5, 6, 7}})};
  std::string error;
  // Corners on one line give no front and so no direction to move in. The extrusion still succeeds
  // and adds its vertices and faces, but the new vertices lie on the old ones.
  EXPECT_EQ(extrude(model, {0}, 10, error), (std::vector<uint16_t>{0}));
  ASSERT_EQ(model.vertices.size(), 12u);
  for (size_t v = 0; v < 4; ++v) EXPECT_EQ(model.vertices[8 + v], model.vertices[4 + v]);
  ASSERT_EQ(model.faces.size(), 6u);
  for (size_t f = 1; f < 5; ++f) {
    // With both of its edges in the same place, a side has no area, hence a normal of exactly
    // zero.
    EXPECT_EQ(polygon_normal(model, model.faces[f].polygons.front()), (Direction{0, 0, 0}));
  }
}

}  // namespace
}  // namespace zolta::game
