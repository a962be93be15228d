// Code-drawn objects as models: the routine's variant turned into vertices and faces,
// the city's objects by use, and a pack's models put into the World.
#include <gtest/gtest.h>

#include <functional>

#include "enhanced/game_addresses.h"
#include "enhanced/image_view.h"
#include "enhanced/city_objects.h"
#include "enhanced/object_models.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

// A variant of course 1 (first flag set, second clear) with the given parts.
Variant course_one(std::vector<Part> parts, uint8_t detail_mask = 0x02) {
  Variant v;
  v.masks = {0xFF, 0xFF, 0xFF, detail_mask, 0xFF};
  v.parts = std::move(parts);
  return v;
}

Part square(int z = 0, int size = 100) {
  Part part;
  part.kind = 0;
  part.vertices = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
  part.indices = {0, 1, 2, 3};
  Prim prim;
  prim.colour = 9;
  prim.count = 4;
  part.prims = {prim};
  return part;
}

World world_with(Routine routine) {
  World world = testing::empty_world();
  world.routines = {std::move(routine)};
  return world;
}

Routine routine_of(uint16_t id, std::vector<Part> parts) {
  Routine r;
  r.id = id;
  r.variants = {course_one(std::move(parts))};
  return r;
}

TEST(RoutineModel, Refusals) {
  struct Case {
    const char* error;
    std::function<void(Routine&)> change;
  };
  const Case cases[] = {
      {"no such object", [](Routine& r) { r.id = 0x0200; }},
      {"it's a structure over several cells", [](Routine& r) { r.has_sub_calls = true; }},
      {"it turns to the camera", [](Routine& r) { r.positional = true; }},
      {"it draws nothing", [](Routine& r) { r.variants[0].masks[3] = 0x04; }},  // course 2 only
      {"it draws nothing", [](Routine& r) { r.variants[0].parts[0].prims.clear(); }},
      {"it's drawn with a model (edit that)", [](Routine& r) { r.variants[0].parts[0].kind = 2; }},
      {"it turns or moves", [](Routine& r) { r.variants[0].parts[0].source = 3; }},
      {"it's too big for a model",
       [](Routine& r) {
         Part& p = r.variants[0].parts[0];
         p.kind = 1;
         p.source = 4;
         p.x = 32767;  // 32767 + 0 is taken; the corner at 100 is past it
       }},
      {"a face uses a vertex that isn't there", [](Routine& r) { r.variants[0].parts[0].indices[2] = 4; }},
      {"a face has more than 16 points",
       [](Routine& r) {
         Part& p = r.variants[0].parts[0];
         p.indices.assign(17, 0);
         p.prims[0].count = 17;
       }},
      {"it has more than 124 vertices",
       [](Routine& r) {
         Part& p = r.variants[0].parts[0];
         for (int i = 0; i < 121; ++i) p.vertices.push_back({i, 1000, 0});
       }},
  };
  for (const Case& c : cases) {
    Routine r = routine_of(0x0100, {square()});
    c.change(r);
    const World world = world_with(r);
    std::string error;
    EXPECT_FALSE(routine_model(world, 0x0100, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

Prim line_prim() {
  Prim line;
  line.kind = 2;
  line.colour = 14;
  return line;
}

TEST(RoutineModel, SharedVerticesAndFacing) {
  // A square listed the other way round than its face test says.
  Part a = square();
  a.prims[0].cull = 2;
  a.prims[0].cull_part = 0;
  a.prims[0].cull_v = {0, 3, 2};
  // A line of a plain list moved by 100 in x: its ends are the square's corners 1 and 2.
  Part b;
  b.kind = 1;
  b.source = 1;
  b.x = 100;
  b.vertices = {{0, 0, 0}, {0, 100, 0}};
  b.indices = {0, 1};
  b.prims = {line_prim()};
  Part c;
  c.kind = 1;
  c.source = 4;
  c.vertices = {{0, 0, 0}, {32767, 0, 0}};
  c.indices = {0, 1};
  c.prims = {line_prim()};
  // An L whose first corner turns the wrong way; its face test first names one point twice.
  Part d;
  d.kind = 0;
  d.vertices = {{200, 50, 0}, {200, 0, 0}, {300, 0, 0}, {300, 100, 0}, {250, 100, 0}, {250, 50, 0}};
  d.indices = {4, 5, 0, 1, 2, 3};
  Prim l;
  l.kind = 1;
  l.colour = 3;
  l.count = 6;
  l.cull = 1;
  l.cull_part = 3;
  d.prims = {l};
  std::string error;
  const World world = world_with(routine_of(0x0100, {a, b, c, d}));
  auto model = routine_model(world, 0x0100, error);
  ASSERT_TRUE(model) << error;
  // x = p1, y = -p2, z = p0; equal places share one vertex.
  EXPECT_EQ(model->vertices[4], (game::ModelData::Vertex{0, 0, 0}));
  EXPECT_EQ(model->vertices[5], (game::ModelData::Vertex{0, 0, 100}));
  EXPECT_EQ(model->vertices[8], (game::ModelData::Vertex{0, 0, 32767}));
  EXPECT_EQ(model->faces[0].polygons[0], (std::vector<uint16_t>{7, 6, 5, 4}));  // reversed
  EXPECT_EQ(model->faces[0].flags, 0x0001);
  EXPECT_EQ(model->faces[1].polygons[0], (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(model->faces[1].flags, 0x0004);
  EXPECT_EQ(model->faces[2].polygons[0], (std::vector<uint16_t>{4, 8}));
  // A face test naming one point twice neither turns nor rotates the L.
  EXPECT_EQ(model->vertices[model->faces[3].polygons[0][0]], (game::ModelData::Vertex{100, 0, 250}));
  // With a real face test the L keeps its way round and starts at its first convex corner.
  d.prims[0].cull = 2;
  d.prims[0].cull_v = {1, 2, 3};
  const World turned = world_with(routine_of(0x0100, {a, b, c, d}));
  model = routine_model(turned, 0x0100, error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->faces[3].flags, 0x0003);
  EXPECT_EQ(model->vertices[model->faces[3].polygons[0][0]], (game::ModelData::Vertex{50, 0, 250}));
  EXPECT_EQ(model->faces[3].polygons[0].size(), 6u);
}

TEST(RoutineModel, PointsRoundHalvesAway) {
  // Turned by 60 degrees, (0, -12) lands at p0 = 10.392; (1, 0) at p0 = 0.5.
  struct Case {
    std::array<int32_t, 3> point;
    int32_t x;
    bool taken;
  };
  const Case cases[] = {{{0, -12, 0}, 32757, true}, {{1, 0, 0}, 32767, false}};
  for (const Case& c : cases) {
    Part p;
    p.kind = 1;
    p.source = 1;
    p.yaw = 60;
    p.x = c.x;
    p.vertices = {{0, 0, 0}, c.point};
    p.indices = {0, 1};
    p.prims = {line_prim()};
    const World world = world_with(routine_of(0x0100, {p}));
    std::string error;
    const auto model = routine_model(world, 0x0100, error);
    EXPECT_EQ(model.has_value(), c.taken) << c.x;
    if (model) {
      EXPECT_EQ(model->vertices[5][2], 32767);
    } else {
      EXPECT_EQ(error, "it's too big for a model");
    }
  }
}

TEST(CityObjects, OrderAndKinds) {
  World world = testing::empty_world();
  // 0x0300 a tall building, 0x0100 a street object, 0x0200 draws with a model (left out).
  Part tall = square();
  tall.vertices[2] = {100, 100, 800};
  Part wide = square(0, 600);
  world.routines = {routine_of(0x0100, {square()}), routine_of(0x0200, {square()}), routine_of(0x0300, {tall}),
                    routine_of(0x0400, {wide})};
  world.routines[1].variants[0].parts[0].kind = 2;
  world.types[1].lists[1] = {{0x0100, 0, 0, 0}, {0x0200, 0, 0, 0}};
  world.types[2].lists[1] = {{0x0300, 0, 0, 0}, {0x0400, 0, 0, 0}};
  EXPECT_TRUE(city_objects(world).empty());
  for (int i = 0; i < 40; ++i) world.cells[static_cast<size_t>(i)].type = 1;
  for (int i = 40; i < 43; ++i) world.cells[static_cast<size_t>(i)].type = 2;
  const auto objects = city_objects(world);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].routine, 0x0100);
  EXPECT_EQ(objects[0].uses, 40);
  EXPECT_EQ(objects[0].kind, "Street object");
  EXPECT_EQ(objects[1].routine, 0x0300);
  EXPECT_EQ(objects[1].kind, "Tall building");
  EXPECT_EQ(objects[2].routine, 0x0400);
  EXPECT_EQ(objects[2].kind, "Building");
}

TEST(UseObjectModels, ModelsInPlaceAndTexts) {
  std::vector<uint8_t> memory(0x100000, 0);
  auto w16 = [&](uint16_t segment, uint16_t offset, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) {
      memory[ImageView::linear(segment, offset)] = static_cast<uint8_t>(v);
      memory[ImageView::linear(segment, static_cast<uint16_t>(offset + 1))] = static_cast<uint8_t>(v >> 8);
      offset = static_cast<uint16_t>(offset + 2);
    }
  };
  // Model 60: four vertices and one triangle, at header 0100h of the model segment.
  w16(kModelSegment, 0x0100, {kModelSegment, 4, 0x0200, 0x0300});
  w16(kModelSegment, 0x0200, {0, 0, 0, 100, 0, 0, 100, 0, 100, 0xFFFF, 0, 100});
  w16(kModelSegment, 0x0300, {0x0320, 0x0320, 0x0320, 0x0320, 0x0320, 0x0320, 0x0320, 0x0320});
  w16(kModelSegment, 0x0320, {0x8000, 0x0400, 0xFFFF});
  w16(kModelSegment, 0x0400, {0x0000, 0x0012, 3, 0, 4, 8, 0, 0xFFFF});
  const uint32_t entry = kModelTable + 8 * 60;
  memory[entry] = 0x00;
  memory[entry + 1] = 0x01;

  World world = world_with(routine_of(0x0100, {square()}));
  world.routines[0].positional = true;
  std::string error;
  EXPECT_TRUE(use_object_models(world, memory.data(), {}, error));
  EXPECT_EQ(world.routines[0].variants[0].parts[0].kind, 0);
  struct Case {
    std::vector<std::pair<uint16_t, int>> pairs;
    const char* error;
  };
  const Case cases[] = {
      {{{0x0100, 100}}, "model 100 is past the slots"},
      {{{0x0100, 61}}, "model 61: not in the table"},
      {{{0x0999, 60}}, "no routine 2457"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(use_object_models(world, memory.data(), c.pairs, error));
    EXPECT_EQ(error, c.error);
  }
  ASSERT_TRUE(use_object_models(world, memory.data(), {{0x0100, 60}}, error)) << error;
  const Model& model = world.models[60];
  EXPECT_TRUE(model.present);
  EXPECT_EQ(model.near.vertices.size(), 4u);
  EXPECT_EQ(model.far.vertices.size(), 4u);
  EXPECT_EQ(model.far_colour, 7);
  const Routine& r = world.routines[0];
  EXPECT_FALSE(r.positional);
  ASSERT_EQ(r.variants.size(), 1u);
  ASSERT_EQ(r.variants[0].parts.size(), 1u);
  EXPECT_EQ(r.variants[0].parts[0].kind, 2);
  EXPECT_EQ(r.variants[0].parts[0].model, 60);
  for (int course = 1; course <= 4; ++course)
    for (bool a : {false, true})
      for (bool b : {false, true}) EXPECT_EQ(r.select(DrawState{course, a, b}), &r.variants[0]);
}

}  // namespace
}  // namespace zolta::enhanced
