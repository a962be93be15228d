// The shown-frame tracker and the menu car on the extras game: nasm stand-ins at the
// watched points, run with the registers and data-segment words the watches read.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "enhanced/menu_car.h"
#include "enhanced/shown_frame.h"
#include "game/models/model_table.h"
#include "support/game_machine.h"

namespace zolta::enhanced {
namespace {

const std::filesystem::path kExtrasGame = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "EXTRAS_GAME.EXE";
constexpr uint32_t kDs = 0x224A0;
constexpr int kCarSlot = 5;

struct Game : testing::GameMachine {
  Game() : GameMachine(kExtrasGame) { run_ms(100); }
  host::Memory& memory() { return machine->memory; }
  void put16(uint16_t offset, int value) {
    memory().data[kDs + offset] = static_cast<uint8_t>(value & 0xFF);
    memory().data[kDs + offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  int get16(uint16_t offset) { return memory().data[kDs + offset] | memory().data[kDs + offset + 1] << 8; }
  // Runs one command of the game's loop (see extras_game.asm).
  void command(int code) {
    const int before = get16(0x0104);
    put16(0x0100, code);
    for (int i = 0; i < 50 && get16(0x0104) == before; ++i) run_ms(10);
    ASSERT_NE(get16(0x0104), before) << "command " << code;
  }
};

TEST(ExtrasGame, AddressesAgreeWithTheirLinearOnes) {
  for (const GameAddress& a : {kFrameStart, kMirrorDrawn, kFrameShown, kMenuCarShown, kMenuCarHidden, kMenuCarModel,
                               kMenuCarVertices, kMenuCarDone}) {
    EXPECT_EQ(static_cast<uint32_t>(a.segment) * 16 + a.offset, a.linear) << std::hex << a.offset;
  }
}

TEST(ShownFrame, CopiesTheFrameOnScreenWithItsMirrorFlag) {
  Game g;
  ShownFrame tracker(*g.machine);
  bool mirror = true;
  EXPECT_EQ(tracker.ds(g.machine->emulated_ns(), mirror), nullptr) << "before the first frame shown";

  g.put16(0x2C77, 111);
  g.command(1);
  const uint64_t stamp = tracker.stamp();
  ASSERT_NE(stamp, 0u);
  g.put16(0x2C77, 222);  // the game goes on computing the next frame
  const uint8_t* ds = tracker.ds(stamp + 500'000'000, mirror);
  ASSERT_NE(ds, nullptr) << "half a second after the stamp";
  EXPECT_EQ(ds[0x2C77], 111);
  EXPECT_FALSE(mirror);
  mirror = true;
  EXPECT_EQ(tracker.ds(stamp + 500'000'001, mirror), nullptr) << "a nanosecond later";
  EXPECT_TRUE(mirror) << "untouched without a copy";

  g.command(2);
  ASSERT_NE(tracker.ds(tracker.stamp(), mirror), nullptr);
  EXPECT_TRUE(mirror);
  EXPECT_EQ(tracker.ds(tracker.stamp(), mirror)[0x2C77], 222);
  g.command(1);
  ASSERT_NE(tracker.ds(tracker.stamp(), mirror), nullptr);
  EXPECT_FALSE(mirror) << "the next frame drew no mirror";

  g.command(3);
  EXPECT_EQ(tracker.stamp(), 0u) << "shown twice without a copy between";
  EXPECT_EQ(tracker.ds(g.machine->emulated_ns(), mirror), nullptr);
  g.command(1);
  EXPECT_NE(tracker.ds(tracker.stamp(), mirror), nullptr) << "the next complete frame";
}

TEST(ShownFrame, GoneTrackerLeavesTheGameRunning) {
  Game g;
  {
    ShownFrame gone(*g.machine);
    g.command(1);
  }
  g.command(2);  // no watch of the gone tracker runs
  ShownFrame tracker(*g.machine);
  bool mirror = false;
  EXPECT_EQ(tracker.ds(g.machine->emulated_ns(), mirror), nullptr);
  g.command(2);
  EXPECT_NE(tracker.ds(tracker.stamp(), mirror), nullptr);
  EXPECT_TRUE(mirror);
}

// The car: the reference frame and a roof quad (vertices 4-7) in three faces: the quad,
// a half-transparent copy (bit 15) and a copy in no view (bit 14).
game::ModelData car_model() {
  game::ModelData m;
  m.vertices.assign(game::kReference.begin(), game::kReference.end());
  for (const game::ModelData::Vertex v : {game::ModelData::Vertex{-40, -20, -60}, {40, -20, -60}, {40, -20, 60},
                                          {-40, -20, 60}}) {
    m.vertices.push_back(v);
  }
  for (const uint16_t flags : {0x0000, 0x8000, 0x4000}) {
    game::ModelData::Face face;
    face.flags = flags;
    face.colour = 0x0C;
    face.polygons = {{4, 5, 6, 7}};
    m.faces.push_back(face);
  }
  for (auto& order : m.orders) order = {0, 1, 2};
  return m;
}

using Points = std::vector<std::array<float, 3>>;

// The model turned by `degrees` about its y axis, 400 in front of the camera.
Points turned(const game::ModelData& m, double degrees, float depth = 400) {
  const double a = degrees * std::numbers::pi / 180;
  Points out;
  for (const auto& v : m.vertices) {
    out.push_back({static_cast<float>(std::round(v[0] * std::cos(a) + v[2] * std::sin(a))), static_cast<float>(v[1]),
                   static_cast<float>(std::round(-v[0] * std::sin(a) + v[2] * std::cos(a)) + depth)});
  }
  return out;
}

// Puts the car in the model table as the game stores a model: a table entry, a header
// at 345A:7300, and in segment 5000h its vertices, view orders and faces.
void write_car(host::Memory& memory) {
  const game::ModelData m = car_model();
  auto put = [&](uint32_t at, int value) {
    memory.data[at] = static_cast<uint8_t>(value & 0xFF);
    memory.data[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  };
  constexpr uint32_t kHeader = 0x7300;
  constexpr uint32_t kData = 0x50000;
  put(game::kModelTableLinear + 8 * kCarSlot, kHeader);
  put(game::kModelTableLinear + 8 * kCarSlot + 4, kHeader);
  const uint32_t header = 0x345A0 + kHeader;
  put(header, 0x5000);
  put(header + 2, static_cast<int>(m.vertices.size()));
  put(header + 4, 0x0000);
  put(header + 6, 0x0100);
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) put(kData + static_cast<uint32_t>(6 * i + 2 * k), m.vertices[i][k]);
  }
  for (uint32_t o = 0; o < 8; ++o) put(kData + 0x100 + 2 * o, 0x120);
  const int list[] = {0xFFFF, 0x200, 0x220, 0x240, 0xFFFF};
  for (uint32_t i = 0; i < 5; ++i) put(kData + 0x120 + 2 * i, list[i]);
  for (uint32_t f = 0; f < 3; ++f) {
    const uint32_t face = kData + 0x200 + 0x20 * f;
    put(face, m.faces[f].flags);
    memory.data[face + 2] = m.faces[f].colour;
    memory.data[face + 3] = m.faces[f].outline;
    const int record[] = {4, 16, 20, 24, 28, 16, 0xFFFF};
    for (uint32_t i = 0; i < 7; ++i) put(face + 4 + 2 * i, record[i]);
  }
  const std::optional<game::ModelData> read = game::read_model(memory, kCarSlot);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->vertices, m.vertices);
  EXPECT_EQ(read->faces, m.faces);
}

// Writes the car into the model table, and the shot's data for the vertex watch.
void prepare(Game& g, const Points& points, int count = -1) {
  write_car(g.memory());
  g.put16(0x0102, kCarSlot);
  g.put16(0xE020, count < 0 ? static_cast<int>(points.size()) : count);
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) g.put16(static_cast<uint16_t>(0x266E + 6 * i + 2 * k), static_cast<int>(points[i][k]));
  }
  g.put16(0x3169, 160);
  g.put16(0x316B, 100);
  g.memory().data[kDs + 0xE0D8] = 0;
}

std::vector<std::array<float, 2>> positions(const Scene& scene) {
  std::vector<std::array<float, 2>> out;
  for (const SceneVertex& v : scene.vertices) out.push_back({v.position[0], v.position[1]});
  return out;
}

TEST(MenuCar, DrawsTheLatestShotForHalfASecond) {
  Game g;
  MenuCar car(*g.machine);
  const game::ModelData model = car_model();
  prepare(g, turned(model, 0));
  g.command(4);
  g.command(6);
  const uint64_t shot = car.capture().latest.time;
  ASSERT_NE(shot, 0u);
  EXPECT_EQ(car.capture().latest.model, kCarSlot);

  Scene scene;
  ASSERT_TRUE(car.build(shot + 500'000'000, 1.0f, true, false, scene));
  EXPECT_EQ(scene.clip, (std::array<int32_t, 4>{104, 101, 320, 200}));
  // The quad as two triangles, and its half-transparent copy; the hidden copy is not drawn.
  ASSERT_EQ(scene.indices.size(), 12u);
  EXPECT_EQ(scene.stats.triangles, 4u);
  EXPECT_EQ(scene.vertices[0].color[3], 1.0f);
  EXPECT_EQ(scene.vertices[6].color[3], 0.5f);
  // The roof's corner (-40, -20, -60) at depth 340: x = 160 - 256 x 40 / 340.
  bool corner = false;
  for (const auto& p : positions(scene)) corner |= std::fabs(p[0] - (160 - 256.0f * 40 / 340)) < 0.01f;
  EXPECT_TRUE(corner);

  scene.vertices.clear();
  scene.indices = {7};
  EXPECT_FALSE(car.build(shot + 500'000'001, 1.0f, true, false, scene)) << "a nanosecond later";
  EXPECT_EQ(scene.indices, std::vector<int32_t>{7}) << "the scene is left as it was";

  g.command(5);
  EXPECT_FALSE(car.build(shot + 1, 1.0f, true, false, scene)) << "hidden";
  g.command(4);
  EXPECT_FALSE(car.build(shot + 1, 1.0f, true, false, scene)) << "shown again, the old shot is void";
}

TEST(MenuCar, TurnsSmoothlyBetweenTheTwoLatestShots) {
  Game g;
  MenuCar car(*g.machine);
  const game::ModelData model = car_model();
  g.command(4);
  prepare(g, turned(model, 0));
  g.command(6);
  prepare(g, turned(model, 20));
  g.command(6);
  const uint64_t previous = car.capture().previous.time;
  const uint64_t latest = car.capture().latest.time;
  ASSERT_LT(previous, latest);
  const uint64_t interval = latest - previous;

  // The reference: a single shot of the car turned 10 degrees, drawn as it is.
  Game h;
  MenuCar reference(*h.machine);
  h.command(4);
  prepare(h, turned(model, 10));
  h.command(6);
  Scene halfway;
  ASSERT_TRUE(reference.build(reference.capture().latest.time, 1.0f, false, false, halfway));

  Scene scene;
  ASSERT_TRUE(car.build(latest + interval / 2, 1.0f, true, false, scene));
  ASSERT_EQ(scene.vertices.size(), halfway.vertices.size());
  for (size_t i = 0; i < scene.vertices.size(); ++i) {
    EXPECT_NEAR(scene.vertices[i].position[0], halfway.vertices[i].position[0], 0.75) << i;
    EXPECT_NEAR(scene.vertices[i].position[1], halfway.vertices[i].position[1], 0.75) << i;
  }

  // One and a half intervals on: the latest shot itself, as drawn with smoothing off (the
  // frame fitted to its reference vertices, whose words are rounded, places the others
  // within a fraction of a pixel).
  Scene late;
  Scene plain;
  ASSERT_TRUE(car.build(latest + interval * 3 / 2, 1.0f, true, false, late));
  ASSERT_TRUE(car.build(latest + interval * 3 / 2, 1.0f, false, false, plain));
  ASSERT_EQ(late.vertices.size(), plain.vertices.size());
  for (size_t i = 0; i < late.vertices.size(); ++i) {
    EXPECT_NEAR(late.vertices[i].position[0], plain.vertices[i].position[0], 0.25) << i;
    EXPECT_NEAR(late.vertices[i].position[1], plain.vertices[i].position[1], 0.25) << i;
  }
}

TEST(MenuCar, ShotsThatAreNotTakenAndPointsBehindTheCamera) {
  Game g;
  MenuCar car(*g.machine);
  const game::ModelData model = car_model();
  g.command(4);
  prepare(g, turned(model, 0));
  g.command(7);
  EXPECT_EQ(car.capture().latest.time, 0u) << "a shot without vertices";
  prepare(g, turned(model, 0), 129);
  g.command(6);
  EXPECT_EQ(car.capture().latest.time, 0u) << "more than 128 vertices";

  Points behind = turned(model, 0);
  behind[6][2] = 0.5f;  // one corner of the quad behind the depth-1 plane
  prepare(g, behind);
  g.command(6);
  Scene scene;
  ASSERT_TRUE(car.build(car.capture().latest.time, 1.0f, false, false, scene));
  EXPECT_TRUE(scene.indices.empty());
}

TEST(MenuCar, BetweenTurnsAboutOneAxis) {
  MenuCar::Placement a;
  a.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  a.origin = {0, 0, 100};
  MenuCar::Placement b = a;
  b.origin = {10, 20, 300};
  b.matrix = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};  // 90 degrees about z
  const MenuCar::Placement half = MenuCar::between(a, b, 0.5);
  const double c = std::sqrt(0.5);
  const std::array<std::array<double, 3>, 3> expected = {{{c, -c, 0}, {c, c, 0}, {0, 0, 1}}};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(half.matrix[i][j], expected[i][j], 1e-9) << i << j;
  }
  EXPECT_EQ(half.origin, (std::array<float, 3>{5, 10, 200}));
  const MenuCar::Placement same = MenuCar::between(a, a, 0.7);
  EXPECT_EQ(same.matrix, a.matrix);
  const MenuCar::Placement end = MenuCar::between(a, b, 1.0);
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(end.matrix[i][j], b.matrix[i][j], 1e-9);
  }
}

TEST(MenuCar, PlacementFitsTheCapturedPointsWithinFour) {
  const game::ModelData model = car_model();
  MenuCar::Placement p;
  Points points = turned(model, 30);
  EXPECT_TRUE(MenuCar::placement_of(points, model, p));
  points[5][0] += 5;
  EXPECT_FALSE(MenuCar::placement_of(points, model, p));
  points.pop_back();
  EXPECT_FALSE(MenuCar::placement_of(points, model, p)) << "a count that differs from the model's";
}

}  // namespace
}  // namespace zolta::enhanced
