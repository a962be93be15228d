// The scene builder on hand-built Worlds and frame images: camera set-up, culling,
// painter's layers, emission, ribbons, chunks and the order in which cells are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "enhanced/scene_addresses.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_builder_impl.h"
#include "tests/enhanced/scene_support.h"

namespace zolta::enhanced {
namespace {

using testing::empty_world;
using testing::ega_index_of;
using testing::frame_image;
using testing::put16;
using testing::square_routine;

struct Rig {
  World world = empty_world();
  std::unique_ptr<SceneBuilder> builder;
  Scene scene;
  SceneOptions options;
  std::vector<uint8_t> image = frame_image(0, 0, 100);

  SceneBuilder::Impl& impl() { return builder->impl(); }
  void make() { builder = std::make_unique<SceneBuilder>(world); }
  // Builds one frame (which sets the camera), then empties the scene for direct emission.
  void frame(bool depth = true) {
    if (!builder) make();
    options.depth_buffer = depth;
    builder->build(image.data(), options, scene);
    scene.vertices.clear();
    scene.indices.clear();
    scene.stats = SceneStats{};
    impl().reset_layers();
  }
};

TEST(SceneAddresses, SegmentOffsetsMatchLinear) {
  for (const GameAddress& a : scene_addr::kChecked)
    EXPECT_EQ(static_cast<uint32_t>(a.segment) * 16 + a.offset, a.linear) << std::hex << a.offset;
  EXPECT_EQ(scene_addr::ds(scene_addr::kNoObjects), 0x224B9u);
}

TEST(SceneCamera, SetupTable) {
  struct Case {
    int x_high, x_low, course, mirror_dir, yaw;
    bool mirror;
    double cam_x;
    int detail, yaw_after;
    bool along_y;
  };
  const Case cases[] = {
      {1, 0xFFFF, 0, 0, 10, false, 98303, 1, 10, false},
      {-1, 0, 9, 0, 134, false, -32768, 4, 134, true},
      {0, 5, 3, 0, 135, false, 5, 3, 135, false},
      {0, 0, 2, 85, 300, true, 0, 2, 35, false},
      {0, 0, 2, 85, 100, true, 0, 2, 195, false},
      {0, 0, 2, -85, 50, true, 0, 2, 315, false},
      {0, 0, 2, 7, 270, true, 0, 2, 90, true},
      {0, 0, 1, 0, 225, false, 0, 1, 225, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    put16(rig.image, 0x2C93, c.x_high);
    put16(rig.image, 0x2C71, c.x_low);
    put16(rig.image, 0x2CD5, c.course);
    put16(rig.image, 0x2B87, c.mirror_dir);
    put16(rig.image, 0x2C77, c.yaw);
    put16(rig.image, 0x2C79, 5);
    rig.options.mirror = c.mirror;
    rig.frame();
    auto& impl = rig.impl();
    EXPECT_EQ(impl.cam_x, c.cam_x) << c.x_high;
    EXPECT_EQ(impl.draw_state.detail, c.detail) << c.course;
    EXPECT_EQ(impl.yaw, c.yaw_after) << c.yaw;
    EXPECT_EQ(impl.pitch, c.mirror ? -5 : 5);
    EXPECT_EQ(impl.view_along_y, c.along_y) << c.yaw;
    EXPECT_EQ(impl.mirror_sign, c.mirror ? -1.0f : 1.0f);
  }
}

TEST(SceneCamera, WindowClipAndMirrorRecord) {
  Rig rig;
  rig.options.scale_x = 0;  // taken as 0.001: a margin of 1501 game pixels
  rig.options.scale_y = 2;
  rig.frame();
  EXPECT_EQ(rig.scene.clip, (std::array<int32_t, 4>{0, 0, 320, 120}));
  EXPECT_FLOAT_EQ(rig.impl().clip_left, -1501.0f);
  EXPECT_FLOAT_EQ(rig.impl().clip_bottom, 120 + 1.75f);
  // The mirror facing back: its window record at DS:35A3.
  const int record[6] = {100, 10, 200, 50, 30, 150};
  for (int i = 0; i < 6; ++i) put16(rig.image, static_cast<uint16_t>(0x35A3 + 2 * i), record[i]);
  rig.options.mirror = true;
  rig.frame();
  EXPECT_EQ(rig.scene.clip, (std::array<int32_t, 4>{100, 10, 201, 51}));
  EXPECT_FLOAT_EQ(rig.impl().centre_x, 150);
  EXPECT_FLOAT_EQ(rig.impl().centre_y, 30);
  EXPECT_FLOAT_EQ(rig.impl().x_lo, 150 - 201);
  EXPECT_FLOAT_EQ(rig.impl().x_hi, 50);
}

TEST(SceneCamera, ToCameraAndBoxVisible) {
  Rig rig;  // at (0, 0, 100) looking along +x; screen right is +y, up is +z
  rig.frame();
  auto& impl = rig.impl();
  const V3 p = impl.to_camera(1000, 50, 100);
  EXPECT_NEAR(p.x, 50, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-3);
  EXPECT_NEAR(p.z, 1000, 1e-3);
  struct Case {
    float box[6];
    bool visible;
  };
  // At depth 1000 the window spans y from -625 to 625; 8 pixels more is 31.25 units.
  const Case cases[] = {
      {{-500, -10, 0, -100, 10, 200}, false},       // wholly behind
      {{900, -700, 0, 1100, -600, 200}, true},      // straddles the left edge
      {{1000, -650, 0, 1000, -640, 200}, true},     // beyond the left edge by under 8 pixels
      {{1000, -700, 0, 1000, -660, 200}, false},    // by more
      {{1000, 700, 0, 1000, 800, 200}, false},      // right of the window
      {{1000, -10, 5000, 1000, 10, 6000}, false},   // far above it
  };
  for (const Case& c : cases) EXPECT_EQ(impl.box_visible(c.box), c.visible) << c.box[1];
}

// A camera-facing square at depth z, x and y from lo to hi, as camera-space points.
std::array<geometry::P3, 4> facing_square(float lo, float hi, float z) {
  return {{{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}};
}
constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

TEST(SceneLayers, DecalsLinesAndLimits) {
  Rig rig;
  rig.frame();
  auto& impl = rig.impl();
  const SceneColour c = ega_colour(4);
  struct Case {
    float gap;  // how far in front of the base face the decal lies
    int layer;
    bool snap;
  };
  for (const Case& k : {Case{1.0f, 1, true}, Case{3.0f, 1, false}, Case{10.0f, 0, false}}) {
    impl.reset_layers();
    const auto base = facing_square(-50, 50, 100);
    impl.emit_polygon(base.data(), 4, kQuad, 2, c, 1);
    const auto decal = facing_square(-10, 10, 100 - k.gap);
    impl.emit_polygon(decal.data(), 4, kQuad, 2, c, 1);
    EXPECT_EQ(impl.layers.back().layer, k.layer) << k.gap;
    EXPECT_EQ(impl.snap, k.snap) << k.gap;
    if (k.snap) {
      EXPECT_NEAR(std::fabs(impl.snap_plane[3]), 100, 1e-3);
    }
  }
  // Touching along an edge only: no overlap, layer 0.
  impl.reset_layers();
  const std::array<geometry::P3, 4> left = {{{-50, -50, 100}, {0, -50, 100}, {0, 50, 100}, {-50, 50, 100}}};
  const std::array<geometry::P3, 4> right = {{{0, -50, 100}, {50, -50, 100}, {50, 50, 100}, {0, 50, 100}}};
  impl.emit_polygon(left.data(), 4, kQuad, 2, c, 1);
  impl.emit_polygon(right.data(), 4, kQuad, 2, c, 1);
  EXPECT_EQ(impl.layers.back().layer, 0);
  // A line alone still gets layer 1; nine stacked decals stop at layer 7.
  impl.reset_layers();
  impl.emit_line({-30, 0, 100}, {30, 0, 100}, c);
  EXPECT_EQ(impl.layers.back().layer, 1);
  impl.reset_layers();
  rig.scene.stats = SceneStats{};
  for (int i = 0; i < 9; ++i) {
    const auto s = facing_square(-50 + i, 50 - i, 100);
    impl.emit_polygon(s.data(), 4, kQuad, 2, c, 1);
  }
  EXPECT_EQ(rig.scene.stats.max_layer, 7);
  EXPECT_EQ(rig.scene.stats.layer_shapes[7], 2u);
  EXPECT_NEAR(rig.scene.vertices.back().depth, (1 + 7 / 1536.0) / 100, 1e-6);
}

TEST(SceneLayers, DepthOffAssignsNothing) {
  Rig rig;
  rig.frame(false);
  const auto s = facing_square(-50, 50, 100);
  rig.impl().emit_polygon(s.data(), 4, kQuad, 2, ega_colour(1), 1);
  rig.impl().emit_polygon(s.data(), 4, kQuad, 2, ega_colour(1), 1);
  EXPECT_TRUE(rig.impl().layers.empty());
  for (const SceneVertex& v : rig.scene.vertices) EXPECT_EQ(v.depth, 0);
}

TEST(SceneLayers, VectorScanMatchesScalar) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 300), dir(-1, 1);
  LayerScan scan;
  for (int i = 0; i < 203; ++i) {
    Layer l;
    l.xmin = pos(rng);
    l.ymin = pos(rng);
    l.xmax = l.xmin + pos(rng) / 4;
    l.ymax = l.ymin + pos(rng) / 4;
    l.kind = static_cast<uint8_t>(1 + i % 2);
    const float d[3] = {dir(rng), dir(rng), dir(rng)};
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) l.dir[k] = i % 5 == 0 ? (k == 2 ? 1.0f : 0.0f) : d[k] / n;
    l.length = pos(rng);
    l.tolerance = 8;
    scan.push(l);
  }
  for (int i = 0; i < 40; ++i) {
    Layer probe;
    probe.xmin = pos(rng);
    probe.ymin = pos(rng);
    probe.xmax = probe.xmin + 60;
    probe.ymax = probe.ymin + 60;
    probe.kind = static_cast<uint8_t>(1 + i % 2);
    probe.dir[2] = 1;
    probe.length = 5;
    probe.tolerance = 8;
    std::vector<uint32_t> fast, slow;
    scan.find(probe, static_cast<size_t>(i), fast);
    scan.find_scalar(probe, static_cast<size_t>(i), slow);
    EXPECT_EQ(fast, slow) << i;
  }
}

TEST(SceneEmission, ClippingAndCounters) {
  Rig rig;
  rig.frame();
  auto& impl = rig.impl();
  const SceneColour c = ega_colour(2);
  // Wholly left of the clip rectangle: nothing; crossing its edge: emitted whole.
  const std::array<geometry::P3, 4> off = {{{-500, -10, 100}, {-400, -10, 100}, {-400, 10, 100}, {-500, 10, 100}}};
  impl.emit_polygon(off.data(), 4, kQuad, 2, c, 1);
  EXPECT_TRUE(rig.scene.vertices.empty());
  const std::array<geometry::P3, 4> edge = {{{-80, -10, 100}, {0, -10, 100}, {0, 10, 100}, {-80, 10, 100}}};
  impl.emit_polygon(edge.data(), 4, kQuad, 2, c, 1);
  EXPECT_EQ(rig.scene.vertices.size(), 4u);
  EXPECT_EQ(rig.scene.indices.size(), 6u);
  struct Case {
    float z[3];
    size_t vertices, triangles;
  };
  static constexpr uint16_t kTri[3] = {0, 1, 2};
  for (const Case& k : {Case{{0.5f, 4, 4}, 4, 2}, Case{{0.5f, 0.5f, 4}, 3, 1}, Case{{0.5f, 0.2f, 0.9f}, 0, 0}}) {
    rig.scene.vertices.clear();
    rig.scene.indices.clear();
    rig.scene.stats = SceneStats{};
    const geometry::P3 t[3] = {{0, 0, k.z[0]}, {2, 0, k.z[1]}, {0, 2, k.z[2]}};
    impl.emit_polygon(t, 3, kTri, 1, c, 1);
    EXPECT_EQ(rig.scene.vertices.size(), k.vertices) << k.z[1];
    EXPECT_EQ(rig.scene.stats.triangles, k.triangles) << k.z[1];
    EXPECT_EQ(rig.scene.indices.size(), 3 * k.triangles);
  }
  // Ground drawing: depth 0 even with the depth buffer.
  rig.scene.vertices.clear();
  impl.ground_mode = true;
  impl.emit_polygon(edge.data(), 4, kQuad, 2, c, 1);
  impl.ground_mode = false;
  for (const SceneVertex& v : rig.scene.vertices) EXPECT_EQ(v.depth, 0);
  // A line with both ends behind the near plane changes nothing.
  rig.scene.stats = SceneStats{};
  impl.emit_line({0, 0, 0.5f}, {5, 0, 0.2f}, c);
  EXPECT_EQ(rig.scene.stats.line_quads, 0u);
  EXPECT_EQ(rig.scene.stats.lines_dropped, 0u);
}

TEST(SceneEmission, LineWidthsAndShortLines) {
  Rig rig;
  struct Case {
    float scale, z, width;
  };
  for (const Case& k : {Case{8, 10, 2.8f}, Case{8, 100000, 2.0f}, Case{1, 10, 1.5f}, Case{1, 100000, 1.5f}}) {
    rig.options.scale_x = rig.options.scale_y = k.scale;
    rig.frame();
    rig.impl().emit_quad_2d({0, 0, k.z}, {0, 0, k.z}, 100, 60, 200, 60, ega_colour(1));
    ASSERT_EQ(rig.scene.vertices.size(), 4u);
    const float w = (rig.scene.vertices[0].position[1] - rig.scene.vertices[1].position[1]) * k.scale;
    EXPECT_NEAR(std::fabs(w), k.width, 1e-4) << k.scale << " " << k.z;
  }
  rig.options.scale_x = rig.options.scale_y = 1;
  rig.frame();
  rig.impl().emit_quad_2d({0, 0, 50}, {0, 0, 50}, 100, 60, 100.4f, 60, ega_colour(1));
  EXPECT_TRUE(rig.scene.vertices.empty());
  EXPECT_EQ(rig.scene.stats.lines_dropped, 1u);
  rig.impl().keep_short = true;
  rig.impl().emit_quad_2d({0, 0, 50}, {0, 0, 50}, 100, 60, 100.4f, 60, ega_colour(1));
  rig.impl().keep_short = false;
  ASSERT_EQ(rig.scene.vertices.size(), 4u);
  const auto& v = rig.scene.vertices;
  EXPECT_NEAR(v[3].position[0] - v[0].position[0], 1.5f, 1e-4);  // a square of its width
  EXPECT_NEAR(std::fabs(v[0].position[1] - v[1].position[1]), 1.5f, 1e-4);
}

TEST(SceneEmission, IndexedPolygonsAndRibbons) {
  Rig rig;
  rig.frame();
  auto& impl = rig.impl();
  // One corner behind the near plane: the whole polygon goes to the clipping path.
  const V3 cam[3] = {{0, 0, 0.5f}, {20, 0, 50}, {0, 20, 50}};
  const P2 screen[3] = {{-9999, -9999}, {-9999, -9999}, {-9999, -9999}};
  static constexpr uint16_t kCorners[3] = {0, 1, 2}, kTri[3] = {0, 1, 2};
  impl.emit_indexed(cam, screen, kCorners, 3, kTri, 1, ega_colour(3), 1);
  EXPECT_EQ(rig.scene.vertices.size(), 4u);
  // All in front but the screen points all left of the window: nothing.
  rig.scene.vertices.clear();
  const V3 cam2[3] = {{0, 0, 50}, {20, 0, 50}, {0, 20, 50}};
  const P2 left[3] = {{-100, 10}, {-50, 500}, {-60, -400}};
  impl.emit_indexed(cam2, left, kCorners, 3, kTri, 1, ega_colour(3), 1);
  EXPECT_TRUE(rig.scene.vertices.empty());

  // Ribbons: the camera is 100 above the ground (screen down is camera +Y).
  struct Case {
    V3 a, b;
    float ground;
    int result;
  };
  const Case cases[] = {
      {{-5, 100, 50}, {5, 100, 60}, 0, 1},       // on the ground, near
      {{-5, 99.7f, 50}, {5, 99.7f, 60}, 0, 1},   // 0.3 above it
      {{-5, 95, 50}, {5, 95, 60}, 0, 0},         // 5 above it
      {{0, 100, 50}, {0, 50, 60}, 0, 0},         // rising
      {{-5, 100, 400}, {5, 100, 500}, 0, 2},     // beyond 256 x ribbon width
      {{-5, 100, 50}, {5, 100, 50}, 0, 1},
      {{0, 0, 50}, {0, 0, 50}, 0, 0},            // degenerate
  };
  for (const Case& k : cases) {
    impl.ground_z = k.ground;
    EXPECT_EQ(impl.emit_ribbon(k.a, k.b, ega_colour(7)), k.result) << k.a.y << " " << k.a.z;
  }
}

TEST(SceneChunks, ClipAndRecord) {
  const std::vector<V3> square = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
  const auto kept = SceneBuilder::Impl::clip_polygon(square, 0, true, 0);
  ASSERT_EQ(kept.size(), 4u);
  int on_line = 0;
  for (const V3& p : kept) {
    EXPECT_GE(p.x, 0);
    on_line += p.x == 0 ? 1 : 0;
  }
  EXPECT_EQ(on_line, 2);
  World world = empty_world();
  SceneBuilder builder(world);
  auto& impl = builder.impl();
  SceneBuilder::Impl::CourseData course;
  std::vector<int32_t> cells;
  std::vector<V3> big(300, V3{3000, 5000, 0});
  impl.add_chunk(course, big, 0, 0, 0, 7, cells);
  impl.add_chunk(course, {V3{1, 1, 1}}, 0, 0, 0, 7, cells);  // fewer than 2 points: dropped
  ASSERT_EQ(course.chunks.size(), 1u);
  EXPECT_EQ(course.chunks[0].count, 255);
  EXPECT_EQ(cells[0], 1 * 80 + 2);
}

// A routine of one part with the given prims' vertices (each prim a polygon or segment).
Routine shape_routine(uint16_t id, const std::vector<std::vector<std::array<int32_t, 3>>>& shapes) {
  std::vector<testing::PrimPoints> prims;
  for (const auto& shape : shapes) prims.push_back({5, shape, static_cast<uint8_t>(shape.size() == 2 ? 2 : 0)});
  return testing::prims_routine(id, prims);
}

TEST(SceneChunks, PiecesOfStructures) {
  World world = empty_world();
  Routine compound;
  compound.id = 0x200;
  compound.has_sub_calls = true;
  Variant cv;
  cv.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  cv.calls = {{0x300, 0, 0, 0}, {0x301, 0, 0, 0}, {0x302, 0, 0, 0}, {0x303, 0, 0, 0}, {0x999, 0, 0, 0}};
  compound.variants = {cv};
  world.routines.push_back(compound);
  world.routines.push_back(shape_routine(0x300, {{{100, 100, 0}, {500, 100, 0}, {100, 500, 0}}}));
  world.routines.push_back(shape_routine(0x301, {{{1000, 100, 0}, {5000, 100, 400}}}));
  Routine caller = shape_routine(0x302, {{{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}});
  caller.variants[0].calls = {{0x300, 0, 0, 0}};
  world.routines.push_back(caller);
  Routine two = shape_routine(0x303, std::vector<std::vector<std::array<int32_t, 3>>>(
                                         5, {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}));
  const Routine seven = shape_routine(0x303, std::vector<std::vector<std::array<int32_t, 3>>>(
                                                 7, {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}));
  two.variants.push_back(seven.variants[0]);
  world.routines.push_back(two);
  world.compounds.push_back({0x200, 0, 0, 0, {}});
  SceneBuilder builder(world);
  const auto& course = builder.impl().courses[1];
  ASSERT_EQ(course.pieces.size(), 4u);  // the unknown routine adds no piece
  EXPECT_EQ(course.chunked, (std::vector<uint8_t>{1, 1, 0, 1}));
  EXPECT_EQ(course.chunk_first, (std::vector<uint32_t>{0, 1, 0, 2}));
  EXPECT_EQ(course.chunk_count, 1u + 1u + 7u);
  // The triangle: one chunk in cell 0; the segment: three chunks in columns 0, 1, 2.
  std::vector<int> segment_cells;
  int triangle_chunks = 0;
  for (int cell = 0; cell < SceneBuilder::Impl::kCells; ++cell) {
    for (uint32_t i = course.chunk_cell_start[static_cast<size_t>(cell)];
         i < course.chunk_cell_start[static_cast<size_t>(cell) + 1]; ++i) {
      const auto& c = course.chunks[i];
      if (c.piece == 0) {
        ++triangle_chunks;
        EXPECT_EQ(c.count, 3);
        EXPECT_EQ(cell, 0);
      }
      if (c.piece == 1) {
        segment_cells.push_back(cell);
        const V3& a = course.chunk_points[c.first];
        EXPECT_NEAR(a.z, (a.x - 1000) / 10, 1e-2);  // z interpolated along the segment
      }
    }
  }
  EXPECT_EQ(triangle_chunks, 1);
  EXPECT_EQ(segment_cells, (std::vector<int>{0, 80, 160}));
  EXPECT_GE(course.cell_box[160 * 6 + 5], 400.0f - 256);  // boxes grow by the chunks
}

TEST(ScenePreparation, BoxesAndMends) {
  World world = empty_world();
  Routine model_part;
  model_part.id = 0x10;
  Variant v;
  v.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Part part;
  part.kind = 2;
  part.model = 150;  // past the slots: grows no box
  v.parts = {part};
  model_part.variants = {v};
  world.routines.push_back(model_part);
  Routine empty_sphere;
  empty_sphere.id = 0x20;
  Part sphere;
  sphere.kind = 1;
  sphere.x = 100;
  sphere.y = 200;
  sphere.z = 300;
  v.parts = {sphere};
  empty_sphere.variants = {v};
  world.routines.push_back(empty_sphere);
  world.types[3].used = true;
  world.types[3].lists[0] = {{0x20, 10, 20, 30}, {0x77, 0, 0, 0}};
  SceneBuilder builder(world);
  auto& impl = builder.impl();
  EXPECT_LT(impl.routines[0].radius, 0);
  EXPECT_FLOAT_EQ(impl.routines[1].box[0], 100);
  EXPECT_FLOAT_EQ(impl.routines[1].box[5], 300);
  EXPECT_FLOAT_EQ(impl.routines[1].radius, 8);
  ASSERT_EQ(impl.types[3].entries.size(), 2u);
  EXPECT_EQ(impl.types[3].entries[1].routine, -1);
  EXPECT_FLOAT_EQ(impl.types[3].box[5], 330);
  EXPECT_FLOAT_EQ(impl.types[4].box[2], 0);  // a missing type keeps its flat box
  EXPECT_EQ(impl.courses[2].cell_start.size(), 6401u);
  // A face test naming a missing part or vertex is hidden.
  impl.part_starts = {0};
  impl.view_points = {{0, 0, 10}, {0, 0, 20}};
  EXPECT_TRUE(impl.visible(1, 0, {0, 1, 0}));
  EXPECT_FALSE(impl.visible(1, 1, {0, 1, 0}));
  EXPECT_FALSE(impl.visible(2, 0, {0, 1, 5}));
  EXPECT_FALSE(impl.visible(1, -1, {0, 1, 0}));
}

TEST(SceneModels, LongPolygonsAndCutLines) {
  World world = empty_world();
  Model& model = world.models[3];
  model.present = true;
  ModelMesh& mesh = model.near;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}, {0, 0, 50}, {0, 0, -10}, {0, 0, -5}};
  ModelFace line;
  line.flags = 0x0C;
  line.colour = 4;
  line.polygons = {{4, 5}, {6, 7}};  // one end behind the camera; both ends behind
  ModelFace disc;
  disc.flags = 0;
  disc.colour = 2;
  std::vector<uint16_t> ring;
  for (int i = 0; i < 300; ++i) {
    const double a = 2 * 3.14159265358979 * i / 300;
    ring.push_back(static_cast<uint16_t>(mesh.vertices.size()));
    mesh.vertices.push_back({static_cast<int32_t>(std::lround(40 * std::cos(a) * 100)),
                             static_cast<int32_t>(std::lround(40 * std::sin(a) * 100)), 10000});
  }
  disc.polygons = {ring};
  mesh.faces = {line, disc};
  for (auto& list : mesh.face_lists) list = {0, 1};
  SceneBuilder builder(world);
  auto& impl = builder.impl();
  Scene scene;
  SceneOptions options;
  const auto image = frame_image(0, 0, 100);
  builder.build(image.data(), options, scene);
  scene.vertices.clear();
  scene.indices.clear();
  scene.stats = SceneStats{};
  M3 undo;  // the camera's rotation undone: model coordinates are camera space
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) undo.m[i * 3 + j] = impl.rot.m[j * 3 + i];
  impl.draw_model(3, undo, {5, 0, 0}, true);
  EXPECT_EQ(scene.stats.models, 1u);
  EXPECT_EQ(scene.stats.line_quads, 1u);  // the line cut at depth 1; the one wholly behind is not drawn
  ASSERT_EQ(scene.vertices.size(), 4u + 256u);  // the disc of 300 corners keeps its first 256
  EXPECT_NEAR(scene.vertices[0].position[0], 160 + 256 * 5, 2);
  EXPECT_EQ(ega_index_of(scene.vertices[4]), 2);
  impl.draw_model(100, undo, {5, 0, 0}, true);  // past the slots: nothing
  impl.draw_model(4, undo, {5, 0, 0}, true);    // absent: nothing
  EXPECT_EQ(scene.stats.models, 1u);
}

// A 16 x 16-cell world whose 3 x 3 cells around (8, 8) each draw a square in their own colour 1-9.
World colour_grid() {
  World world = empty_world();
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      const int t = 1 + (i + 1) * 3 + (j + 1);
      world.types[static_cast<size_t>(t)].used = true;
      world.types[static_cast<size_t>(t)].lists[0] = {{static_cast<uint16_t>(0x100 + t), 0, 0, 0}};
      world.routines.push_back(square_routine(static_cast<uint16_t>(0x100 + t), static_cast<uint8_t>(t), 2048, 10));
      world.cells[static_cast<size_t>((8 + i) * 16 + 8 + j)].type = static_cast<uint8_t>(t);
    }
  }
  return world;
}

std::vector<int> drawn_colours(const Scene& scene, size_t skip) {
  std::vector<int> out;
  for (size_t i = skip; i + 3 < scene.vertices.size(); i += 4) out.push_back(ega_index_of(scene.vertices[i]));
  return out;
}

TEST(SceneBuild, FarToNearOrderAndRadius) {
  const World world = colour_grid();
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  options.radius = 1;
  // Looking straight down from above the middle of cell (8, 8).
  const auto image = frame_image(8 * 2048 + 1024, 8 * 2048 + 1024, 20000, 0, -90);
  builder.build(image.data(), options, scene);
  EXPECT_TRUE(scene.city);
  EXPECT_EQ(drawn_colours(scene, 8), (std::vector<int>{1, 3, 7, 9, 2, 4, 6, 8, 5}));
  for (const SceneVertex& v : scene.vertices) EXPECT_EQ(v.depth, 0);
  for (int radius : {0, -1}) {
    options.radius = radius;
    builder.build(image.data(), options, scene);
    EXPECT_EQ(drawn_colours(scene, 8), (std::vector<int>{5})) << radius;
  }
  // With the depth buffer, depths are written; built twice, nothing of the first remains.
  options.radius = 1;
  options.depth_buffer = true;
  builder.build(image.data(), options, scene);
  const size_t size = scene.vertices.size();
  builder.build(image.data(), options, scene);
  EXPECT_EQ(scene.vertices.size(), size);
  EXPECT_GT(scene.vertices.back().depth, 0);
  EXPECT_GE(scene.build_ms, 0);
}

TEST(SceneBuild, MirrorSkyAndFreeway) {
  const World world = colour_grid();
  SceneBuilder builder(world);
  Scene main, mirror;
  SceneOptions options;
  auto image = frame_image(8 * 2048 + 1024, 8 * 2048 + 1024, 20000, 0, -90);
  const int record[6] = {100, 10, 200, 50, 30, 150};
  for (int i = 0; i < 6; ++i) put16(image, static_cast<uint16_t>(0x35A3 + 2 * i), record[i]);
  builder.build(image.data(), options, main);
  options.mirror = true;
  builder.build(image.data(), options, mirror);
  ASSERT_FALSE(mirror.vertices.empty());
  EXPECT_FLOAT_EQ(mirror.vertices[0].color[0], 1.0f / 3);
  EXPECT_FLOAT_EQ(mirror.vertices[0].color[1], 1);
  EXPECT_FLOAT_EQ(mirror.vertices[0].position[0], 100);
  EXPECT_FLOAT_EQ(mirror.vertices[2].position[1], 51);
  EXPECT_EQ(mirror.clip, (std::array<int32_t, 4>{100, 10, 201, 51}));
  EXPECT_FALSE(main.vertices.empty());
  // On the freeway without the city: one plain ground plane in colour 6.
  options.mirror = false;
  image[scene_addr::ds(scene_addr::kFreeway)] = 0xFF;
  builder.build(image.data(), options, main);
  EXPECT_FALSE(main.city);
  ASSERT_EQ(main.vertices.size(), 4u);
  EXPECT_EQ(ega_index_of(main.vertices[0]), 6);
  image[scene_addr::ds(scene_addr::kFreewayCity)] = 1;
  builder.build(image.data(), options, main);
  EXPECT_TRUE(main.city);
}

TEST(SceneBuild, ChunksDrawnInTheirCells) {
  World world = empty_world();
  Routine compound;
  compound.id = 0x200;
  compound.has_sub_calls = true;
  Variant cv;
  cv.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  cv.calls = {{0x300, 8 * 2048, 8 * 2048, 0}};
  compound.variants = {cv};
  world.routines.push_back(compound);
  world.routines.push_back(shape_routine(0x300, {{{100, 100, 0}, {900, 100, 0}, {100, 900, 0}},
                                                 {{1000, 1000, 0}, {1800, 1000, 0}}}));
  world.compounds.push_back({0x200, 0, 0, 0, {}});
  // A cell type naming the structure in its ground list draws nothing for it.
  world.types[1].used = true;
  world.types[1].lists[0] = {{0x200, 0, 0, 0}};
  world.cells[8 * 16 + 8].type = 1;
  SceneBuilder builder(world);
  ASSERT_EQ(builder.impl().courses[1].chunked, (std::vector<uint8_t>{1}));
  Scene scene;
  SceneOptions options;
  options.radius = 0;
  struct Case {
    int height;
    uint64_t line_quads;
    size_t vertices;  // ground 8, the triangle 3 when in view, the ribbon or the line quad 4
  };
  // Near, the segment is a ribbon only (the triangle is out of view); far, a line only.
  for (const Case& k : {Case{200, 0, 8 + 4}, Case{3000, 1, 8 + 3 + 4}}) {
    const auto image = frame_image(8 * 2048 + 1024, 8 * 2048 + 1024, k.height, 0, -90);
    builder.build(image.data(), options, scene);
    EXPECT_EQ(scene.stats.line_quads, k.line_quads) << k.height;
    ASSERT_EQ(scene.vertices.size(), k.vertices) << k.height;
    EXPECT_EQ(ega_index_of(scene.vertices.back()), 5);  // the segment's solid colour
    if (k.vertices == 15) {
      EXPECT_EQ(ega_index_of(scene.vertices[8]), 5);  // the triangle chunk
    }
    EXPECT_EQ(scene.stats.objects, 1u);  // the piece, chosen once for both chunks
  }
}

TEST(SceneBuild, StandingObjectsFollowDs0019) {
  World world = colour_grid();
  world.types[5].lists[1] = {{0x101, 0, 0, 500}};
  SceneBuilder builder(world);
  Scene scene;
  SceneOptions options;
  options.radius = 0;
  auto image = frame_image(8 * 2048 + 1024, 8 * 2048 + 1024, 20000, 0, -90);
  builder.build(image.data(), options, scene);
  EXPECT_EQ(drawn_colours(scene, 8), (std::vector<int>{5, 1}));
  image[scene_addr::ds(scene_addr::kNoObjects)] = 1;
  builder.build(image.data(), options, scene);
  EXPECT_EQ(drawn_colours(scene, 8), (std::vector<int>{5}));
}

}  // namespace
}  // namespace zolta::enhanced
