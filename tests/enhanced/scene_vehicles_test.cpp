// Vehicles of the scene on hand-built frame images: the game's search steps, its per-tile
// lists with the special cars, the traced routines' models on the ground, the far mesh.
#include <gtest/gtest.h>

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
  Model& model = world.models[static_cast<size_t>(slot)];
  model.present = true;
  model.near.vertices = {{-50, 0, 0}, {50, 0, 0}, {0, 0, 50}};
  ModelFace face;
  face.colour = 4;
  face.polygons = {{0, 1, 2}};
  model.near.faces = {face};
  for (auto& list : model.near.face_lists) list = {0};
  model.far = model.near;
  model.far.faces[0].colour = 5;
}

constexpr uint16_t kRoutine = 0x5000;  // 4009:5000 draws model 3 where the object stands
constexpr uint16_t kList = 0xA000;

std::vector<uint8_t> vehicle_image(double x, double y, int z, int yaw = 0) {
  auto image = frame_image(x, y, z, yaw, -90);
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

}  // namespace
}  // namespace zolta::enhanced
