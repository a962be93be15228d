// Vehicles of the scene on hand-built frame images: the game's search steps, its per-tile
// lists with the special cars, the traced routines' models on the ground, the far mesh, and the
// window cells' drawing order without the depth buffer.
#include <gtest/gtest.h>

#include <algorithm>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_builder_impl.h"
#include "enhanced/scene_vehicle_addresses.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

using testing::ega_index_of;
using testing::empty_world;
using testing::frame_image;
using testing::put16;
namespace va = vehicle_addr;

using Steps = std::array<std::array<int, 2>, 6>;

TEST(VehicleAddresses, SegmentOffsetsMatchLinear) {
  for (const GameAddress& a : va::kChecked)
    EXPECT_EQ(static_cast<uint32_t>(a.segment) * 16 + a.offset, a.linear) << std::hex << a.offset;
}

TEST(VehicleSearch, StepsByHeadingAndHalfCell) {
  struct Case {
    int yaw;
    uint16_t raw_x, raw_y;
    Steps steps;
  };
  const Case cases[] = {
      {44, 0, 0, {{{2, -1}, {1, -1}, {0, -1}, {2, 0}, {1, 0}, {0, 0}}}},
      {44, 0x400, 0, {{{2, -1}, {1, -1}, {0, -1}, {2, 0}, {1, 0}, {0, 0}}}},
      {45, 0x400, 0, {{{1, 2}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}}}},
      {180, 0, 0x400, {{{-2, 1}, {-1, 1}, {0, 1}, {-2, 0}, {-1, 0}, {0, 0}}}},
      {314, 0, 0, {{{-1, -2}, {-1, -1}, {-1, 0}, {0, -2}, {0, -1}, {0, 0}}}},
      {-1, 0, 0x400, {{{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(vehicle_search_steps(c.yaw, c.raw_x, c.raw_y), c.steps) << c.yaw;
}

// A model of one flat triangle: colour 4 near, colour 5 far (the ground is 2).
void add_car_model(World& world, int slot) {
  testing::add_triangle_model(world, slot);
  world.models[static_cast<size_t>(slot)].far.faces[0].colour = 5;
}

constexpr uint16_t kRoutine = 0x5000;  // 4009:5000 draws model 3 where the object stands
constexpr uint16_t kList = 0xA000;

std::vector<uint8_t> vehicle_image(double x, double y, int z, int yaw = 0, int pitch = -90) {
  auto image = frame_image(x, y, z, yaw, pitch);
  put16(image, va::kTilesX, 2);
  put16(image, va::kTilesY, 2);
  for (int t = 0; t < 4; ++t) {
    put16(image, static_cast<uint16_t>(va::kTrafficLists + 2 * t), kList);
    put16(image, static_cast<uint16_t>(va::kOtherLists + 2 * t), kList + 0x100);
  }
  put16(image, kList, 0xFFFF);
  put16(image, kList + 0x100, 0xFFFF);
  // mov ax, 3; call 4009:B9BA (a model draw with the heading only); ret
  const uint8_t code[] = {0xB8, 0x03, 0x00, 0xE8, 0xB4, 0x69, 0xC3};
  std::copy(std::begin(code), std::end(code), image.begin() + 0x40090 + kRoutine);
  return image;
}

// Entry k of a list: an object record at DS:B000 + 40h k with its cell code word.
void put_entry(std::vector<uint8_t>& image, uint16_t list, int k, int code, int x, int y, int z, int active = 1) {
  const uint16_t object = static_cast<uint16_t>(0xB000 + 0x40 * k + (list - kList) * 4);
  put16(image, static_cast<uint16_t>(list + 4 * k), object);
  put16(image, static_cast<uint16_t>(list + 4 * k + 2), code);
  put16(image, static_cast<uint16_t>(list + 4 * k + 4), 0xFFFF);
  put16(image, object, kRoutine);
  put16(image, static_cast<uint16_t>(object + 2), x);
  put16(image, static_cast<uint16_t>(object + 4), y);
  put16(image, static_cast<uint16_t>(object + 6), z);
  put16(image, static_cast<uint16_t>(object + 0x1C), active);
}

struct Rig {
  World world = empty_world(2, 2);
  std::unique_ptr<SceneBuilder> builder;
  Scene scene;
  SceneOptions options;
  Rig() {
    add_car_model(world, 3);
    builder = std::make_unique<SceneBuilder>(world);
  }
  SceneBuilder::Impl& impl() { return builder->impl(); }
  // (object, cell, x, y, traffic) of every vehicle of the frame.
  std::vector<std::array<int, 5>> collected(const std::vector<uint8_t>& image) {
    builder->build(image.data(), options, scene);
    std::vector<std::array<int, 5>> out;
    for (const auto& v : impl().vehicles) out.push_back({v.object, v.cell, v.x, v.y, v.traffic});
    return out;
  }
};

TEST(VehicleCollection, ListsSpecialCarsAndEntryThree) {
  Rig rig;
  // The camera in cell (3, 5) of tile (0, 0), in the low half of its cell, heading 0:
  // cells (5, 4), (4, 4), (3, 4), (5, 5), (4, 5), (3, 5).
  auto image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 3000);
  put_entry(image, kList, 0, 0x35, 0x812, 0x20, 7);   // special car 0 in (3, 5): low 11 bits
  put_entry(image, kList, 1, 0x44, 0x10, 0x10, 0);    // special car 1 in (4, 4) in its tile
  put_entry(image, kList, 2, 0x35, 0x30, 0x30, 0);    // special car 2: only with DS:F7C2
  put_entry(image, kList, 3, 0x01, 0x400, 0x40, 0);   // traffic: block place 01 is cell (4, 5)
  put_entry(image, kList, 4, 0x01, 0x400, 0x40, 0, 0);  // not active
  put_entry(image, kList + 0x100, 0, 0x30, -20, 30, 5);  // a pedestrian: signed, in (3, 4)
  image[0x224A0 + va::kSpecial1Off] = 0;
  put16(image, va::kSpecial1Tile, 0);
  const int c35 = 3 * 80 + 5, c44 = 4 * 80 + 4, c45 = 4 * 80 + 5, c34 = 3 * 80 + 4;
  using V = std::vector<std::array<int, 5>>;
  // Cells in the game's order; in each, the traffic list and then the other objects.
  EXPECT_EQ(rig.collected(image), (V{{0xB040, c44, 4 * 2048 + 0x10, 4 * 2048 + 0x10, 0},
                                     {0xB400, c34, 3 * 2048 - 20, 4 * 2048 + 30, 0},
                                     {0xB0C0, c45, 4 * 2048 + 0x400, 5 * 2048 + 0x40, 1},
                                     {0xB000, c35, 3 * 2048 + 0x12, 5 * 2048 + 0x20, 0}}));
  EXPECT_EQ(rig.impl().window_cells, (std::array<int32_t, 6>{5 * 80 + 4, c44, c34, 5 * 80 + 5, c45, c35}));
  // With DS:F7C2 set, entry 3 drops out and special car 2 stands in the camera's cell.
  put16(image, va::kSpecial2On, 1);
  image[0x224A0 + va::kSpecial1Off] = 1;
  EXPECT_EQ(rig.collected(image), (V{{0xB400, c34, 3 * 2048 - 20, 4 * 2048 + 30, 0},
                                     {0xB000, c35, 3 * 2048 + 0x12, 5 * 2048 + 0x20, 0},
                                     {0xB080, c35, 3 * 2048 + 0x30, 5 * 2048 + 0x30, 0}}));
}

TEST(VehicleCollection, TileEdges) {
  Rig rig;
  // In the last cell of tile (0, 0) heading +x: the steps run on into tile (1, 0).
  auto image = vehicle_image(15 * 2048 + 100, 5 * 2048 + 100, 3000);
  rig.collected(image);
  EXPECT_EQ(rig.impl().window_cells[0], 17 * 80 + 4);
  // In the leftmost tile heading -x: the cell wraps to the same tile's right edge.
  image = vehicle_image(1 * 2048 + 100, 5 * 2048 + 100, 3000, 180);
  rig.collected(image);
  EXPECT_EQ(rig.impl().window_cells[0], 15 * 80 + 4);
  EXPECT_EQ(rig.impl().window_cells[1], 0 * 80 + 4);
}

TEST(VehicleDrawing, TracedModelsNearFarAndCulled) {
  Rig rig;
  rig.options.city_traffic = true;
  auto image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 2000);
  put_entry(image, kList, 0, 0x35, 0x100, 0x100, 0);
  image[0x224A0 + 0xE0D8] = 0;
  auto colours = [&]() {
    std::vector<int> out;
    for (const SceneVertex& v : rig.scene.vertices)
      if (ega_index_of(v) == 4 || ega_index_of(v) == 5) out.push_back(ega_index_of(v));
    return out;
  };
  rig.builder->build(image.data(), rig.options, rig.scene);
  ASSERT_EQ(rig.impl().model_draws.size(), 1u);
  EXPECT_EQ(rig.impl().model_draws[0].model, 3);
  EXPECT_NEAR(rig.impl().vehicles[0].level, 2000, 1);
  EXPECT_EQ(rig.scene.vehicles, 1);
  EXPECT_EQ(colours(), (std::vector<int>{4, 4, 4}));
  // Under 8 pixels across: the far mesh; under one pixel: not drawn.
  image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 5000);
  put_entry(image, kList, 0, 0x35, 0x100, 0x100, 0);
  rig.builder->build(image.data(), rig.options, rig.scene);
  EXPECT_EQ(colours(), (std::vector<int>{5, 5, 5}));
  image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 30000);
  put_entry(image, kList, 0, 0x35, 0x100, 0x100, 0);
  rig.builder->build(image.data(), rig.options, rig.scene);
  EXPECT_TRUE(colours().empty());
  EXPECT_EQ(rig.scene.vehicles, 0);
  // Without the whole-city traffic a vehicle behind the camera's window is left out.
  rig.options.city_traffic = false;
  image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 6000);
  put_entry(image, kList, 0, 0x35, 0x100, 0x100, 0);
  rig.builder->build(image.data(), rig.options, rig.scene);
  EXPECT_EQ(rig.scene.vehicles, 0);
}

// A world of 2 x 2 big tiles whose cells of type 1 are a grey road square (colour 8,
// the road level) with the road flags of all four directions.
World road_world(const std::vector<std::array<int, 3>>& road_cells) {
  World world = empty_world(2, 2);
  add_car_model(world, 3);
  world.routines = {testing::square_routine(0x0100, 8, 2048, 0)};
  world.types[1].used = true;
  world.types[1].lists[0] = {{0x0100, 0, 0, 0}};
  for (const auto& [x, y, height] : road_cells) {
    Cell& cell = world.cells[static_cast<size_t>(x * 32 + y)];
    cell.type = 1;
    cell.height = static_cast<uint8_t>(height);
  }
  return world;
}

void put_road_flags(std::vector<uint8_t>& image, uint8_t flags) {
  for (int t = 0; t < 4; ++t) put16(image, static_cast<uint16_t>(va::kRoadFlags + 2 * t), 0xC800);
  for (int i = 0; i < 256; ++i) image[0x224A0 + 0xC800 + i] = flags;
}

// Without the depth buffer the painter's order decides what covers what: the six cells of
// the game's traffic windows are drawn in the game's window order, in the places that the
// distance order gave them, and no other cell moves.
TEST(VehicleDrawing, WithoutDepthTheWindowCellsKeepTheGamesOrder) {
  std::vector<std::array<int, 3>> roads;
  for (int x = 1; x <= 7; ++x) {
    for (int y = 2; y <= 7; ++y) roads.push_back({x, y, 0});
  }
  World world = road_world(roads);
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  // The camera in cell (3, 5), heading 0: windows (5, 4), (4, 4), (3, 4), (5, 5), (4, 5), (3, 5).
  const auto image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 30000);
  const auto cell = [](int x, int y) { return x * 80 + y; };
  const std::vector<int32_t> windows = {cell(5, 4), cell(4, 4), cell(3, 4), cell(5, 5), cell(4, 5), cell(3, 5)};
  options.depth_buffer = true;
  builder.build(image.data(), options, scene);
  ASSERT_EQ(std::vector<int32_t>(builder.impl().window_cells.begin(), builder.impl().window_cells.end()), windows);
  const std::vector<int> by_distance = builder.impl().sorted_cells;
  options.depth_buffer = false;
  builder.build(image.data(), options, scene);
  const std::vector<int> drawn = builder.impl().sorted_cells;
  ASSERT_EQ(drawn.size(), by_distance.size());
  const auto windows_in = [&](const std::vector<int>& order) {
    std::vector<int32_t> out;
    for (int c : order) {
      if (std::find(windows.begin(), windows.end(), c) != windows.end()) out.push_back(c);
    }
    return out;
  };
  // By distance (3, 4) comes after (5, 5), both one of the nearest; the game's order
  // swaps their places.
  EXPECT_EQ(windows_in(by_distance),
            (std::vector<int32_t>{cell(5, 4), cell(4, 4), cell(5, 5), cell(3, 4), cell(4, 5), cell(3, 5)}));
  EXPECT_EQ(windows_in(drawn), windows);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const bool window = std::find(windows.begin(), windows.end(), by_distance[i]) != windows.end();
    EXPECT_EQ(window, std::find(windows.begin(), windows.end(), drawn[i]) != windows.end()) << i;
    if (!window) {
      EXPECT_EQ(drawn[i], by_distance[i]) << i;
    }
  }
}

TEST(ReplicaTraffic, MasksFollowTheRoads) {
  World world = road_world({{5, 6, 0}});
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  auto image = vehicle_image(1 * 2048 + 100, 1 * 2048 + 100, 3000);
  put_entry(image, kList + 0x100, 0, 0x12, 1000, 1000, 0);  // a pedestrian at block place (1, 2)
  builder.build(image.data(), options, scene);
  auto& impl = builder.impl();
  impl.prepare_roads();
  ASSERT_EQ(impl.road_boxes.size(), 1u);
  EXPECT_EQ(impl.road_boxes[0].level, 1);
  const std::array<uint16_t, 25> lists{kList + 0x100, kList + 0x100, kList + 0x100, kList + 0x100};
  // Only block (1, 1) of tile 0 puts the pedestrian's ground on a road.
  auto choice = impl.choose_replicas(0xB400, false, 0x12, kList + 0x100, lists, 4, 2);
  EXPECT_EQ(choice.masks[0], 1u << 5);
  for (size_t t = 1; t < 25; ++t) EXPECT_EQ(choice.masks[t], 0u) << t;
  // Nowhere on a road: no block at all.
  World bare = road_world({});
  SceneBuilder bare_builder(bare);
  bare_builder.build(image.data(), options, scene);
  choice = bare_builder.impl().choose_replicas(0xB400, false, 0x12, kList + 0x100, lists, 4, 2);
  for (size_t t = 0; t < 25; ++t) EXPECT_EQ(choice.masks[t], 0u) << t;
}

TEST(ReplicaTraffic, ReplicasTracedOnceEachOnItsGround) {
  // Road cells in blocks (1, 1) and (2, 1) of tile 0, the second one sloping up along x;
  // the camera's own searched cells hold the pedestrian's place (1, 2) of block (0, 0).
  World world = road_world({{5, 6, 0}, {9, 6, 0}, {1, 2, 0}});
  world.types[2] = world.types[1];
  world.types[2].slope = 2;
  world.cells[9 * 32 + 6].type = 2;
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  options.city_traffic = true;
  options.replica_traffic = true;
  auto image = vehicle_image(1 * 2048 + 100, 1 * 2048 + 1100, 3000, 90);
  put_entry(image, kList + 0x100, 0, 0x12, 1000, 1000, 0);
  builder.build(image.data(), options, scene);
  auto& impl = builder.impl();
  ASSERT_NE(std::find(impl.window_cells.begin(), impl.window_cells.end(), 1 * 80 + 2), impl.window_cells.end());
  std::vector<int> cells;
  for (const auto& v : impl.vehicles) cells.push_back(v.cell);
  // The game's own pedestrian in its searched cell, then the replicas outside them; the
  // block of the searched cell is not repeated.
  EXPECT_EQ(cells, (std::vector<int>{1 * 80 + 2, 5 * 80 + 6, 9 * 80 + 6}));
  EXPECT_GT(scene.stats.replica_candidates, scene.stats.replicas_hidden);
  ASSERT_EQ(impl.model_draws.size(), 3u);
  EXPECT_FLOAT_EQ(impl.model_draws[1].z, 0);
  EXPECT_FLOAT_EQ(impl.model_draws[2].z, 1000 / 8);  // resting on its own sloping ground
  // One trace for the object: a second build traces it once more, not three times.
  const uint64_t runs = impl.tracer->runs;
  builder.build(image.data(), options, scene);
  EXPECT_EQ(impl.tracer->runs, runs + 1);
}

TEST(SmoothTraffic, TwinsDriveOnStandInAndDrop) {
  World world = road_world({});
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  options.smooth_city_traffic = true;
  auto& impl = builder.impl();
  // The game's car in the camera's cell (4, 5) (entry 3 of the traffic list), heading 0
  // at speed 400.
  auto image = vehicle_image(4 * 2048 + 0x400, 5 * 2048 + 100, 3000);
  put_entry(image, kList, 3, 0x01, 0x400, 0x40, 0);
  for (int k = 0; k < 3; ++k) put_entry(image, kList, k, 0xFF, 0, 0, 0);
  put_entry(image, kList, 3, 0x01, 0x400, 0x40, 0);
  put16(image, 0xB0C0 + 0x14, 400);
  options.time = 2.5;
  builder.build(image.data(), options, scene);
  ASSERT_EQ(impl.twins.size(), 1u);
  EXPECT_EQ(scene.vehicles, 1);
  // The game drops it: its twin drives on, for at most 0.25 s a frame, toward its lane.
  put16(image, 0xB0C0 + 0x1C, 0);
  options.time = 3.0;
  builder.build(image.data(), options, scene);
  ASSERT_EQ(impl.vehicles.size(), 1u);
  EXPECT_EQ(impl.vehicles[0].x, 4 * 2048 + 0x400 + 100);
  EXPECT_EQ(impl.vehicles[0].y, 5 * 2048 + 0x40 + 50);
  EXPECT_EQ(impl.vehicles[0].shadow_heading, 0);
  EXPECT_EQ(scene.stats.smooth_vehicles, 1u);
  EXPECT_EQ(scene.vehicles, 1);
  // The game's car stops next to its departed twin: the game's car is hidden and the
  // twin, unmatched, drives on and is the one drawn.
  put16(image, 0xB0C0 + 0x1C, 1);
  put16(image, 0xB0C0 + 0x14, 10);
  options.time = 3.1;
  builder.build(image.data(), options, scene);
  ASSERT_EQ(impl.vehicles.size(), 2u);
  EXPECT_EQ(impl.vehicles[0].hidden, 1);
  EXPECT_EQ(impl.vehicles[1].x, 4 * 2048 + 0x400 + 140);
  EXPECT_EQ(scene.vehicles, 1);
  // Twins far away: behind the camera dropped, straight ahead kept; the clock going
  // back forgets them all.
  put16(image, 0xB0C0 + 0x1C, 0);
  impl.twins.clear();
  SceneBuilder::Impl::Persistent behind, ahead;
  behind.y = ahead.y = 5 * 2048 + 176;
  behind.speed = ahead.speed = 1;
  behind.object = ahead.object = 0xB0C0;
  behind.routine = ahead.routine = kRoutine;
  image = vehicle_image(3 * 2048 + 100 + 65536 / 2, 5 * 2048 + 100, 300, 180, 0);
  put16(image, kList, 0xFFFF);
  impl.twins = {behind, ahead};
  impl.twins[0].x = 3 * 2048 + 100 + 65536 / 2 + 20000;  // the camera looks along -x
  impl.twins[1].x = 3 * 2048 + 100 + 65536 / 2 - 20000;
  options.time = 3.2;
  builder.build(image.data(), options, scene);
  ASSERT_EQ(impl.twins.size(), 1u);
  EXPECT_LT(impl.twins[0].x, 3 * 2048 + 100 + 65536 / 2);
  options.time = 1.0;
  builder.build(image.data(), options, scene);
  EXPECT_TRUE(impl.twins.empty());
}

TEST(SmoothTraffic, DeadEndTurnsBack) {
  World world = road_world({});
  SceneBuilder builder(world);
  Scene scene;
  auto image = vehicle_image(3 * 2048 + 100, 5 * 2048 + 100, 3000);
  put_road_flags(image, 0);
  builder.build(image.data(), SceneOptions{}, scene);
  SceneBuilder::Impl::Persistent twin;
  twin.x = 4 * 2048 + 1800;
  twin.y = 5 * 2048 + 176;
  twin.speed = 100;
  builder.impl().drive(twin, 0.1);
  EXPECT_EQ(twin.heading, 2);
  EXPECT_DOUBLE_EQ(twin.y, 5 * 2048 + 80);
  EXPECT_DOUBLE_EQ(twin.x, 4 * 2048 + 1790);
}

}  // namespace
}  // namespace zolta::enhanced
