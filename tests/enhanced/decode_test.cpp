// Decoders of guest memory (entry lists, model meshes, packed vertices), the model
// transforms and polygon triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "enhanced/geometry.h"
#include "enhanced/model_mesh.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {
namespace {

// Writes small entry lists and models word by word into a blank 1 MiB guest memory and checks what
// the decoders make of them, sound or damaged. The list and mesh tests start from Image, whose
// constructor lays out one valid model; they overwrite chosen words and decode through its view.
// The vertex, transform and triangulation tests need no image and compare with results worked out
// by hand. Output vectors are often reused: read_entry_list replaces the contents, while
// triangulate appends, so tests clear the vector where earlier indices would be in the way.
constexpr uint16_t kSeg = 0x345A;

// The view points into this object's own memory, so pass an Image by reference: a copy's view
// would still read the first one's bytes.
struct Image {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000, 0);
  // Must stay below memory, since members are initialised in the order they are declared and this
  // one takes the buffer's address.
  ImageView view{memory.data()};
  // Stores the low byte first, as the guest does. The second offset is cut to 16 bits, so a word
  // at FFFFh puts its high byte at offset 0 of the same segment.
  void w16(uint16_t segment, uint16_t offset, uint16_t value) {
    memory[ImageView::linear(segment, offset)] = static_cast<uint8_t>(value);
    memory[ImageView::linear(segment, static_cast<uint16_t>(offset + 1))] = static_cast<uint8_t>(value >> 8);
  }
  void words(uint16_t segment, uint16_t offset, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) {
      w16(segment, offset, v);
      offset = static_cast<uint16_t>(offset + 2);
    }
  }
  // A 4-vertex model: octants 0-3 list faces 0400 and 0420, octants 4-7 face 0400 only.
  Image() {
    // The header: data segment, vertex count, offset of the vertices and offset of the table with
    // one list for each octant.
    words(kSeg, 0x0100, {kSeg, 4, 0x0200, 0x0300});
    words(kSeg, 0x0200, {0, 0, 0, 100, 0, 0, 100, 0, 100, 0xFFFF, 0, 100});
    words(kSeg, 0x0300, {0x0320, 0x0320, 0x0320, 0x0320, 0x0340, 0x0340, 0x0340, 0x0340});
    // A list has two parts: skip words up to 8000h, then face offsets up to FFFFh. The skip words
    // are steps that add up, so 2 and 1 decode to 2 and 3.
    words(kSeg, 0x0320, {2, 1, 0x8000, 0x0400, 0x0420, 0xFFFF});
    words(kSeg, 0x0340, {0x8000, 0x0400, 0xFFFF});
    // After two leading words, the second with colour 12h, comes a primitive: an edge count, then
    // one vertex more than that, each as its index times 4. The triangle's 0, 4, 8, 0 are vertices
    // 0, 1, 2 and the first again, which the decoder drops.
    words(kSeg, 0x0400, {0x0000, 0x0012, 3, 0, 4, 8, 0, 0xFFFF});  // filled triangle
    words(kSeg, 0x0420, {0x0004, 0x000F, 1, 4, 12, 0xFFFF});      // line
  }
};

TEST(Decode, EntryLists) {
  Image img;
  img.words(0x224A, 0x0100, {0x1020, 1, static_cast<uint16_t>(-2), 3, 0xFFFF});
  std::vector<ListEntry> out;
  // One entry takes 8 bytes, so the end mark is at 0108h and the result is the offset just past
  // it.
  EXPECT_EQ(read_entry_list(img.view, 0x224A, 0x0100, out, 64), 0x010A);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].routine, 0x1020);
  EXPECT_EQ(out[0].dy, -2);
  // 64 entries and then the end mark fit; 65 do not.
  for (int i = 0; i < 65; ++i) img.words(0x224A, static_cast<uint16_t>(0x0200 + 8 * i), {1, 0, 0, 0});
  // Overwrites the start of the 65th entry, leaving 64 from 0200h. Starting one later at 0208h
  // gives 63, and a limit of 63 is too small for the list at 0200h.
  img.w16(0x224A, 0x0200 + 8 * 64, 0xFFFF);
  EXPECT_EQ(read_entry_list(img.view, 0x224A, 0x0208, out, 64), 0x0200 + 8 * 64 + 2);
  EXPECT_EQ(out.size(), 63u);
  EXPECT_EQ(read_entry_list(img.view, 0x224A, 0x0200, out, 63), 0);
  // An end mark at FFFEh wraps to 0 and reads as unterminated.
  img.w16(0x224A, 0xFFFE, 0xFFFF);
  // The offset past this mark would be 0, the same value that reports failure, so no list can end
  // there.
  EXPECT_EQ(read_entry_list(img.view, 0x224A, 0xFFFE, out, 64), 0);
}

TEST(Decode, ModelMesh) {
  Image img;
  ModelMesh mesh;
  std::string error;
  ASSERT_TRUE(decode_model_mesh(img.view, kSeg, 0x0100, mesh, error)) << error;
  EXPECT_EQ(mesh.header, 0x0100);
  ASSERT_EQ(mesh.vertices.size(), 4u);
  EXPECT_EQ(mesh.vertices[3], (std::array<int32_t, 3>{-1, 0, 100}));
  // Faces are numbered as they are first met, and the octant lists refer to those numbers: 0400h
  // becomes 0 and 0420h becomes 1.
  ASSERT_EQ(mesh.faces.size(), 2u);  // face 0400 decoded once
  EXPECT_EQ(mesh.faces[0].polygons, (std::vector<std::vector<uint16_t>>{{0, 1, 2}}));
  EXPECT_EQ(mesh.faces[1].polygons, (std::vector<std::vector<uint16_t>>{{1, 3}}));
  EXPECT_EQ(mesh.face_lists[0], (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(mesh.face_lists[7], (std::vector<uint16_t>{0}));
  EXPECT_EQ(mesh.skip_lists[0], (std::vector<int16_t>{2, 3}));
  EXPECT_TRUE(mesh.skip_lists[7].empty());
  // The colour patch: only the face whose colour byte is at a patch address.
  ASSERT_TRUE(decode_model_mesh(img.view, kSeg, 0x0100, mesh, error, 0x0B0A, {0x0402}));
  EXPECT_EQ(mesh.faces[0].colour, 0x0A);
  EXPECT_EQ(mesh.faces[0].outline, 0x0B);
  EXPECT_EQ(mesh.faces[1].colour, 0x0F);
  // Not active when the model's data lies in another segment than the header's.
  ASSERT_TRUE(decode_model_mesh(img.view, 0x3000, static_cast<uint16_t>(0x45A0 + 0x100), mesh, error, 0x0B0A, {0x0402}));
  EXPECT_EQ(mesh.faces[0].colour, 0x12);
}

TEST(Decode, ModelMeshTexts) {
  struct Case {
    std::function<void(Image&)> change;
    const char* error;
  };
  // Each change damages one thing in the valid model. For example, 16 at 0406h is vertex 16 / 4 =
  // 4, one past the last of four.
  const Case cases[] = {
      {[](Image& i) { i.w16(kSeg, 0x0102, 3); }, "model header 0100: segment 345A, 3 vertices"},
      {[](Image& i) { i.w16(kSeg, 0x0102, 129); }, "model header 0100: segment 345A, 129 vertices"},
      {[](Image& i) { i.w16(kSeg, 0x0100, 0); }, "model header 0100: segment 0000, 4 vertices"},
      {[](Image& i) { i.w16(kSeg, 0x0406, 16); }, "model face 0400: vertex 4 of 4"},
      {[](Image& i) { i.w16(kSeg, 0x0404, 0); }, "model face 0400: bad primitive at 0404"},
      {[](Image& i) { i.w16(kSeg, 0x0424, 65); }, "model face 0420: bad primitive at 0424"},
      {[](Image& i) {
         // 0308h is the table entry of octant 4. The list repeats a valid face, so it fails for
         // its length and not for a bad face.
         i.words(kSeg, 0x0308, {0x0800, 0x0800});
         i.w16(kSeg, 0x0800, 0x8000);
         for (int k = 1; k < 300; ++k) i.w16(kSeg, static_cast<uint16_t>(0x0800 + 2 * k), 0x0420);
       },
       "model face list unterminated"},
      {[](Image& i) {
         // No word here is 8000h, so the skip part doesn't end and the face offsets are never
         // reached.
         i.w16(kSeg, 0x0308, 0x0800);
         for (int k = 0; k < 300; ++k) i.w16(kSeg, static_cast<uint16_t>(0x0800 + 2 * k), 1);
       },
       "model skip list unterminated"},
  };
  for (const Case& c : cases) {
    // A new image for each case, as the changes would otherwise pile up and an earlier fault would
    // be reported first.
    Image img;
    c.change(img);
    ModelMesh mesh;
    std::string error;
    EXPECT_FALSE(decode_model_mesh(img.view, kSeg, 0x0100, mesh, error));
    EXPECT_EQ(error, c.error);
  }
  // A 65th primitive.
  Image img;
  // Each primitive takes 8 bytes, which puts the 65th at 0600h + 512 = 0800h, the address in the
  // expected message. It is well formed and followed by an end mark, so just the count is wrong.
  for (int k = 0; k < 65; ++k) img.words(kSeg, static_cast<uint16_t>(0x0600 + 8 * k), {2, 0, 4, 0});
  img.w16(kSeg, 0x0600 + 8 * 65, 0xFFFF);
  // The face's two leading words end right where the primitives begin.
  img.words(kSeg, 0x05FC, {0x0004, 0});
  img.words(kSeg, 0x0340, {0x8000, 0x05FC, 0xFFFF});
  ModelMesh mesh;
  std::string error;
  EXPECT_FALSE(decode_model_mesh(img.view, kSeg, 0x0100, mesh, error));
  EXPECT_EQ(error, "model face 05FC: bad primitive at 0800");
}

TEST(Decode, UnpackVertices) {
  const AxisTable table = ideal_axis_table();
  EXPECT_EQ(table.bases, (std::array<uint8_t, 3>{0, 48, 96}));
  EXPECT_EQ(table.entries[3], (std::array<int16_t, 3>{0, 5120, 0}));
  EXPECT_EQ(table.entries[23], (std::array<int16_t, 3>{11264, 0, 0}));
  struct Case {
    std::array<int16_t, 3> item;
    bool ok;
    std::array<int16_t, 3> delta;
  };
  // The low byte is signed: its size plus the base for the word's position, divided by 6 and less
  // 1, picks the table entry, and its sign is applied to that. The high byte is a right shift. So
  // 0106h takes entry 0 and halves 1024 to 512, while 00FAh as third word is -6, giving 102 / 6 -
  // 1 = 16 and -1024. In 0086h the size is 122, no multiple of 6.
  const Case cases[] = {
      {{0x0106, 0, 0}, true, {0, 512, 0}},
      {{0x0086, 0, 0}, false, {}},
      {{0, 0, 0x00FA}, true, {-1024, 0, 0}},
      {{0, 0x0006, 0}, true, {0, 0, 1024}},
      {{0x0030, 0, 0}, true, {0, 11264, 0}},    // 48: the last y entry
      {{0x0036, 0, 0}, true, {0, 0, 1024}},     // 54 from the first word: z entries follow
      {{0, 0, 0x0036}, false, {}},              // 54 + 96 = 150: past the table
      {{0x0080, 0, 0}, false, {}},              // -128
      {{0x0306, 0, 0}, true, {0, 128, 0}},      // 1024 / 8
      {{0x0F0C, 0, 0}, true, {0, 0, 0}},        // 2048 >> 15 = 0, rounded
      {{0x1006, 0, 0}, true, {0, 0, 0}},        // shift 16
      {{0x0AFA, 0, 0}, true, {0, -1, 0}},       // -1024 / 1024 = -1
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<std::array<int16_t, 3>> out;
    const int16_t words[3] = {c.item[0], c.item[1], c.item[2]};
    EXPECT_EQ(unpack_vertices({10, 20, 30}, words, 1, table, out), c.ok) << i;
    if (c.ok) {
      // The start point comes first in the output, so one item gives two points.
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(out[1], (std::array<int16_t, 3>{static_cast<int16_t>(10 + c.delta[0]),
                                                static_cast<int16_t>(20 + c.delta[1]),
                                                static_cast<int16_t>(30 + c.delta[2])}))
          << i;
    }
  }
  std::vector<std::array<int16_t, 3>> out;
  // With no items the words are not read, so null is allowed and the start point comes back alone.
  EXPECT_TRUE(unpack_vertices({1, 2, 3}, nullptr, 0, table, out));
  EXPECT_EQ(out, (std::vector<std::array<int16_t, 3>>{{1, 2, 3}}));
  // Items accumulate; a failure keeps the points decoded so far.
  const int16_t words[6] = {0x0006, 0, 0, 0x0086, 0, 0};
  EXPECT_FALSE(unpack_vertices({0, 0, 0}, words, 2, table, out));
  EXPECT_EQ(out.size(), 2u);
}

// The rotations go through sines and cosines, so a quarter turn needn't come out exact.
void expect_near(const Vec3d& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-9);
  EXPECT_NEAR(v.y, y, 1e-9);
  EXPECT_NEAR(v.z, z, 1e-9);
}

TEST(Decode, Transforms) {
  expect_near(rotate_local({1, 2, 3}, 0, 0, 0), 1, 2, 3);
  // With no rotation just the change of axes is left: (x, y, z) becomes (z, x, -y).
  expect_near(model_to_world({1, 2, 3}, 0, 0, 0), 3, 1, -2);
  expect_near(rotate_local({1, 0, 0}, 90, 0, 0), 0, 1, 0);
  expect_near(rotate_local({1, 0, 0}, 0, 90, 0), 0, 0, 1);
  expect_near(rotate_local({0, 1, 0}, 0, 0, 90), 0, 0, -1);
  expect_near(rotate_local({0, 0, 1}, 0, 0, 90), 0, 1, 0);
  // model_to_world is rotate_local of the reordered point.
  const Vec3d a = model_to_world({5, -7, 11}, 30, 20, 10);
  // Three different angles, so that swapping two of them would show.
  const Vec3d b = rotate_local({11, 5, 7}, 30, 20, 10);
  expect_near(a, b.x, b.y, b.z);
  struct Case {
    Vec3d d;
    int octant;
  };
  // One bit for each axis: 1 for x below zero, 2 for z above zero, 4 for y above zero. A zero
  // coordinate sets no bit, so the origin is octant 0.
  const Case cases[] = {{{0, 0, 0}, 0}, {{-1, 1, 1}, 7}, {{-1, 0, 0}, 1}, {{0, 0, 1}, 2}, {{0, 1, 0}, 4},
                        {{0, -1000000, 0}, 0}};
  for (const Case& c : cases) EXPECT_EQ(model_octant(c.d), c.octant);
}

using geometry::P3;

TEST(Decode, Triangulation) {
  std::vector<uint16_t> out;
  const P3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const P3 cw[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  EXPECT_TRUE(geometry::triangulate(tri, 3, out));
  EXPECT_TRUE(geometry::triangulate(cw, 3, out));  // appended
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 0, 1, 2}));
  const P3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  out.clear();
  EXPECT_TRUE(geometry::triangulate(square, 4, out));
  // Each triple is the corner before, the corner cut off and the one after. Cutting corner 0 gives
  // 3, 0, 1 and leaves 1, 2, 3.
  EXPECT_EQ(out, (std::vector<uint16_t>{3, 0, 1, 1, 2, 3}));
  out.clear();
  geometry::fill_triangles(square, 4, out);
  // A convex shape gets a fan from point 0 instead, so the two functions order the same square
  // differently.
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  out.clear();
  geometry::fill_triangles(square, 2, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(geometry::triangulate(square, 2, out));
  EXPECT_TRUE(out.empty());

  // An L-shaped hexagon: cut only at convex corners, no triangle holds another corner.
  const P3 ell[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  EXPECT_FALSE(geometry::convex(ell, 6));
  out.clear();
  EXPECT_TRUE(geometry::triangulate(ell, 6, out));
  // Six corners give 6 - 2 = 4 triangles of three indices.
  ASSERT_EQ(out.size(), 12u);
  for (size_t t = 0; t < out.size(); t += 3) EXPECT_NE(out[t + 1], 3) << "the reflex corner is never an ear";
  double area = 0;
  for (size_t t = 0; t < out.size(); t += 3) {
    const P3 &a = ell[out[t]], &b = ell[out[t + 1]], &c = ell[out[t + 2]];
    // Half the cross product, taken as positive. Overlapping triangles would push the sum above
    // the shape's area, 2 x 1 + 1 x 1 = 3.
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 3.0);
  // A repeated point is dropped.
  const P3 repeat[5] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  out.clear();
  EXPECT_TRUE(geometry::triangulate(repeat, 5, out));
  // Four distinct points remain, which make two triangles.
  EXPECT_EQ(out.size(), 6u);
  // Planes: y-z projects to (y, z), x-z to (z, x).
  const float u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
  std::vector<uint16_t> expected;
  geometry::ear_clip(u, v, 3, expected);
  // One coordinate is constant in each of these squares, so projecting along another axis would
  // flatten them to a line. In the right plane both run like the first square and give the same
  // indices.
  const P3 yz[4] = {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}};
  const P3 xz[4] = {{0, 5, 0}, {0, 5, 1}, {1, 5, 1}, {1, 5, 0}};
  out.clear();
  EXPECT_TRUE(geometry::triangulate(yz, 4, out));
  EXPECT_EQ(out, (std::vector<uint16_t>{3, 0, 1, 1, 2, 3}));
  out.clear();
  EXPECT_TRUE(geometry::triangulate(xz, 4, out));
  EXPECT_EQ(out, (std::vector<uint16_t>{3, 0, 1, 1, 2, 3}));
  // Collinear points: convex, a fan.
  const P3 line[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  // Points on one line never turn either way, so they count as convex and get the fan, though its
  // triangles have no area.
  EXPECT_TRUE(geometry::convex(line, 4));
  out.clear();
  geometry::fill_triangles(line, 4, out);
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

}  // namespace
}  // namespace zolta::enhanced
