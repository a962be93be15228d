// The scene builder on the city game: routines probed by the sandbox, positional choice
// by tracing, the quantised camera offsets, reorders, face tests and sub-call objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enhanced/extract.h"
#include "enhanced/routine_prober.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_builder_impl.h"
#include "tests/enhanced/city_support.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

using namespace testing;

// The city game's image as a frame, with the 3D window and a camera at (x, y, z).
std::vector<uint8_t> city_frame(double x, double y, int z, int yaw, int pitch) {
  std::vector<uint8_t> image = city_image();
  const auto frame = frame_image(x, y, z, yaw, pitch);
  for (uint16_t offset : {0x2C93, 0x2C71, 0x2C95, 0x2C73, 0x2C75, 0x2C77, 0x2C79, 0x2C7B, 0x315E, 0x315A, 0x3160,
                          0x315C, 0x3169, 0x316B, 0x2CD5})
    for (int i = 0; i < 2; ++i) image[0x224A0u + offset + static_cast<uint32_t>(i)] = frame[0x224A0u + offset + static_cast<uint32_t>(i)];
  return image;
}

// A World of the given city-game routines, probed in the sandbox.
World probed_world(std::vector<uint16_t> ids) {
  std::vector<uint8_t> image = city_image();
  Tracer tracer(image.data());
  World world = empty_world();
  world.models[0].present = world.models[1].present = true;
  RoutineProber prober(tracer, world);
  std::sort(ids.begin(), ids.end());
  for (uint16_t id : ids) {
    Routine r;
    r.id = id;
    prober.probe(r);
    world.routines.push_back(std::move(r));
  }
  world.models[0].present = world.models[1].present = false;
  return world;
}

struct CityRig {
  World world;
  SceneBuilder builder;
  Scene scene;
  SceneOptions options;
  std::vector<uint8_t> image;

  explicit CityRig(std::vector<uint16_t> ids) : world(probed_world(std::move(ids))), builder(world) {}
  SceneBuilder::Impl& impl() { return builder.impl(); }
  void frame(double x, double y, int z, int yaw, int pitch = -20) {
    image = city_frame(x, y, z, yaw, pitch);
    options.radius = -1;
    builder.build(image.data(), options, scene);
    scene.vertices.clear();
    scene.indices.clear();
    scene.stats = SceneStats{};
  }
  int index(uint16_t id) const { return static_cast<int>(world.routine(id) - world.routines.data()); }
  // The EGA colours of the polygons an object at (x, y, 0) draws, in order.
  std::vector<int> draw(uint16_t id, int x, int y) {
    scene.vertices.clear();
    impl().draw_entry({index(id), 0, 0, 0}, x, y, 0, 0, false);
    std::vector<int> out;
    for (size_t i = 0; i + 2 < scene.vertices.size(); i += 3) out.push_back(ega_index_of(scene.vertices[i]));
    return out;
  }
};

TEST(SceneCity, CameraDependentRoutineIsProbedAndTraced) {
  CityRig rig({kCamera, kConst});
  ASSERT_TRUE(rig.world.routine(kCamera)->positional);
  // West of the object, looking east: colour 2; east of it looking west: colour 1.
  rig.frame(6000, 5500, 600, 0);
  EXPECT_EQ(rig.draw(kCamera, 8000, 5000), (std::vector<int>{2}));
  EXPECT_EQ(rig.impl().positional_state[static_cast<size_t>(rig.index(kCamera))], 1);
  rig.frame(10000, 5500, 600, 180);
  EXPECT_EQ(rig.draw(kCamera, 8000, 5000), (std::vector<int>{1}));
  // A routine the camera does not change is probed once and then chosen without tracing.
  EXPECT_EQ(rig.draw(kConst, 8000, 5000).size(), 1u);
  EXPECT_EQ(rig.impl().positional_state[static_cast<size_t>(rig.index(kConst))], -1);  // not positional at all
}

TEST(SceneCity, CameraOffsetsAreQuantised) {
  CityRig rig({kCamera});
  auto cached_after = [&](double x) {
    rig.frame(x, 5500, 600, 180);
    rig.draw(kCamera, 8000, 5000);
    return rig.impl().positional_cache.size();
  };
  const size_t first = cached_after(8000 + 3);   // offset 3 quantises to 0
  EXPECT_EQ(cached_after(8000 - 3), first);      // -3 to 0 as well
  EXPECT_EQ(cached_after(8000 + 4), first + 1);  // 4 to 8
  EXPECT_EQ(cached_after(8000 + 11), first + 1); // 11 to 8
  EXPECT_EQ(cached_after(8000 + 1000), first + 2);  // clamped to 480
  EXPECT_EQ(cached_after(8000 + 478), first + 2);   // 478 to 480
}

TEST(SceneCity, ReorderFollowsTheHiddenFace) {
  CityRig rig({kReorder});
  ASSERT_EQ(rig.world.routine(kReorder)->variants.at(0).reorders.size(), 1u);
  rig.frame(6000, 5500, 600, 0);
  const std::vector<int> one = rig.draw(kReorder, 8000, 5000);
  rig.frame(6000, 5500, -600, 0, 20);  // from below the object's plane
  const std::vector<int> other = rig.draw(kReorder, 8000, 5000);
  ASSERT_EQ(one.size(), 2u);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(one[0], other[1]);
  EXPECT_EQ(one[1], other[0]);
}

TEST(SceneCity, FaceTestOfZeroHides) {
  CityRig rig({kCull});
  rig.frame(6000, 5500, 600, 0);
  auto& impl = rig.impl();
  const Routine& routine = *rig.world.routine(kCull);
  const Variant& v = routine.variants.at(0);
  impl.transform_variant(rig.index(kCull), v, 8000, 5000, 0);
  const Prim& prim = v.parts.at(0).prims.at(0);
  ASSERT_EQ(prim.cull, 1);
  // Put the face's two points so that A . (B - A) is exactly 0, then a hair either way.
  auto& pts = impl.view_points;
  const float z[3] = {0, 0.5f, -0.5f};
  const bool expect[3] = {false, true, false};
  for (int k = 0; k < 3; ++k) {
    pts[prim.cull_v[0]] = {0, 0, 10};
    pts[prim.cull_v[1]] = {5, 0, 10 + z[k]};
    EXPECT_EQ(impl.visible(prim.cull, prim.cull_part, prim.cull_v), expect[k]) << k;
  }
}

TEST(SceneCity, OnlyTheFirstObjectWithSubCallsIsDrawn) {
  CityRig rig({kCaller, kConst});
  rig.frame(6000, 5500, 600, 0);
  const std::vector<int> first = rig.draw(kCaller, 8000, 5000);
  EXPECT_EQ(first.size(), 1u);  // its sub-call: city_const 100 units east
  EXPECT_TRUE(rig.draw(kCaller, 8000, 6000).empty());
  rig.frame(6000, 5500, 600, 0);  // the guard is per frame
  EXPECT_EQ(rig.draw(kCaller, 8000, 6000).size(), 1u);
}

TEST(SceneCity, PartsTurnByTheirYawSource) {
  CityRig rig({kYawFixed, kYawStored});
  auto points = [&](uint16_t id, int stored) {
    const Variant& v = rig.world.routine(id)->variants.at(0);
    rig.image = city_frame(6000, 5500, 600, 0, -20);
    const Part& part = v.parts.at(0);
    if (part.source == 3) {
      rig.image[0x224A0u + part.yaw_ref] = static_cast<uint8_t>(stored);
      rig.image[0x224A0u + part.yaw_ref + 1u] = 0;
    }
    rig.builder.build(rig.image.data(), rig.options, rig.scene);
    rig.impl().transform_variant(rig.index(id), v, 8000, 5000, 0);
    return rig.impl().view_points;
  };
  ASSERT_EQ(rig.world.routine(kYawStored)->variants.at(0).parts.at(0).source, 3);
  const auto a = points(kYawStored, 0), b = points(kYawStored, 90);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 2u);
  EXPECT_GT(std::fabs(a[1].x - b[1].x) + std::fabs(a[1].z - b[1].z), 1.0f);  // turned by the stored word
  const auto c = points(kYawFixed, 0), d = points(kYawFixed, 90);
  for (size_t i = 0; i < c.size(); ++i) EXPECT_FLOAT_EQ(c[i].x, d[i].x);
}

TEST(SceneCity, WholeCityBuilds) {
  const std::vector<uint8_t> image = city_image();
  World world;
  std::string error;
  ASSERT_TRUE(extract_world(image.data(), world, error)) << error;
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  options.radius = 80;
  for (bool depth : {false, true}) {
    options.depth_buffer = depth;
    const auto frame = city_frame(-3000, 1024, 3000, 0, -15);
    builder.build(frame.data(), options, scene);
    EXPECT_TRUE(scene.city);
    EXPECT_GT(scene.stats.objects, 10u);
    EXPECT_GT(scene.stats.triangles, 20u);
    EXPECT_GT(scene.stats.models, 0u);
    // The test city's one standing object with sub-calls is the only one: nothing is lost to the guard.
    EXPECT_TRUE(builder.impl().sub_call_drawn);
  }
}

}  // namespace
}  // namespace zolta::enhanced
