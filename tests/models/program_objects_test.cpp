// zolta2026 run on the model game with an object pack from its private "objects"
// folder: the pack's bars on screen and its log line, and the game's own objects when
// the pack is missing, cannot be installed or a two-player link is set up.
#include <gtest/gtest.h>

#include "support/window_support.h"
#include "support/hostile_files.h"
#include "support/program.h"
#include "game/models/model_pack.h"
#include "models/model_builder.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kModelGame = fs::path(ZOLTA_FIXTURE_DIR) / "MODEL_GAME.EXE";
constexpr int kBarTop = 20;
// The game's bars: slot 2 at x 16-31, slot 4 at 48-63, slot 14 at 80-95, the object at 112-127.
constexpr double kSlot2X = 24, kSlot4X = 56, kSlot14X = 88, kObjectX = 120;
constexpr uint32_t kGreen = 0x00AA00, kRed = 0xAA0000, kYellow = 0xFFFF55, kLightCyan = 0x55FFFF, kMagenta = 0xFF55FF, kBlack = 0;

class ProgramObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  void write_pack(const std::string& name, const game::ModelPack& pack) {
    write_text(folder.preferences() / "objects" / (name + ".zobj"), pack.serialize());
  }
  ProgramResult run(const std::string& objects, std::vector<std::string> extra = {}, Video video = Video::x11) {
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", "--objects", objects,
                                     "--shot", "1", "--quit-after", "1.3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(folder, args, video);
  }

  ProgramFolder folder{kModelGame};
};

// The colour at a point of the 320x200 game picture, in the 4:3 box centred in the shot.
uint32_t picture_colour(const Shot& shot, double x, double y) { return shot.picture_at(x, y); }

// A bar of `rows` rows in `colour` at column x: its colour just above its end, black below.
void expect_bar(const Shot& shot, double x, int rows, uint32_t colour) {
  EXPECT_EQ(picture_colour(shot, x, kBarTop + 1), colour) << "x " << x;
  EXPECT_EQ(picture_colour(shot, x, kBarTop + rows - 2), colour) << "x " << x;
  EXPECT_EQ(picture_colour(shot, x, kBarTop + rows + 2), kBlack) << "x " << x;
}

game::ModelData model_with(int vertices) {
  game::ModelData m;
  m.vertices.assign(game::kReference.begin(), game::kReference.end());
  for (int v = 4; v < vertices; ++v) m.vertices.push_back({static_cast<int16_t>(v), 0, static_cast<int16_t>(-v)});
  m.faces.push_back({0x0001, 9, 0, {{4, 5, 6}}});
  return m;
}

TEST_F(ProgramObjects, ThePackIsDrawnByTheGame) {
  game::ModelPack pack;
  pack.models[4] = model_with(60);
  pack.objects[0x1230] = model_with(50);
  write_pack("bars", pack);
  const ProgramResult result = run("bars");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Objects: bars (1 models, 1 of the city's objects)"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("the objects bars"), std::string::npos) << result.err;  // not among the features to come
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok());
  expect_bar(shot, kSlot4X, 60, kRed);         // the edited slot (30 rows in the game)
  expect_bar(shot, kSlot14X, 40, kYellow);     // the slot moved out of the objects' way
  expect_bar(shot, kObjectX, 50, kLightCyan);  // model 59 in place of the object's routine
}

TEST_F(ProgramObjects, TheGamesOwnObjectsWhenThePackCannotBeUsed) {
  game::ModelPack empty_slot;
  empty_slot.models[1] = model_with(60);
  empty_slot.objects[0x1230] = model_with(50);
  write_pack("empty slot", empty_slot);
  struct Case {
    const char* name;
    std::string err_part;
  };
  const fs::path zero = folder.preferences() / "objects" / "zero.zobj";
  make_hostile(zero, Hostile::dev_zero);
  const std::vector<Case> cases = {
      {"nothing", "Objects nothing: there's no set of objects called \"nothing\"; the original's instead"},
      {"zero", "Objects zero: couldn't read " + zero.string() + " (not a regular file); the original's instead"},
      {"empty slot", "Objects: Falcora (yours): not in this game's model table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder.work / "shot_1.bmp");
    const ProgramResult result = run(c.name);
    ASSERT_FALSE(result.timed_out) << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find(c.err_part), std::string::npos) << result.err;
    const Shot shot((folder.work / "shot_1.bmp").string());
    ASSERT_TRUE(shot.ok());
    expect_bar(shot, kSlot4X, 30, kRed);
    expect_bar(shot, kSlot14X, 40, kYellow);
    expect_bar(shot, kObjectX, 25, kMagenta);  // drawn by its own routine
  }
}

// A game that passes its start point 50,000 times, with a pack it has no room for: the
// player is told once, not once a pass.
TEST(ProgramObjectsRestart, APackThatCantBeInstalledIsToldOnce) {
  const ProgramFolder folder{fs::path(ZOLTA_FIXTURE_DIR) / "MODEL_RESTART_GAME.EXE"};
  game::ModelPack empty_slot;
  empty_slot.models[1] = model_with(60);
  write_text(folder.preferences() / "objects" / "empty slot.zobj", empty_slot.serialize());
  const ProgramResult result =
      run_program(folder, {"--game", folder.game.string(), "--no-launcher", "--objects", "empty slot", "--quit-after", "1"},
                  Video::dummy);
  ASSERT_FALSE(result.timed_out) << result.err.substr(0, 4000);
  ASSERT_EQ(result.exit_code, 0) << result.err.substr(0, 4000);
  const std::string line = "Objects: Falcora (yours): not in this game's model table";
  size_t count = 0;
  for (size_t at = result.err.find(line); at != std::string::npos; at = result.err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << result.err.substr(0, 4000);
  EXPECT_LT(result.err.size(), 64u * 1024) << "the log grew with the passes";
}

// The cube mirrored again and again before the editor stopped that: 6144 faces on 16
// vertices (ten presses of M). The pack is refused as it is read, and the race starts at
// once with the game's own objects.
TEST_F(ProgramObjects, AModelPastTheGamesLimitsIsRefusedAsItIsRead) {
  game::ModelData cube;
  cube.vertices.assign(game::kReference.begin(), game::kReference.end());
  for (int i = 0; i < 16; ++i) {
    cube.vertices.push_back({static_cast<int16_t>((i & 4 ? 48 : 32) * (i & 8 ? -1 : 1)),
                             static_cast<int16_t>(i & 2 ? 0 : -16), static_cast<int16_t>(i & 1 ? 8 : -8)});
  }
  const std::vector<std::vector<uint16_t>> quads = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 5, 7, 3}};
  while (cube.faces.size() < 6144) {
    for (uint16_t side = 0; side < 16; side += 8) {
      for (std::vector<uint16_t> quad : quads) {
        for (uint16_t& v : quad) v = static_cast<uint16_t>(4 + side + v);
        cube.faces.push_back({0x0001, 9, 0, {quad}});
      }
    }
  }
  game::ModelPack pack;
  pack.models[4] = cube;
  write_pack("mirrored", pack);
  const ProgramResult result = run("mirrored");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Objects mirrored: Fire truck: the game takes 257 faces at most; the original's instead"),
            std::string::npos)
      << result.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok());
  expect_bar(shot, kSlot4X, 30, kRed);  // the game's own model 4
}

// Two models that each fit the game's 64 KB model area but together don't: the pack is
// refused as it is read, rather than half installed, and the race has the game's own.
TEST_F(ProgramObjects, ModelsPastTheAreaTogetherAreRefusedAsTheyAreRead) {
  game::ModelPack pack;
  pack.models[2] = game::testing::model_of_bytes(32768);
  pack.models[4] = game::testing::model_of_bytes(32770);
  write_pack("shared", pack);
  const ProgramResult result = run("shared");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Objects shared: the edited models are more than the 64 KB the game has room for; the "
                            "original's instead"),
            std::string::npos)
      << result.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok());
  expect_bar(shot, kSlot2X, 20, kGreen);  // the game's own models 2 and 4
  expect_bar(shot, kSlot4X, 30, kRed);
}

TEST_F(ProgramObjects, TwoPlayerRacesUseTheOriginals) {
  write_pack("bars", [] {
    game::ModelPack pack;
    pack.models[4] = model_with(60);
    return pack;
  }());
  const ProgramResult result = run("bars", {"--link-listen", "0"}, Video::dummy);
  ASSERT_FALSE(result.timed_out) << result.err;
  EXPECT_NE(result.err.find("Objects: the original's (two-player races use them)"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Objects: bars"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zolta::testing
