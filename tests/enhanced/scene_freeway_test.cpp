// The freeway on hand-built frame images: slice tables, the chain of slices built out
// from the game's window, its limits, and the traffic slots with their fades.
#include <gtest/gtest.h>

#include <cmath>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_builder_impl.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

using testing::empty_world;
using testing::frame_image;
using testing::put16;
namespace fa = freeway_addr;

void put8(std::vector<uint8_t>& image, uint16_t ds_offset, int value) {
  image[0x224A0u + ds_offset] = static_cast<uint8_t>(value);
}

constexpr uint16_t kTypeTable = 0x9000;
constexpr uint16_t kSegments = 0x9800;
constexpr double kCamX = 40000, kCamY = 40000;
constexpr int kRawX = 40000 - 32768, kRawY = 40000 - 32768;

// A slice type: the points (x, y, z in the slice's frame), one polygon over the first three
// of colour 7 and a line from point 0 to point 1 of colour 14; the step to the next slice
// is the third point.
void put_type(std::vector<uint8_t>& image, int t, int turn, std::vector<std::array<int, 3>> points = {}) {
  if (points.empty()) points = {{-100, 0, 0}, {100, 0, 0}, {0, 0, 256}};
  const uint16_t record = static_cast<uint16_t>(0x9100 + 0x80 * t);
  put16(image, static_cast<uint16_t>(kTypeTable + 2 * t), record);
  put16(image, record, static_cast<int>(points.size()));
  put16(image, static_cast<uint16_t>(record + 2), record + 0x10);  // polygon list
  put16(image, static_cast<uint16_t>(record + 4), record + 0x20);  // point list
  put16(image, static_cast<uint16_t>(record + 6), record + 0x18);  // line list
  put16(image, static_cast<uint16_t>(record + 8), turn);
  put16(image, static_cast<uint16_t>(record + 0x10), record + 0x60);
  put8(image, static_cast<uint16_t>(record + 0x12), 7);
  put16(image, static_cast<uint16_t>(record + 0x13), 0xFFFF);
  put16(image, static_cast<uint16_t>(record + 0x18), record + 0x70);
  put8(image, static_cast<uint16_t>(record + 0x1A), 14);
  put16(image, static_cast<uint16_t>(record + 0x1B), 0xFFFF);
  for (size_t k = 0; k < points.size(); ++k)
    for (int c = 0; c < 3; ++c) put16(image, static_cast<uint16_t>(record + 0x26 + 6 * k + 2 * c), points[k][static_cast<size_t>(c)]);
  const int polygon[] = {3, 0, 4, 8, 0, 0};
  for (int k = 0; k < 6; ++k) put16(image, static_cast<uint16_t>(record + 0x60 + 2 * k), polygon[k]);
  put8(image, static_cast<uint16_t>(record + 0x71), 1);
  put8(image, static_cast<uint16_t>(record + 0x72), 0);
  put8(image, static_cast<uint16_t>(record + 0x73), 4);
}

struct Road {
  std::vector<std::pair<int, int>> segments;  // (type, slices)
  int window_segment = 0, window_slice = 0;
  int reference_segment = 0, reference_slice = 0;
  int window_heading = 0;  // heading of every window record
};

// A frame seen from high above the camera point, on the freeway, with the road's window
// records one slice type step apart along the window heading and the reference slice at
// the camera.
std::vector<uint8_t> freeway_image(const Road& road, int turn = 0) {
  auto image = frame_image(kCamX, kCamY, 20000, 0, -90);
  put8(image, scene_addr::kFreeway, 0xFF);
  put16(image, fa::kSliceTypes, kTypeTable);
  put_type(image, 0, 0);
  put_type(image, 1, turn);
  put16(image, fa::kSegmentList, kSegments);
  for (size_t k = 0; k < road.segments.size(); ++k)
    put16(image, static_cast<uint16_t>(kSegments + 4 * k), road.segments[k].first | road.segments[k].second << 8);
  put16(image, static_cast<uint16_t>(kSegments + 4 * road.segments.size()), 0xFFFF);
  put16(image, fa::kWindowSegment, road.window_segment);
  put16(image, fa::kWindowSlice, road.window_slice);
  put16(image, fa::kReferenceSegment, road.reference_segment);
  put16(image, fa::kReferenceSlice, road.reference_slice);
  for (int k = 0; k < 32; ++k) {
    const uint16_t rec = static_cast<uint16_t>(fa::kWindow + 6 * k);
    put16(image, rec, (kRawX + 256 * k) & 0xFFFF);
    put16(image, static_cast<uint16_t>(rec + 2), kRawY);
    put16(image, static_cast<uint16_t>(rec + 4), road.window_heading);
  }
  put16(image, fa::kReferenceX, kRawX);
  put16(image, fa::kReferenceY, kRawY);
  return image;
}

World car_world() {
  World world = empty_world();
  testing::add_triangle_model(world, 3);
  return world;
}

TEST(FreewayAddresses, SegmentOffsetsMatchLinear) {
  for (const GameAddress& a : fa::kChecked)
    EXPECT_EQ(static_cast<uint32_t>(a.segment) * 16 + a.offset, a.linear) << std::hex << a.offset;
}

TEST(FreewaySliceTypes, ReadClampedAndSkipped) {
  const World world = empty_world();
  SceneBuilder builder(world);
  auto image = freeway_image({});
  // Type 2: polygon corners past the points are clamped, a further polygon of the same
  // colour follows the first, a count of 17 is skipped; a line naming point 3 is dropped.
  put_type(image, 2, 5);
  const uint16_t record = 0x9100 + 0x80 * 2;
  const int polygons[] = {4, 0, 4, 40, 8, 0, 3, 8, 4, 0, 0, 0};
  for (int k = 0; k < 12; ++k) put16(image, static_cast<uint16_t>(record + 0x60 + 2 * k), polygons[k]);
  put16(image, static_cast<uint16_t>(record + 0x13), 0x9F00);
  put8(image, static_cast<uint16_t>(record + 0x15), 9);
  put16(image, static_cast<uint16_t>(record + 0x16), 0xFFFF);
  put16(image, 0x9F00, 17);
  put8(image, static_cast<uint16_t>(record + 0x71), 2);
  put8(image, static_cast<uint16_t>(record + 0x74), 12);
  put8(image, static_cast<uint16_t>(record + 0x75), 0);
  // Type 3 has 2 points and type 4 22: both stay empty.
  put_type(image, 3, 0, {{0, 0, 0}, {1, 1, 1}});
  put_type(image, 4, 0, std::vector<std::array<int, 3>>(22, {0, 0, 0}));
  Scene scene;
  builder.build(image.data(), SceneOptions{}, scene);
  std::array<SliceType, 16> types;
  types[12].used = true;
  builder.impl().read_slice_types(kTypeTable, types);
  const SliceType& t = types[2];
  EXPECT_TRUE(t.used);
  EXPECT_EQ(t.point_count, 3);
  EXPECT_EQ(t.turn, 5);
  EXPECT_FLOAT_EQ(t.points[2][2], 256);
  ASSERT_EQ(t.polygon_count, 2);
  EXPECT_EQ(t.corner_count[0], 4);
  EXPECT_EQ((std::array<int, 4>{t.corners[0][0], t.corners[0][1], t.corners[0][2], t.corners[0][3]}),
            (std::array<int, 4>{0, 1, 2, 2}));
  EXPECT_EQ(t.polygon_colour[1], 7);
  EXPECT_EQ(t.corners[1][0], 2);
  ASSERT_EQ(t.line_count, 1);
  EXPECT_EQ(t.line_colour[0], 14);
  for (int k : {3, 4, 5, 11, 12, 15}) EXPECT_FALSE(types[static_cast<size_t>(k)].used) << k;
  EXPECT_EQ(types[3].point_count, 0);
}

struct RoadCase {
  const char* name;
  Road road;
  int radius;
  int turn;
  int64_t first, last;  // expected drawn range, last excluded; first == last: nothing
};

TEST(FreewaySlices, RangesAndPositions) {
  const RoadCase cases[] = {
      // 100 straight slices; window 40-71, reference 50, reach 32 slices each way.
      {"straight", {{{0, 100}}, 0, 40, 0, 50, 0}, 0, 0, 18, 82},
      // Turning by 10 degrees per slice with the window heading at 355.
      {"turning", {{{1, 100}}, 0, 40, 0, 50, 355}, 0, 10, 18, 82},
      // Segment counts: window at segment 2 slice 3 (after 10 + 20), reference segment 3 slice 0.
      {"segments", {{{0, 10}, {0, 20}, {0, 30}, {1, 40}}, 2, 3, 3, 0, 0}, 1, 0, 12, 100},
      // The whole freeway with the maximum radius, but at most 1024 slices behind.
      {"long", {std::vector<std::pair<int, int>>(10, {0, 250}), 8, 10, 8, 12, 0}, 80, 0, 2012 - 1024, 2500},
      {"window past the list", {{{0, 100}}, 0, 100, 0, 50, 0}, 0, 0, 0, 0},
      {"reference before the list", {{{0, 100}}, 0, 40, 0, -1, 0}, 0, 0, 0, 0},
      {"range wholly behind the window", {{{0, 100}}, 0, 90, 0, 20, 0}, 0, 0, 0, 0},
      {"no segments", {{}, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
  };
  const World world = empty_world();
  SceneBuilder builder(world);
  Scene scene;
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SceneOptions options;
    options.radius = c.radius;
    const auto image = freeway_image(c.road, c.turn);
    auto& fw = builder.impl().freeway;
    fw.slices.clear();
    fw.order.clear();
    builder.build(image.data(), options, scene);
    if (c.first == c.last) {
      EXPECT_TRUE(fw.order.empty());
      EXPECT_EQ(scene.vertices.size(), 4u);  // the plain ground only
      continue;
    }
    ASSERT_EQ(static_cast<int64_t>(fw.slices.size()), c.last - c.first);
    EXPECT_FALSE(fw.order.empty());
    EXPECT_GT(scene.vertices.size(), 4u);
    // Every slice steps one type point (256 along its heading) from the one before,
    // and turns by the type's turn.
    int64_t w0 = c.road.window_slice;
    for (int k = 0; k < c.road.window_segment; ++k) w0 += c.road.segments[static_cast<size_t>(k)].second;
    for (int64_t i = c.first + 1; i < c.last; ++i) {
      const Slice& a = fw.slices[static_cast<size_t>(i - 1 - c.first)];
      const Slice& b = fw.slices[static_cast<size_t>(i - c.first)];
      const bool window = i > w0 && i < w0 + 32;
      const int turn = a.type == 1 ? c.turn : 0;
      if (!window) {
        EXPECT_EQ(b.heading, ((a.heading + turn) % 360 + 360) % 360) << i;
        const double rad = a.heading * 3.14159265358979 / 180;
        EXPECT_NEAR(b.x - a.x, 256 * std::cos(rad), 0.01) << i;
        EXPECT_NEAR(b.y - a.y, 256 * std::sin(rad), 0.01) << i;
      }
    }
    if (c.turn == 10) {
      // The window's headings are 355; the slice after it turns through 359 to 5.
      EXPECT_EQ(fw.slices[static_cast<size_t>(w0 + 32 - c.first)].heading, 5);
      EXPECT_EQ(fw.slices[static_cast<size_t>(w0 - 1 - c.first)].heading, 345);
    }
    // The reference slice lies at the camera point (the reference position is its record's).
    int64_t reference = c.road.reference_slice;
    for (int k = 0; k < c.road.reference_segment; ++k) reference += c.road.segments[static_cast<size_t>(k)].second;
    EXPECT_DOUBLE_EQ(fw.slices[static_cast<size_t>(reference - c.first)].x, kCamX);
    EXPECT_DOUBLE_EQ(fw.slices[static_cast<size_t>(reference - c.first)].y, kCamY);
  }
}

// A car in traffic slot `slot` on slice `slice` of the one-segment road (on the road's
// line), heading along it, with its speed and model.
void put_car(std::vector<uint8_t>& image, int slot, int slice, int model, int speed = 100, int kind = 1) {
  const uint16_t rec = static_cast<uint16_t>(fa::kSlotRecords + 22 * slot);
  put8(image, static_cast<uint16_t>(fa::kSlotUsed + slot), 1);
  put16(image, rec, 0);
  put16(image, static_cast<uint16_t>(rec + 2), slice);
  put16(image, static_cast<uint16_t>(rec + 4), (kRawX + 256 * (slice - 40)) & 0xFFFF);
  put16(image, static_cast<uint16_t>(rec + 6), kRawY);
  put16(image, static_cast<uint16_t>(rec + 0x0C), 90);
  put16(image, static_cast<uint16_t>(rec + 0x0E), speed);
  put8(image, static_cast<uint16_t>(rec + 0x12), kind);
  put8(image, static_cast<uint16_t>(rec + 0x13), model);
  put16(image, static_cast<uint16_t>(fa::kSlotDistance + 2 * slot), 321);
}

// The opacities of the drawn cars' vertices, by their colour (EGA index).
std::vector<float> opacities(const Scene& scene, int colour) {
  std::vector<float> out;
  for (const SceneVertex& v : scene.vertices)
    if (testing::ega_index_of(v) == colour) out.push_back(v.color[3]);
  return out;
}

TEST(FreewayTraffic, FadesTrackingAndResets) {
  World world = car_world();
  world.models[5] = Model{};
  world.models[5].present = true;
  world.models[5].near = world.models[3].near;
  world.models[5].near.faces[0].colour = 2;
  world.models[5].far = world.models[5].near;
  SceneBuilder builder(world);
  auto& fw = builder.impl().freeway;
  Scene scene;
  SceneOptions options;
  options.radius = 0;
  options.smooth_freeway_traffic = true;
  const Road road{{{0, 100}}, 0, 40, 0, 50, 0};
  auto image = freeway_image(road);
  put_car(image, 0, 50, 3);
  put_car(image, 10, 52, 3);  // slot 10 is never tracked
  auto frame = [&](double time) {
    options.time = time;
    builder.build(image.data(), options, scene);
  };
  // Cars present at the start appear at once.
  frame(10.0);
  EXPECT_EQ(scene.vehicles, 2);
  EXPECT_EQ(opacities(scene, 4), std::vector<float>(6, 1.0f));
  // A car entering a slot fades in over 0.75 s: half way 0.375 s later.
  put_car(image, 1, 48, 5);
  frame(10.1);
  EXPECT_FLOAT_EQ(fw.tracked[1].opacity, 0);
  frame(10.475);
  EXPECT_EQ(opacities(scene, 2), std::vector<float>(3, 0.5f));
  frame(11.0);
  EXPECT_EQ(opacities(scene, 2), std::vector<float>(3, 1.0f));
  // Moving less than 4 slices keeps the car; a change of model makes a new one, and the
  // old one drives on at its speed while it fades out.
  put_car(image, 0, 53, 3);
  frame(11.1);
  EXPECT_FLOAT_EQ(fw.tracked[0].opacity, 1);
  put_car(image, 0, 53, 5);
  frame(11.2);
  ASSERT_EQ(fw.departed.size(), 1u);
  frame(11.575);
  EXPECT_FLOAT_EQ(fw.tracked[0].opacity, 0.5f);
  bool found = false;
  for (const HighwayObject& o : fw.objects) {
    if (o.model != 3 || o.opacity == 1) continue;
    found = true;
    EXPECT_FLOAT_EQ(o.opacity, 0.5f);
    EXPECT_NEAR(o.x, kCamX + 3 * 256 + 37.5, 1e-6);
    EXPECT_NEAR(o.y, kCamY, 1e-6);
    EXPECT_EQ(o.heading, 0);
  }
  EXPECT_TRUE(found);
  frame(12.0);
  EXPECT_TRUE(fw.departed.empty());
  // A slot that empties sends its car away; the clock going back more than a second
  // shows every car at once and forgets the departing ones.
  image[0x224A0u + fa::kSlotUsed + 1] = 0;
  frame(12.1);
  EXPECT_EQ(fw.departed.size(), 1u);
  put_car(image, 2, 47, 5);
  frame(5.0);
  EXPECT_TRUE(fw.departed.empty());
  EXPECT_FLOAT_EQ(fw.tracked[2].opacity, 1);
  EXPECT_EQ(opacities(scene, 2), std::vector<float>(6, 1.0f));
  // Without smooth traffic a new car is solid at once.
  options.smooth_freeway_traffic = false;
  put_car(image, 3, 46, 5);
  frame(5.1);
  EXPECT_EQ(opacities(scene, 2), std::vector<float>(9, 1.0f));
  EXPECT_EQ(scene.vehicles, 4);
  // A model past the slots is not drawn.
  put_car(image, 4, 45, 120);
  frame(5.2);
  EXPECT_EQ(scene.vehicles, 4);
}

// 4009:28D3 stand-in: mov ax, 3; call 4009:B9BA (the model draw, heading only); ret.
TEST(FreewayObject, TracedWhileShown) {
  const World world = car_world();
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  auto image = freeway_image({{{0, 100}}, 0, 40, 0, 50, 0});
  const uint8_t code[] = {0xB8, 0x03, 0x00, 0xE8, 0xE1, 0x90, 0xC3};
  std::copy(std::begin(code), std::end(code), image.begin() + fa::kChecked[4].linear);
  put16(image, fa::kObjectX, kRawX + 2560);
  put16(image, fa::kObjectY, kRawY);
  put16(image, fa::kObjectZ, 0);
  builder.build(image.data(), options, scene);
  EXPECT_TRUE(opacities(scene, 4).empty());
  put8(image, fa::kObjectShown, 1);
  builder.build(image.data(), options, scene);
  EXPECT_EQ(opacities(scene, 4).size(), 3u);
  EXPECT_EQ(scene.vehicles, 0);
  ASSERT_EQ(builder.impl().freeway.model_draws.size(), 1u);
  EXPECT_EQ(builder.impl().freeway.model_draws[0].model, 3);
}

}  // namespace
}  // namespace zolta::enhanced
