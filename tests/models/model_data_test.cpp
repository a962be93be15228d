// Models read from guest images of the game's table, the view orders that make_orders
// builds, check_model's sentences and the slot names.
#include <gtest/gtest.h>

#include <functional>

#include "game/models/model_names.h"
#include "game/models/model_table.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

// The stored model is split over two segments: its table entry and header go into kModelSegment,
// while vertices, order table, lists and faces go into the segment the header names. The offsets
// below keep these blocks apart: 129 vertices of 6 bytes end at 0306h, below the order table at
// 1000h, and the eight lists end at 6000h, below the first face.
constexpr uint16_t kDataSegment = 0x5000;  // the model's own data, apart from the table
constexpr uint16_t kHeader = 0x7300;
constexpr uint16_t kOrderTable = 0x1000;
constexpr uint16_t kFirstList = 0x2000;
constexpr uint16_t kFirstFace = 0x8000;
constexpr int kSlot = 5;

// Each face has 400h bytes of its own. The longest one stored here, 65 polygons of 3 words with 2
// words before and 1 after, takes 198 words or 18Ch bytes.
uint16_t face_at(int i) { return static_cast<uint16_t>(kFirstFace + 0x400 * i); }
uint16_t list_at(int octant) { return static_cast<uint16_t>(kFirstList + 0x800 * octant); }

// Low byte first. The offset of the high byte is cut to 16 bits before it goes to linear, so a
// word at FFFFh would continue at offset 0 of the same segment.
void poke(host::Memory& m, uint16_t segment, uint16_t offset, uint16_t value) {
  m.write8(linear(segment, offset), static_cast<uint8_t>(value));
  m.write8(linear(segment, static_cast<uint16_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}

// A face as the game stores it: flags, colour 0Ah, outline 0Bh, records, FFFFh.
std::vector<uint16_t> stored_face(uint16_t flags, const std::vector<std::vector<uint16_t>>& records) {
  // One word holds both colours, 0Ah in its low byte and 0Bh in its high byte. Each record is a
  // count, that many vertex references and a closing reference; a reference is 4 times the
  // vertex's index, so {3, 10h, 14h, 18h, 10h} is the triangle 4, 5, 6.
  std::vector<uint16_t> words = {flags, 0x0B0A};
  for (const auto& r : records) words.insert(words.end(), r.begin(), r.end());
  words.push_back(0xFFFF);
  return words;
}

// One model of slot kSlot laid out in a guest image, changed by each case before storing.
struct GuestModel {
  // Only the table's word follows this field; store puts the header at kHeader whatever it says,
  // so the cases with entry 0 or FFFFh change nothing but the pointer.
  uint16_t entry = kHeader;
  uint16_t segment = kDataSegment;
  uint16_t count = 8;
  std::vector<std::vector<uint16_t>> faces = {stored_face(0x0001, {{3, 0x10, 0x14, 0x18, 0x10}})};
  std::array<std::vector<uint16_t>, 8> lists;

  GuestModel() {
    // Each octant begins with a list of marker, face 0 and end mark, so a case that replaces one
    // list leaves seven that read.
    for (auto& list : lists) list = {0xFFFF, face_at(0), 0xFFFF};
  }

  void store(host::Memory& m) const {
    poke(m, kModelSegment, static_cast<uint16_t>(kModelTable + 8 * kSlot), entry);
    poke(m, kModelSegment, kHeader, segment);
    poke(m, kModelSegment, kHeader + 2, count);
    poke(m, kModelSegment, kHeader + 4, 0);
    poke(m, kModelSegment, kHeader + 6, kOrderTable);
    for (uint16_t v = 0; v < count; ++v) {
      // Each coordinate tells its vertex and axis: vertex 7, axis 2 lies at offset 46 and holds
      // 72.
      for (uint16_t c = 0; c < 3; ++c) poke(m, segment, static_cast<uint16_t>(6 * v + 2 * c), static_cast<uint16_t>(v * 10 + c));
    }
    for (int o = 0; o < 8; ++o) {
      poke(m, segment, static_cast<uint16_t>(kOrderTable + 2 * o), list_at(o));
      for (size_t k = 0; k < lists[o].size(); ++k) poke(m, segment, static_cast<uint16_t>(list_at(o) + 2 * k), lists[o][k]);
    }
    for (size_t i = 0; i < faces.size(); ++i) {
      for (size_t k = 0; k < faces[i].size(); ++k) poke(m, segment, static_cast<uint16_t>(face_at(static_cast<int>(i)) + 2 * k), faces[i][k]);
    }
  }
};

// A new memory for each call keeps one case's bytes out of the next. The model is stored at kSlot
// whatever slot is read, so the cases for 59 and -1 test the slot number itself.
std::optional<ModelData> read_stored(const GuestModel& g, int slot = kSlot) {
  host::Memory memory;
  g.store(memory);
  return read_model(memory, slot);
}

TEST(ReadModel, DecodesVerticesFacesAndOrders) {
  GuestModel g;
  g.faces.push_back(stored_face(0x0004, {{1, 0x10, 0x14}, {2, 0x18, 0x1C, 0x10}}));
  for (int o = 0; o < 8; ++o) g.lists[o] = {0xFFFF, face_at(o % 2), face_at(1 - o % 2), 0xFFFF};
  g.lists[5] = {0x0123, 0x8000, face_at(1), 0xFFFF};  // a marker other than FFFFh after a word
  const std::optional<ModelData> m = read_stored(g);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->vertices.size(), 8u);
  EXPECT_EQ(m->vertices[7], (ModelData::Vertex{70, 71, 72}));
  ASSERT_EQ(m->faces.size(), 2u);
  EXPECT_EQ(m->faces[0].flags, 0x0001);
  EXPECT_EQ(m->faces[0].colour, 0x0A);
  EXPECT_EQ(m->faces[0].outline, 0x0B);
  // The filled triangle drops its closing corner; the line keeps all its points.
  EXPECT_EQ(m->faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));
  EXPECT_EQ(m->faces[1].polygons, (std::vector<std::vector<uint16_t>>{{4, 5}, {6, 7, 4}}));
  // Faces are numbered as first met; an offset met again gives the same face.
  EXPECT_EQ(m->orders[0], (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(m->orders[1], (std::vector<uint16_t>{1, 0}));
  // Of the four words only face 1 remains: 0123h stands before the marker, 8000h is the marker
  // though it equals face_at(0), and FFFFh ends the list.
  EXPECT_EQ(m->orders[5], (std::vector<uint16_t>{1}));
}

TEST(ReadModel, TheTablesRules) {
  auto words = [](size_t n, uint16_t value) { return std::vector<uint16_t>(n, value); };
  auto list_of = [](std::vector<uint16_t> before, std::vector<uint16_t> faces) {
    before.insert(before.end(), faces.begin(), faces.end());
    before.push_back(0xFFFF);
    return before;
  };
  struct Case {
    const char* name;
    std::function<void(GuestModel&)> change;
    int slot;
    bool reads;
  };
  // Limits come in pairs, the last value that reads and the first that does not: 257 and 258 words
  // before the marker, for instance. With 8 vertices stored, the reference 20h names vertex 8, one
  // past the end; it is refused as a closing reference too, although a filled polygon drops that
  // corner. The lambdas that capture by reference use `words` and `list_of`, so both must live
  // until the loop below is done.
  const std::vector<Case> cases = {
      {"as stored", [](GuestModel&) {}, kSlot, true},
      {"entry 0", [](GuestModel& g) { g.entry = 0; }, kSlot, false},
      {"entry FFFFh", [](GuestModel& g) { g.entry = 0xFFFF; }, kSlot, false},
      {"header segment 0", [](GuestModel& g) { g.segment = 0; }, kSlot, false},
      {"3 vertices", [](GuestModel& g) { g.count = 3; }, kSlot, false},
      {"128 vertices", [](GuestModel& g) { g.count = 128; }, kSlot, true},
      {"129 vertices", [](GuestModel& g) { g.count = 129; }, kSlot, false},
      {"slot 59", [](GuestModel&) {}, 59, false},
      {"slot -1", [](GuestModel&) {}, -1, false},
      {"257 words before the marker", [&](GuestModel& g) { g.lists[3] = list_of(words(257, 1), {0x8000 | 0, face_at(0)}); }, kSlot, true},
      {"258 words before the marker", [&](GuestModel& g) { g.lists[3] = list_of(words(258, 1), {0xFFFF, face_at(0)}); }, kSlot, false},
      {"257 faces in a list", [&](GuestModel& g) { g.lists[2] = list_of({0xFFFF}, words(257, face_at(0))); }, kSlot, true},
      {"258 faces in a list", [&](GuestModel& g) { g.lists[2] = list_of({0xFFFF}, words(258, face_at(0))); }, kSlot, false},
      {"a count of 0", [](GuestModel& g) { g.faces[0] = stored_face(0, {{0, 0x10}}); }, kSlot, false},
      {"a count of 64", [&](GuestModel& g) {
         std::vector<uint16_t> r = {64};
         for (int k = 0; k <= 64; ++k) r.push_back(0x10);
         g.faces[0] = stored_face(0, {r});
       }, kSlot, true},
      {"a count of 65", [&](GuestModel& g) {
         std::vector<uint16_t> r = {65};
         // 66 references, so that the record is complete and the count alone is too large.
         for (int k = 0; k <= 65; ++k) r.push_back(0x10);
         g.faces[0] = stored_face(0, {r});
       }, kSlot, false},
      {"64 polygons", [](GuestModel& g) { g.faces[0] = stored_face(0, std::vector<std::vector<uint16_t>>(64, {1, 0x10, 0x10})); }, kSlot, true},
      {"65 polygons", [](GuestModel& g) { g.faces[0] = stored_face(0, std::vector<std::vector<uint16_t>>(65, {1, 0x10, 0x10})); }, kSlot, false},
      {"a vertex past the count", [](GuestModel& g) { g.faces[0] = stored_face(0, {{2, 0x10, 0x20, 0x10}}); }, kSlot, false},
      {"a closing reference past the count", [](GuestModel& g) { g.faces[0] = stored_face(0, {{2, 0x10, 0x14, 0x20}}); }, kSlot, false},
      {"a face without a polygon", [](GuestModel& g) { g.faces[0] = stored_face(0, {}); }, kSlot, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuestModel g;
    c.change(g);
    EXPECT_EQ(read_stored(g, c.slot).has_value(), c.reads);
  }
}

TEST(ReadModel, ModelDataThroughTheVideoWindow) {
  // The table and header lie in plain memory; the model's data at A000h only answers
  // through the memory's byte read.
  GuestModel g;
  g.segment = 0xA000;
  // No video device is attached to this memory, so the stored bytes end up in its data array,
  // where Window later looks them up.
  host::Memory backing;
  g.store(backing);
  struct Window : host::VideoMemory {
    const host::Memory* from = nullptr;
    uint8_t vram_read(uint32_t offset) override { return from->data[host::Memory::kVideoBase + offset]; }
    void vram_write(uint32_t, uint8_t) override {}
  } window;
  window.from = &backing;
  host::Memory memory;
  memory.data = backing.data;
  // Blanks the copied model, so only Window can supply it while the table and header still come
  // from plain memory.
  std::fill(memory.data.begin() + host::Memory::kVideoBase, memory.data.begin() + host::Memory::kVideoBase + host::Memory::kVideoSize, 0);
  memory.video = &window;
  EXPECT_TRUE(read_model(memory, kSlot).has_value());
  memory.video = nullptr;
  // With the device gone the same addresses give zeros: zero order offsets lead to lists with no
  // marker, and the read is refused.
  EXPECT_FALSE(read_model(memory, kSlot).has_value());
}

ModelData square_model() {
  ModelData m;
  m.vertices.assign(kReference.begin(), kReference.end());
  return m;
}

uint16_t add_vertex(ModelData& m, int16_t x, int16_t y, int16_t z) {
  m.vertices.push_back({x, y, z});
  return static_cast<uint16_t>(m.vertices.size() - 1);
}

ModelData::Face filled(std::vector<uint16_t> points, uint16_t flags = 0) {
  return ModelData::Face{flags, 1, 2, {std::move(points)}};
}

TEST(MakeOrders, FarthestFirstTiesInFaceOrderAndHiddenFacesLeftOut) {
  ModelData m = square_model();
  // Two lines with the same centre, a hidden face and a face far out on +x.
  const uint16_t a = add_vertex(m, 10, 0, 0), b = add_vertex(m, -10, 0, 0);
  // c and d are centred on the origin like a and b, so distance cannot order the two lines and
  // their face numbers must.
  const uint16_t c = add_vertex(m, 0, 10, 0), d = add_vertex(m, 0, -10, 0);
  const uint16_t e = add_vertex(m, 1000, 0, 0);
  m.faces.push_back({0x0004, 3, 0, {{a, b}}});
  m.faces.push_back({0x0008, 3, 0, {{c, d}}});
  // Face 2 is hidden and must not show up, yet it keeps its number: the face after it is still
  // face 3.
  m.faces.push_back(filled({a, c, e}, ModelData::kHiddenFlag));
  m.faces.push_back({0x0004, 3, 0, {{e, e}}});
  m.orders[0] = {2, 2, 2};
  make_orders(m);
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    // Bit 0 clear: the eye on +x, so the face at x = 1000 is nearest and drawn last.
    const std::vector<uint16_t> expected = (o & 1) ? std::vector<uint16_t>{3, 0, 1} : std::vector<uint16_t>{0, 1, 3};
    EXPECT_EQ(m.orders[static_cast<size_t>(o)], expected);
  }
}

TEST(MakeOrders, AFaceOnAWallIsDrawnDirectlyAfterIt) {
  ModelData m = square_model();
  // The wall in the plane z = 0, a small square 1 unit in front of it, a post farther out.
  const uint16_t w0 = add_vertex(m, -100, -100, 0), w1 = add_vertex(m, 100, -100, 0);
  const uint16_t w2 = add_vertex(m, 100, 100, 0), w3 = add_vertex(m, -100, 100, 0);
  const uint16_t s0 = add_vertex(m, -10, -10, 1), s1 = add_vertex(m, 10, -10, 1);
  const uint16_t s2 = add_vertex(m, 10, 10, 1), s3 = add_vertex(m, -10, 10, 1);
  const uint16_t p0 = add_vertex(m, 0, 0, 400), p1 = add_vertex(m, 0, -50, 400);
  // The square is face 0 and the wall face 2, so face order alone would draw the square first.
  m.faces.push_back(filled({s0, s1, s2, s3}));
  m.faces.push_back({0x0004, 1, 0, {{p0, p1}}});
  m.faces.push_back(filled({w0, w1, w2, w3}));
  make_orders(m);
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    const std::vector<uint16_t>& order = m.orders[static_cast<size_t>(o)];
    ASSERT_EQ(order.size(), 3u);
    const auto wall = std::find(order.begin(), order.end(), 2);
    ASSERT_NE(wall + 1, order.end());
    // Holds from both sides. For an eye on -z the square is 1 unit farther than the wall, and
    // sorting by distance alone would draw it before.
    EXPECT_EQ(*(wall + 1), 0);
    // The post lies behind the wall for an eye on -z (bit 1 clear) and in front for +z.
    EXPECT_EQ(order.front() == 1, (o & 2) == 0);
  }
}

TEST(MakeOrders, MissingVerticesAndNoFaces) {
  ModelData m = square_model();
  // The model has only vertices 0-3, so none of the three points exists; the face must still stand
  // in all eight orders.
  m.faces.push_back(filled({90, 91, 92}));
  make_orders(m);
  for (const auto& order : m.orders) EXPECT_EQ(order, std::vector<uint16_t>{0});
  ModelData empty;
  make_orders(empty);
  for (const auto& order : empty.orders) EXPECT_TRUE(order.empty());
}

TEST(CheckModel, Sentences) {
  struct Case {
    const char* name;
    std::function<void(ModelData&)> change;
    std::string sentence;
  };
  // The sentence counts vertices without the four of the frame, hence 129 gives 125 and a limit of
  // 124. Where two faults meet, the cases fix which is told: the number of faces before an empty
  // face, an empty face before a bad order.
  const std::vector<Case> cases = {
      {"a good model", [](ModelData&) {}, ""},
      {"no vertices", [](ModelData& m) { m.vertices.resize(3); m.faces.clear(); }, "it has no vertices"},
      {"128 vertices", [](ModelData& m) { m.vertices.resize(128, {1, 1, 1}); }, ""},
      {"129 vertices", [](ModelData& m) { m.vertices.resize(129, {1, 1, 1}); }, "125 vertices: the game takes 124 at most"},
      {"134 vertices", [](ModelData& m) { m.vertices.resize(134, {1, 1, 1}); }, "130 vertices: the game takes 124 at most"},
      {"the frame moved", [](ModelData& m) { m.vertices[2][2] = 49; }, "its reference frame (vertices 0-3) moved"},
      {"an empty face", [](ModelData& m) { m.faces[1].polygons.clear(); }, "face 1 has nothing in it"},
      {"a filled point", [](ModelData& m) { m.faces[1].polygons = {{4}}; }, ""},
      {"an empty polygon", [](ModelData& m) { m.faces[1].polygons.push_back({}); }, "face 1 has too few points"},
      {"a one-point line", [](ModelData& m) { m.faces[1].flags = 0x0004; m.faces[1].polygons = {{4}}; }, "face 1 has too few points"},
      {"16 points", [](ModelData& m) { m.faces[1].polygons = {std::vector<uint16_t>(16, 5)}; }, ""},
      {"17 points", [](ModelData& m) { m.faces[1].polygons = {std::vector<uint16_t>(17, 5)}; }, "face 1 has more than 16 points"},
      {"a frame vertex", [](ModelData& m) { m.faces[1].polygons[0][1] = 3; }, "face 1 uses a vertex that isn't there"},
      {"past the last vertex", [](ModelData& m) { m.faces[1].polygons[0][1] = 7; }, "face 1 uses a vertex that isn't there"},
      {"an order past the faces", [](ModelData& m) { m.orders[7] = {0, 2}; }, "a view order lists a face that isn't there"},
      {"a face fault comes first", [](ModelData& m) { m.orders[7] = {9}; m.faces[0].polygons.clear(); }, "face 0 has nothing in it"},
      {"no orders at all", [](ModelData& m) { m.orders = {}; }, ""},
      {"257 faces", [](ModelData& m) { m.faces.resize(257, m.faces[0]); }, ""},
      {"258 faces", [](ModelData& m) { m.faces.resize(258, m.faces[0]); }, "the game takes 257 faces at most"},
      {"258 faces, one with no points", [](ModelData& m) { m.faces.resize(258); }, "the game takes 257 faces at most"},
      {"64 polygons", [](ModelData& m) { m.faces[1].polygons.resize(64, {4, 5, 6}); }, ""},
      {"65 polygons", [](ModelData& m) { m.faces[1].polygons.resize(65, {4, 5, 6}); }, "face 1 has more than 64 polygons"},
      {"an order of 257", [](ModelData& m) { m.orders[3].assign(257, 1); }, ""},
      {"an order of 258", [](ModelData& m) { m.orders[3].assign(258, 1); }, "a view order lists more than 257 faces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelData m = square_model();
    add_vertex(m, 1, 2, 3);
    add_vertex(m, 4, 5, 6);
    // Index 6 is the last vertex, so 3 and 7 in the cases are the nearest wrong indices on either
    // side.
    add_vertex(m, 7, 8, 9);
    m.faces = {filled({4, 5, 6}), filled({6, 5, 4})};
    // One order that lists one of the two faces: an order need not be complete to fit.
    m.orders[0] = {1};
    c.change(m);
    EXPECT_EQ(check_model(m), c.sentence);
  }
}

// What a model takes in the model area: 3 words a vertex; a face's flags, colours and end
// mark, and per polygon its count, its points and, filled, its first point again; the
// order table; each order between two end marks, as stored or, with none stored, every
// face that is not hidden.
TEST(AreaBytes, CountsWhatTheInstallerWrites) {
  ModelData m = square_model();
  add_vertex(m, 1, 2, 3);
  add_vertex(m, 4, 5, 6);
  m.faces = {filled({4, 5, 4}), {0x0004, 1, 2, {{4, 5}, {5, 4, 5}}}, filled({4}, ModelData::kHiddenFlag)};
  // In words: 18 for six vertices, 8 for the filled face, 10 for the line with its two polygons, 6
  // for the hidden point and 8 for the order table, 50 in all. The hidden face takes room although
  // no order made up for it shows it.
  const size_t common = 3 * 6 + (3 + 5) + (3 + 3 + 4) + (3 + 3) + 8;
  EXPECT_EQ(area_bytes(m), 2 * (common + 8 * (2 + 2)));  // two faces shown in each order
  m.orders[5] = {0, 1, 2, 2, 2};
  // One stored order switches off the substitute for all eight: seven are bare pairs of marks and
  // this one has five entries, repeats counted, so 2 * (50 + 16 + 5) = 142 bytes.
  EXPECT_EQ(area_bytes(m), 2 * (common + 8 * 2 + 5));  // as stored

  // The largest model passes; a model one word larger is refused.
  EXPECT_EQ(area_bytes(testing::model_of_bytes(65536)), 65536u);
  EXPECT_EQ(check_model(testing::model_of_bytes(65536)), "");
  EXPECT_EQ(check_model(testing::model_of_bytes(65538)), "the edited models are more than the 64 KB the game has room for");
}

TEST(ModelName, NamesAndNumbers) {
  EXPECT_EQ(model_name(0), "Taxi");
  EXPECT_EQ(model_name(43), "Marsk");
  EXPECT_EQ(model_name(37), "Barrier");
  EXPECT_EQ(model_name(58), "Barrier");
  EXPECT_EQ(model_name(21), "Object 21");
  EXPECT_EQ(model_name(59), "Object 59");
  EXPECT_EQ(model_name(-3), "Object -3");
  uint64_t unnamed = 0;
  // Bit n is set for a slot n without a name. The widening to 64 bits comes before the shift, as
  // slots reach past 31; bits 21, 23 and 28 are the lowest ones set in the expected mask.
  for (int slot = 0; slot < kModelSlots; ++slot) unnamed |= uint64_t{kNames[static_cast<size_t>(slot)].empty()} << slot;
  EXPECT_EQ(unnamed, 0x0236050010A00000u);
}

TEST(ModelTable, GuestAddresses) {
  // linear is segment * 16 + offset: 345A0h + 6FF8h = 3B598h. The table's two ends are 1D8h = 472
  // bytes apart, 59 entries of 8 bytes, so slot 59 is the first one past it.
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {linear(kModelSegment, kModelTable), 0x3B598},  // 345A:6FF8
      {kModelTableLinear, 0x3B598},
      {linear(kModelSegment, kTableEnd), 0x3B770},    // 345A:71D0
      {linear(kCodeSegment, kStartPoint), 0x400B5},   // 4009:0025
      {kStartPointLinear, 0x400B5},
      {linear(kCodeSegment, kDrawModel), 0x4BA76},    // 4009:B9E6
      {linear(0x8000, 0), 0x80000},
      {linear(0xFFFF, 0x0010), 0x00000},              // wraps at 1 MB
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace zolta::game
