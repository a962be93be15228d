// Traced routines as editable models on hand-made Worlds: the refusals and their texts,
// the coordinate change and rounding, shared vertices, the facing rule, and the list of
// the city's objects.
#include <gtest/gtest.h>

#include "enhanced/city_objects.h"

namespace zolta::enhanced {
namespace {

using Vertex = game::ModelData::Vertex;
using Traced = std::array<int32_t, 3>;

// A variant every draw state selects.
Variant any_state() {
  Variant v;
  v.masks[kMaskFlagA] = 3;
  v.masks[kMaskDetail] = 0x1E;
  v.masks[kMaskFlagB] = 3;
  return v;
}

Prim polygon_prim(uint32_t first, uint16_t count, uint8_t kind = 0) {
  Prim p;
  p.kind = kind;
  p.colour = 0x12;
  p.first = first;
  p.count = count;
  return p;
}

// A fixed part with the points and one prim over all of them, in order.
Part fixed_part(std::vector<Traced> points, uint8_t prim_kind = 0) {
  Part part;
  part.vertices = std::move(points);
  for (uint16_t i = 0; i < part.vertices.size(); ++i) part.indices.push_back(i);
  part.prims.push_back(polygon_prim(0, static_cast<uint16_t>(part.vertices.size()), prim_kind));
  return part;
}

World world_with(std::vector<Part> parts, uint16_t id = 0x1020) {
  World world;
  Routine r;
  r.id = id;
  Variant v = any_state();
  v.parts = std::move(parts);
  r.variants.push_back(std::move(v));
  world.routines.push_back(std::move(r));
  return world;
}

std::string refusal(const World& world, uint16_t id = 0x1020) {
  std::string error;
  const std::optional<game::ModelData> model = routine_model(world, id, error);
  return model ? std::string("(a model)") : error;
}

const std::vector<Traced> kTriangle = {{0, 0, 0}, {0, 100, 0}, {0, 0, 100}};

TEST(RoutineModelTest, Refusals) {
  std::vector<std::pair<World, std::string>> cases;
  cases.emplace_back(world_with({fixed_part(kTriangle)}, 0x2000), "no such object");
  {
    World w = world_with({fixed_part(kTriangle)});
    w.routines[0].has_sub_calls = true;
    cases.emplace_back(std::move(w), "it's a structure over several cells");
  }
  {
    World w = world_with({fixed_part(kTriangle)});
    w.routines[0].positional = true;
    cases.emplace_back(std::move(w), "it turns to the camera");
  }
  {
    World w = world_with({fixed_part(kTriangle)});
    w.routines[0].variants[0].masks[kMaskDetail] = 0x04;  // course 2 only
    cases.emplace_back(std::move(w), "it draws nothing");
  }
  {
    Part model_part;
    model_part.kind = 2;
    cases.emplace_back(world_with({fixed_part(kTriangle), model_part}), "it's drawn with a model (edit that)");
  }
  {
    Part turning = fixed_part(kTriangle);
    turning.kind = 1;
    turning.source = 2;
    cases.emplace_back(world_with({turning}), "it turns or moves");
  }
  cases.emplace_back(world_with({fixed_part({{0, 0, 0}, {0, 32768, 0}, {0, 0, 1}})}), "it's too big for a model");
  cases.emplace_back(world_with({fixed_part({{0, 0, 0}, {0, 32767, 0}, {0, 0, -32767}})}), "(a model)");
  {
    std::vector<Traced> many;
    for (int i = 0; i < 125; ++i) many.push_back({i, 0, 0});
    Part part = fixed_part(many);
    part.prims = {polygon_prim(0, 3)};
    cases.emplace_back(world_with({part}), "it has more than 124 vertices");
    many.pop_back();
    part = fixed_part(many);
    part.prims = {polygon_prim(0, 3)};
    cases.emplace_back(world_with({part}), "(a model)");
  }
  {
    Part part = fixed_part(kTriangle);
    part.indices[2] = 3;
    cases.emplace_back(world_with({part}), "a face uses a vertex that isn't there");
  }
  {
    std::vector<Traced> ring;
    for (int i = 0; i < 17; ++i) ring.push_back({i * 7 % 17, i * i, 0});
    cases.emplace_back(world_with({fixed_part(ring)}), "a face has more than 16 points");
  }
  {
    Part bare = fixed_part(kTriangle);
    bare.prims.clear();
    cases.emplace_back(world_with({bare}), "it draws nothing");
  }
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(refusal(cases[i].first), cases[i].second) << i;
}

TEST(RoutineModelTest, PointsBecomeSharedVertices) {
  // The second part's first point meets the first part's second one; a rotating part
  // turns by its angles, then moves by its offset.
  Part a = fixed_part({{1, 2, 3}, {10, 20, 30}, {-5, 0, 7}});
  Part b = fixed_part({{10, 20, 30}, {0, 0, 0}, {0, 0, 9}}, 2);
  b.prims[0].count = 0;  // a line takes two points whatever its count
  Part c = fixed_part({{100, 0, 0}, {0, 100, 0}, {0, 0, 100}});
  c.kind = 1;
  c.source = 1;
  c.yaw = 90;
  c.x = 1000;
  std::string error;
  const std::optional<game::ModelData> model = routine_model(world_with({a, b, c}), 0x1020, error);
  ASSERT_TRUE(model) << error;
  const std::vector<Vertex> expected = {
      game::kReference[0], game::kReference[1], game::kReference[2], game::kReference[3],
      {2, -3, 1},      {20, -30, 10},  {0, -7, -5},   // part a: x = p1, y = -p2, z = p0
      {0, 0, 0},       {0, -9, 0},                    // part b: (10, 20, 30) shared
      {100, 0, 1000},  {0, 0, 900},   {0, -100, 1000}};  // part c turned 90 degrees
  EXPECT_EQ(model->vertices, expected);
  ASSERT_EQ(model->faces.size(), 3u);
  EXPECT_EQ(model->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));
  EXPECT_EQ(model->faces[0].flags, 0);
  EXPECT_EQ(model->faces[0].colour, 0x12);
  EXPECT_EQ(model->faces[1].polygons, (std::vector<std::vector<uint16_t>>{{5, 7}}));
  EXPECT_EQ(model->faces[1].flags, 0x0004);
  EXPECT_EQ(game::check_model(*model), "");
  EXPECT_FALSE(model->orders[0].empty());
}

TEST(RoutineModelTest, FacesFollowTheirFaceTest) {
  // A square in the plane p0 = 0, listed one way; the face test names its points in the
  // other order, so the square comes out reversed, hiding its back.
  Part square = fixed_part({{0, 0, 0}, {0, 100, 0}, {0, 100, 100}, {0, 0, 100}});
  square.prims[0].cull = 2;
  square.prims[0].cull_v = {0, 3, 2};
  std::string error;
  std::optional<game::ModelData> model = routine_model(world_with({square}), 0x1020, error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{7, 6, 5, 4}}));
  EXPECT_EQ(model->faces[0].flags, 0x0001);

  // The same test order keeps it as listed; a concave outline starting at its dent
  // starts at its first corner that turns the outline's way, and keeps its concave bit.
  square.prims[0].cull_v = {0, 1, 2};
  model = routine_model(world_with({square}), 0x1020, error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6, 7}}));

  // The outline (y, z): (0, 0), the dent (50, 50), (0, 100), (100, 100), (100, 0).
  Part dent = fixed_part({{0, 0, 0}, {0, 50, 50}, {0, 0, 100}, {0, 100, 100}, {0, 100, 0}}, 1);
  dent.prims[0].cull = 2;
  dent.prims[0].cull_v = {0, 2, 3};
  model = routine_model(world_with({dent}), 0x1020, error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->faces[0].flags, 0x0003);
  EXPECT_EQ(model->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{5, 6, 7, 8, 4}}));
}

TEST(CityObjectsTest, MostUsedFirstWithTheirKinds) {
  World world = world_with({fixed_part({{0, 0, 0}, {0, 600, 0}, {0, 0, 100}})}, 0x1000);  // wide
  auto add = [&](uint16_t id, std::vector<Part> parts) {
    World other = world_with(std::move(parts), id);
    world.routines.push_back(std::move(other.routines[0]));
  };
  add(0x1100, {fixed_part({{0, 0, 0}, {0, 10, 0}, {0, 0, 800}})});  // tall
  add(0x1200, {fixed_part({{0, 0, 0}, {0, 10, 0}, {0, 0, 10}})});   // small
  Part model_part;
  model_part.kind = 2;
  add(0x1300, {model_part});
  world.types[1].lists[1] = {{0x1000}, {0x1300}};
  world.types[2].lists[1] = {{0x1100}, {0x1200}, {0x1200}};
  world.types[3].lists[0] = {{0x1000}, {0x1000}, {0x1000}};  // first lists do not count
  world.cells = {{1, 0}, {2, 0}, {2, 0}, {3, 0}, {0, 0}};

  const std::vector<CityObject> objects = city_objects(world);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].routine, 0x1200);
  EXPECT_EQ(objects[0].uses, 4);
  EXPECT_EQ(objects[0].kind, "Street object");
  EXPECT_EQ(objects[1].routine, 0x1100);  // two uses each: ascending routine
  EXPECT_EQ(objects[1].kind, "Tall building");
  EXPECT_EQ(objects[2].routine, 0x1000);
  EXPECT_EQ(objects[2].uses, 1);
  EXPECT_EQ(objects[2].kind, "Building");

  world.cells = {{0, 0}};
  EXPECT_TRUE(city_objects(world).empty());
}

}  // namespace
}  // namespace zolta::enhanced
