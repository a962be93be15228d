// Mirror symmetry about x = 0: twins, mirror faces in any point order, partners, adding a
// missing mirror face and the mirror copies, also in a full model.
#include <gtest/gtest.h>

#include "game/models/mirror.h"
#include "game/models/shapes.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

using testing::filled;
using testing::line_face;
using testing::model_with;
using testing::orders_empty;
using testing::pad_to;

TEST(ModelMirror, MirroredNegatesX) {
  EXPECT_EQ(mirrored({12, -3, 4}), (ModelData::Vertex{-12, -3, 4}));
  EXPECT_EQ(mirrored({-32768, 1, 2}), (ModelData::Vertex{-32768, 1, 2}));  // wraps as a 16-bit value
}

TEST(ModelMirror, Twins) {
  ModelData model = model_with({{3, 3, 3},         // 4: no twin
                                {10, 0, 0},        // 5
                                {-10, 0, 0},       // 6: 5's twin
                                {50, 0, 0},        // 7: at vertex 1's mirror image
                                {-10, 0, 0},       // 8: a second one at 5's mirror image
                                {0, 5, 7},         // 9: on the plane
                                {-32768, 1, 1},    // 10: its own mirror image, but x is not 0
                                {-32768, 1, 1}});  // 11
  struct Case {
    int vertex;
    int twin;
  };
  const Case cases[] = {{4, -1}, {5, 6}, {6, 5}, {8, 5}, {9, 9}, {10, 11}, {11, 10},
                        {0, -1}, {1, -1}, {2, -1}, {12, -1}, {999, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(mirror_twin(model, static_cast<uint16_t>(c.vertex)), c.twin) << "vertex " << c.vertex;
  }
  model.vertices.resize(11);
  EXPECT_EQ(mirror_twin(model, 10), -1);  // not itself
}

// Vertices 4-5 and 8-9 east, their twins 6-7 and 10-11 west, 12 east without a twin.
ModelData two_sides() {
  return model_with({{10, 0, 0},
                     {10, 0, 10},
                     {-10, 0, 0},
                     {-10, 0, 10},
                     {20, 0, 0},
                     {20, 0, 10},
                     {-20, 0, 0},
                     {-20, 0, 10},
                     {30, 0, 0}});
}

TEST(ModelMirror, MirrorFaceInAnyPointOrder) {
  ModelData model = two_sides();
  model.faces = {
      filled({{4, 5, 7, 6}}),            // 0: symmetric
      filled({{4, 8, 9, 5}}),            // 1: east
      line_face({{6, 10, 11, 7}}),       // 2: 1's image, but a line
      filled({{11, 10, 6, 7}}),          // 3: 1's image, another start and direction
      filled({{4, 12, 5}}),              // 4: 12 has no twin
      line_face({{4, 8}}),               // 5
      line_face({{10, 6}}),              // 6: 5's image, reversed
      filled({{7, 6, 4, 5}, {9, 11, 10, 8}}),  // 7: symmetric, two polygons
      filled({{10, 11, 9, 8}, {5, 4, 6, 7}}),  // 8: the same, polygons swapped
  };
  struct Case {
    int face;
    int mirror;
  };
  const Case cases[] = {{0, 0}, {1, 3}, {3, 1}, {2, -1}, {4, -1}, {5, 6}, {6, 5}, {7, 7}, {8, 8}, {9, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(mirror_face(model, static_cast<uint16_t>(c.face)), c.mirror) << "face " << c.face;
  }
  // Any rotation or reversal of a symmetric quad is still its own mirror face.
  const Polygon orders[] = {{5, 7, 6, 4}, {6, 4, 5, 7}, {7, 5, 4, 6}, {4, 6, 7, 5}};
  for (const Polygon& order : orders) {
    model.faces[0] = filled({order});
    EXPECT_EQ(mirror_face(model, 0), 0);
  }
}

TEST(ModelMirror, PartnersAndKeepMirrored) {
  ModelData model = model_with({{3, 3, 3}, {10, 0, 0}, {-10, 0, 0}, {7, 7, 7}, {-10, 0, 0}, {0, 5, 7}});
  struct Case {
    std::set<uint16_t> moving;
    std::vector<MirrorPair> pairs;
  };
  const Case cases[] = {
      {{5, 6}, {}},                 // both sides move by themselves
      {{5}, {{5, 6}}},              // the lowest vertex at the mirror image
      {{8}, {{8, 5}}},
      {{9}, {{9, 9}}},              // on the plane
      {{1, 5}, {{5, 6}}},           // the reference frame has no partner
      {{4, 7, 40}, {}},             // no twins, no vertex
      {{9, 6, 4}, {{6, 5}, {9, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(mirror_partners(model, c.moving), c.pairs) << c.moving.size();

  const std::vector<MirrorPair> pairs = mirror_partners(model, {5, 9});
  model.vertices[5] = {13, -2, 4};
  model.vertices[9][0] = 3;
  keep_mirrored(model, pairs);
  EXPECT_EQ(model.vertices[6], (ModelData::Vertex{-13, -2, 4}));
  EXPECT_EQ(model.vertices[9], (ModelData::Vertex{0, 5, 7}));

  // Pairs that would move the reference frame or name no vertex are skipped.
  const ModelData before = model;
  keep_mirrored(model, {{5, 1}, {2, 2}, {5, 50}, {50, 5}});
  EXPECT_EQ(model, before);
}

TEST(ModelMirror, AddMirrorFace) {
  // A triangle whose vertices have no twins: three new vertices and one reversed face.
  ModelData model = model_with({{10, 1, 2}, {20, 3, 4}, {15, 5, 6}});
  pad_to(model, 20);
  model.faces = {filled({{4, 5, 6}}, 0x2001, 7)};
  testing::fill_orders(model);
  EXPECT_EQ(add_mirror_face(model, 0), 1);
  ASSERT_EQ(model.vertices.size(), 23u);
  EXPECT_EQ(model.vertices[20], (ModelData::Vertex{-10, 1, 2}));
  EXPECT_EQ(model.faces[1], filled({{22, 21, 20}}, 0x2001, 7));
  EXPECT_TRUE(orders_empty(model));
  EXPECT_EQ(add_mirror_face(model, 0), -1);  // it has one now
  EXPECT_EQ(add_mirror_face(model, 1), -1);
  EXPECT_EQ(add_mirror_face(model, 2), -1);

  // The same triangle in a model of 126 vertices needs 3 and does not fit.
  ModelData full = model_with({{10, 1, 2}, {20, 3, 4}, {15, 5, 6}});
  pad_to(full, 126);
  full.faces = {filled({{4, 5, 6}})};
  const ModelData before = full;
  EXPECT_EQ(add_mirror_face(full, 0), -1);
  EXPECT_EQ(full, before);

  // With twins for two of its points the need is 1: 127 + 1 fits exactly. A line face
  // keeps its point order, and an existing vertex at a mirror image is reused.
  full.vertices[125] = {-10, 1, 2};
  full.vertices.push_back({-20, 3, 4});
  full.faces = {line_face({{4, 5, 6}})};
  EXPECT_EQ(add_mirror_face(full, 0), 1);
  ASSERT_EQ(full.vertices.size(), 128u);
  EXPECT_EQ(full.faces[1].polygons, (std::vector<Polygon>{{125, 126, 127}}));

  // A symmetric face has its mirror face: itself.
  ModelData symmetric = two_sides();
  symmetric.faces = {filled({{4, 5, 7, 6}})};
  EXPECT_EQ(add_mirror_face(symmetric, 0), -1);
  EXPECT_EQ(symmetric.faces.size(), 1u);
}

TEST(ModelMirror, MirrorCopyVertices) {
  ModelData model = two_sides();  // 13 vertices
  EXPECT_EQ(mirror_copy_vertices(model, {5, 5, 12, 40, 12, 1}), (std::vector<uint16_t>{7, 7, 13, 13, 14}));
  EXPECT_EQ(model.vertices[13], (ModelData::Vertex{-30, 0, 0}));
  EXPECT_EQ(model.vertices[14], (ModelData::Vertex{50, 0, 0}));  // vertex 1's mirror image

  // In a full model only twins are returned; the first vertex without one ends the list.
  ModelData full = two_sides();
  full.vertices.push_back({0, 9, 9});  // 13: on the plane
  pad_to(full, 128);
  EXPECT_EQ(mirror_copy_vertices(full, {4, 13, 7, 12, 5}), (std::vector<uint16_t>{6, 13, 5}));
  EXPECT_EQ(mirror_copy_vertices(full, {4, 2, 5}), (std::vector<uint16_t>{6}));
  EXPECT_EQ(full.vertices.size(), 128u);
}

TEST(ModelMirror, MirrorCopyNeedCountsTheImagesNotYetThere) {
  const ModelData model = two_sides();
  struct Case {
    std::set<uint16_t> vertices;
    size_t need;
  };
  // Twins are there already; 12's image is not; vertices 0 and 1 of the reference frame
  // have their images appended from 4 up, like any other; 40 is no vertex.
  for (const Case& c : {Case{{4, 5, 6, 11}, 0}, Case{{12}, 1}, Case{{0, 1, 12, 40}, 3}, Case{{}, 0}}) {
    EXPECT_EQ(mirror_copy_need(model, c.vertices), c.need) << c.vertices.size();
    ModelData copy = model;
    mirror_copy_vertices(copy, {c.vertices.begin(), c.vertices.end()});
    EXPECT_EQ(copy.vertices.size() - model.vertices.size(), c.need) << c.vertices.size();
  }
}

TEST(ModelMirror, MirrorCopyFaces) {
  ModelData model = two_sides();
  model.faces = {filled({{4, 5, 7, 6}}), filled({{4, 8, 9, 5}}), line_face({{8, 12}}), filled({{12, 5, 9}})};
  pad_to(model, 127);
  testing::fill_orders(model);
  // The symmetric face is its own copy; the line needs one new vertex (12's image), which
  // fills the model, so the last face, needing that same vertex, still fits.
  EXPECT_EQ(mirror_copy_faces(model, {0, 1, 7, 2, 3}), (std::vector<uint16_t>{0, 4, 5, 6}));
  ASSERT_EQ(model.vertices.size(), 128u);
  ASSERT_EQ(model.faces.size(), 7u);
  EXPECT_EQ(model.faces[4].polygons, (std::vector<Polygon>{{7, 11, 10, 6}}));  // [6, 10, 11, 7] reversed
  EXPECT_EQ(model.faces[5].polygons, (std::vector<Polygon>{{10, 127}}));      // a line keeps its order
  EXPECT_EQ(model.faces[6].polygons, (std::vector<Polygon>{{11, 7, 127}}));
  EXPECT_TRUE(orders_empty(model));

  // Full now: a face whose vertices all have twins is copied, a face with its copy there
  // gives that copy, and the first that would need a new vertex stops the list.
  model.vertices[126] = {77, 0, 0};
  model.faces.push_back(filled({{4, 8, 5}}));    // 7
  model.faces.push_back(filled({{4, 126, 5}}));  // 8
  EXPECT_EQ(mirror_copy_faces(model, {7, 1, 8, 0}), (std::vector<uint16_t>{9, 4}));
  EXPECT_EQ(model.faces.size(), 10u);
  EXPECT_EQ(model.vertices.size(), 128u);
}

// Copying the mirror of faces that have it adds nothing, however often: the copies are
// the faces already there, and the model stays as it was, orders and all.
TEST(ModelMirror, MirrorCopiesAgainAddNothing) {
  ModelData model = model_with();
  std::string error;
  const std::vector<uint16_t> cube = add_shape(model, Shape::Cube, {40, -8, 0}, 16, 12, error);
  ASSERT_EQ(cube.size(), 6u) << error;
  EXPECT_EQ(mirror_copy_faces(model, cube), (std::vector<uint16_t>{6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(model.vertices.size(), 20u);
  make_orders(model);
  const ModelData once = model;
  const std::vector<uint16_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int press = 0; press < 14; ++press) {
    EXPECT_EQ(mirror_copy_faces(model, all), (std::vector<uint16_t>{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
  }
  EXPECT_EQ(model, once);

  // The same list twice in one call copies each face once.
  ModelData twice = model_with({{10, 0, 0}, {20, 0, 0}, {10, 10, 0}});
  twice.faces = {filled({{4, 5, 6}})};
  EXPECT_EQ(mirror_copy_faces(twice, {0, 0}), (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(twice.faces.size(), 2u);
}

// Neither mirror operation passes 257 faces: add_mirror_face adds nothing, a copy stops
// at the first face that does not fit.
TEST(ModelMirror, MirrorsStopAtTheFaceLimit) {
  ModelData model = model_with({{10, 0, 0}, {20, 0, 0}, {10, 10, 0}, {20, 10, 0}});
  model.faces.assign(255, filled({{4, 5, 6}}));
  model.faces.push_back(filled({{5, 7, 6}}));  // 255
  const ModelData before = model;
  EXPECT_EQ(mirror_copy_faces(model, {255, 0}), (std::vector<uint16_t>{256}));
  EXPECT_EQ(model.faces.size(), 257u);
  EXPECT_EQ(mirror_copy_faces(model, {0}), (std::vector<uint16_t>{}));
  EXPECT_EQ(model.faces.size(), 257u);
  model = before;
  model.faces.push_back(filled({{4, 7, 6}}));  // 256
  EXPECT_EQ(add_mirror_face(model, 0), -1);
  EXPECT_EQ(model.faces.size(), 257u);
}

}  // namespace
}  // namespace zolta::game
