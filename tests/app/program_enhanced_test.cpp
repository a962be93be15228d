// The Enhanced 3D view in zolta2026 itself: on the city race (a camera driving down a
// street of the city game's city between two rows of crossing walls) the screenshots show the 3D city in place of the
// game's blue race window, with the draw distance, resolution, depth buffer and dither
// that the command line chose.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/window_support.h"
#include "game/models/model_pack.h"
#include "support/files.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

const std::filesystem::path kCityRace = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_RACE.EXE";
const std::filesystem::path kCityRacePack = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_RACE_PACK.EXE";
const std::filesystem::path kCityRaceTraffic = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_RACE_TRAFFIC.EXE";
const std::filesystem::path kCityStill = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_STILL.EXE";
const std::filesystem::path kFreewayRace = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "FREEWAY_RACE.EXE";
const std::filesystem::path kShowGame = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";

constexpr uint32_t kWindowBlue = 0x0000AA;  // the game's own race window
constexpr uint32_t kGreen = 0x00AA00;       // ground colour byte 02h
constexpr uint32_t kTeal = 0x005555;        // ground colour byte 12h, blended
constexpr uint32_t kWhite = 0xFFFFFF;       // the objects' lines
constexpr uint32_t kWallA = 0x55AAFF;       // colour byte 9Bh, blended
constexpr uint32_t kWallB = 0xD52A2A;       // colour byte 4Ch, blended

struct CityRun {
  CityRun() = default;
  explicit CityRun(const std::filesystem::path& game) : folder(game) {}
  ProgramFolder folder{kCityRace};
  ProgramResult result;
  std::filesystem::path shot(const char* at) const { return folder.work / ("shot_" + std::string(at) + ".bmp"); }
};

// The city race with `args`, a screenshot at 3 s (shot_3.bmp) and the end at 3.5 s.
void race(CityRun& run, std::vector<std::string> args, std::vector<std::string> extra = {}) {
  ASSERT_TRUE(ensure_display());
  std::vector<std::string> all = {"--game", run.folder.game.string(), "--no-launcher", "--fps", "original",
                                  "--shot", "3", "--quit-after", "3.5"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), extra.begin(), extra.end());
  run.result = run_program(run.folder, all, Video::x11);
  ASSERT_FALSE(run.result.timed_out);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
}

bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// How many sample points of the game picture's rows [top, bottom) show a colour.
int count(const Shot& shot, int top, int bottom, const std::function<bool(uint32_t)>& match) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < 320; ++x) {
      for (const double dx : {0.25, 0.75}) n += match(shot.picture_at(x + dx, y + 0.5)) ? 1 : 0;
    }
  }
  return n;
}

int count(const Shot& shot, int top, int bottom, uint32_t colour) {
  return count(shot, top, bottom, [colour](uint32_t c) { return c == colour; });
}

// Within two steps per channel: the 2D path and the depth pass round blends apart.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 2 || d < -2) return false;
  }
  return true;
}

TEST(ProgramEnhanced, DrawDistanceDecidesHowFarTheCityIsDrawn) {
  CityRun maximum;
  race(maximum, {"--draw-distance", "maximum"});
  CityRun extended;
  race(extended, {"--draw-distance", "extended"});
  CityRun original;
  race(original, {"--draw-distance", "original"});

  for (const CityRun* run : {&maximum, &extended}) {
    const std::string& log = run->result.err;
    EXPECT_TRUE(has(log, "City extracted: 5 cell types, 6 objects, 2 models (")) << log;
    EXPECT_TRUE(has(log, "Enhanced view: ")) << log;
    EXPECT_TRUE(has(log, " ms per scene, 0 vehicles and pedestrians drawn")) << log;
    EXPECT_FALSE(has(log, "the Enhanced 3D view")) << log;  // not in the to-come warning
    const Shot shot(run->shot("3").string());
    ASSERT_TRUE(shot.ok());
    // The 3D city replaces the race window: ground near the car, no blue window.
    EXPECT_EQ(shot.picture_at(160.5, 95.5), kGreen);
    EXPECT_LT(count(shot, 40, 100, kWindowBlue), 20);
    // The game's own picture below the race window (black here) stays.
    EXPECT_EQ(shot.picture_at(160.5, 150.5), 0x000000u);
  }
  EXPECT_TRUE(has(maximum.result.err, "draw distance: maximum, hills skyline, depth buffer, blended colours; "))
      << maximum.result.err;
  EXPECT_TRUE(has(extended.result.err, "draw distance: extended, hills skyline, depth buffer, blended colours; "))
      << extended.result.err;

  // The far objects on the horizon, more than eight cells away, only with maximum.
  const Shot far_shot(maximum.shot("3").string());
  const Shot near_shot(extended.shot("3").string());
  const int far_objects = count(far_shot, 0, 30, kWhite);
  const int near_objects = count(near_shot, 0, 30, kWhite);
  EXPECT_GT(far_objects, 3 * near_objects + 20) << far_objects << " vs " << near_objects;

  // Original: the game's own picture, and no extraction.
  const std::string& log = original.result.err;
  EXPECT_TRUE(has(log, "draw distance: original; ")) << log;
  EXPECT_FALSE(has(log, "City extracted")) << log;
  EXPECT_FALSE(has(log, "Enhanced view: ")) << log;
  const Shot plain(original.shot("3").string());
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(count(plain, 0, 100, kWindowBlue), 2 * 320 * 100);
}

// Sample points inside a game pixel of the race window that disagree with its first one.
int mixed_pixels(const Shot& shot) {
  int n = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t first = shot.picture_at(x + 0.15, y + 0.15);
      n += shot.picture_at(x + 0.85, y + 0.85) != first || shot.picture_at(x + 0.85, y + 0.15) != first ? 1 : 0;
    }
  }
  return n;
}

TEST(ProgramEnhanced, OriginalResolutionDrawsOneColourPerGamePixel) {
  CityRun original;
  race(original, {"--resolution", "original"});
  CityRun display;
  race(display, {"--resolution", "display"});
  const Shot coarse(original.shot("3").string());
  const Shot fine(display.shot("3").string());
  ASSERT_TRUE(coarse.ok() && fine.ok());
  EXPECT_EQ(coarse.picture_at(160.5, 95.5), kGreen);
  EXPECT_EQ(fine.picture_at(160.5, 95.5), kGreen);
  EXPECT_EQ(mixed_pixels(coarse), 0);
  EXPECT_GT(mixed_pixels(fine), 100);  // polygon edges finer than a game pixel
}

TEST(ProgramEnhanced, DepthBufferOffKeepsTheOriginalOrder) {
  // Shots 0.4 s apart: a pass of a loaded machine runs up to 0.25 s.
  const std::vector<std::string> shots = {"--shot", "1.8", "--shot", "2.2", "--shot", "2.6"};
  CityRun on;
  race(on, {"--depth-buffer", "on"}, shots);
  CityRun off;
  race(off, {"--depth-buffer", "off"}, shots);
  EXPECT_TRUE(has(on.result.err, "hills skyline, depth buffer, blended colours")) << on.result.err;
  EXPECT_FALSE(has(on.result.err, " (0 with the depth buffer)")) << on.result.err;
  EXPECT_TRUE(has(off.result.err, "hills skyline, original order, blended colours")) << off.result.err;
  EXPECT_TRUE(has(off.result.err, " (0 with the depth buffer)")) << off.result.err;
  // Wall A (along the street) and wall B (across it) cross in each wall cell; B is
  // drawn last. With the depth buffer A's near half stands in front of B, without it
  // B covers A wherever they overlap.
  int a_tested = 0;
  int a_ordered = 0;
  int b_ordered = 0;
  for (const char* at : {"1.8", "2.2", "2.6", "3"}) {
    const Shot tested(on.shot(at).string());
    const Shot ordered(off.shot(at).string());
    ASSERT_TRUE(tested.ok() && ordered.ok()) << at;
    EXPECT_EQ(ordered.picture_at(160.5, 95.5), kGreen);  // still the 3D city
    a_tested += count(tested, 0, 100, kWallA);
    a_ordered += count(ordered, 0, 100, kWallA);
    b_ordered += count(ordered, 0, 100, [](uint32_t c) { return near(c, kWallB); });
  }
  EXPECT_GT(a_tested, 2 * a_ordered + 200) << a_tested << " vs " << a_ordered;
  EXPECT_GT(b_ordered, 4000);
}

TEST(ProgramEnhanced, DitherShowsTwoColourShadesAsACheckerboard) {
  CityRun on;
  race(on, {"--dither", "on"});
  CityRun off;
  race(off, {"--dither", "off"});
  EXPECT_TRUE(has(on.result.err, "depth buffer, dithered colours; ")) << on.result.err;
  EXPECT_TRUE(has(off.result.err, "depth buffer, blended colours; ")) << off.result.err;
  const Shot dithered(on.shot("3").string());
  const Shot blended(off.shot("3").string());
  ASSERT_TRUE(dithered.ok() && blended.ok());
  // Ground colour byte 12h: the average of green and blue, or the two side by side.
  const int teal = count(blended, 20, 100, kTeal);
  EXPECT_GT(teal, 1000);
  EXPECT_LT(count(dithered, 20, 100, kTeal), teal / 50);
  int pairs = 0;
  for (int y = 2; y < 100; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const double gx = x * 0.32;
      const uint32_t a = dithered.picture_at(gx, y + 0.5);
      const uint32_t b = dithered.picture_at(gx + 0.32, y + 0.5);
      pairs += (a == kGreen && b == kWindowBlue) || (a == kWindowBlue && b == kGreen) ? 1 : 0;
    }
  }
  EXPECT_GT(pairs, 500);
  // Wall A's colour byte 9Bh: colours 11 and 9 side by side, or their average.
  EXPECT_GT(count(blended, 0, 100, kWallA), 100);
  EXPECT_LT(count(dithered, 0, 100, kWallA), 10);
  EXPECT_GT(count(dithered, 0, 100, 0x55FFFFu), 50);
}

// A machine that stalls (here stopped for 300 ms at a time) runs long passes; a
// screenshot still keeps the picture at its own time, as on a machine that keeps up.
TEST(ProgramEnhanced, AScreenshotKeepsItsTimeOnAStalledMachine) {
  CityRun steady;
  race(steady, {"--dither", "off"});
  CityRun stalled;
  ChildProcess program(background_program(stalled.folder, {"--game", stalled.folder.game.string(), "--no-launcher",
                                                           "--fps", "original", "--shot", "3", "--quit-after", "3.5",
                                                           "--dither", "off"}),
                       (stalled.folder.dir / "stderr.txt").string());
  ASSERT_TRUE(program.started());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBound_ms);
  while (program.running() && std::chrono::steady_clock::now() < end) {
    kill(program.pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(program.pid(), SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  ASSERT_FALSE(program.running()) << "still running after " << kHangBound_ms / 1000 << " s";
  ASSERT_EQ(program.exit_code(), 0) << read_text(stalled.folder.dir / "stderr.txt");
  const Shot kept(steady.shot("3").string());
  const Shot late(stalled.shot("3").string());
  ASSERT_TRUE(kept.ok() && late.ok());
  // Wall A comes into view and leaves again within a quarter second around 3 s.
  const int wall = count(kept, 0, 100, kWallA);
  EXPECT_GT(wall, 100);
  EXPECT_NEAR(count(late, 0, 100, kWallA), wall, wall / 10);
}

// Sample points of the mirror's window (columns 200-300, rows 4-30) in a colour.
int in_mirror(const Shot& shot, uint32_t colour) {
  int n = 0;
  for (int y = 4; y <= 30; ++y) {
    for (int x = 200; x <= 300; ++x) n += shot.picture_at(x + 0.5, y + 0.5) == colour ? 1 : 0;
  }
  return n;
}

TEST(ProgramEnhanced, MirrorShowsTheSkyAndTheSceneBehind) {
  CityRun run;
  race(run, {"--draw-distance", "maximum"}, {"--poke", "2.5:2B87:55", "--shot", "2.3"});
  const Shot before(run.shot("2.3").string());
  const Shot mirror(run.shot("3").string());
  ASSERT_TRUE(before.ok() && mirror.ok());
  constexpr uint32_t kSky = 0x55FFFF;
  EXPECT_EQ(in_mirror(before, kSky), 0);
  // The mirror's sky above the walls behind the car, the scene around it.
  EXPECT_GT(in_mirror(mirror, kSky), 50);
  EXPECT_GT(in_mirror(mirror, kWallA), 500);
  EXPECT_EQ(mirror.picture_at(160.5, 95.5), kGreen);
}

TEST(ProgramEnhanced, GameWithoutACityKeepsItsOwnView) {
  ASSERT_TRUE(ensure_display());
  ProgramFolder folder(kShowGame);
  const ProgramResult run = run_program(
      folder, {"--game", folder.game.string(), "--no-launcher", "--shot", "10.3", "--quit-after", "10.5"},
      Video::x11);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(has(run.err, "draw distance: maximum, ")) << run.err;
  EXPECT_TRUE(has(run.err, "WARN: No Enhanced 3D view (the game's own is shown): ")) << run.err;
  EXPECT_FALSE(has(run.err, "City extracted")) << run.err;
  const Shot shot((folder.work / "shot_10.3.bmp").string());
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(count(shot, 0, 100, kWindowBlue), 2 * 320 * 100);
}

// On the freeway a car that enters its traffic slot at 2.64 s (the second of two flat
// squares in colour byte 12h, on the grey road) is still fading in at 3 s with smooth
// traffic, so the road shows through it; with original traffic it is solid at once.
TEST(ProgramEnhanced, FreewayCarsFadeInWithSmoothTraffic) {
  constexpr uint32_t kCar = 0x005555;
  constexpr uint32_t kRoad = 0x555555;
  auto half = [](uint32_t c) {
    const uint32_t r = c >> 16;
    return (c & 0xFFFF) == 0x5555 && r > 8 && r < 0x4D;  // the car over the road, partly seen
  };
  CityRun runs[2] = {CityRun(kFreewayRace), CityRun(kFreewayRace)};
  race(runs[0], {"--draw-distance", "maximum", "--freeway-traffic", "smooth"});
  race(runs[1], {"--draw-distance", "maximum", "--freeway-traffic", "original"});
  int cars[2], halves[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& log = runs[i].result.err;
    EXPECT_TRUE(has(log, "City extracted: ")) << log;
    const Shot shot(runs[i].shot("3").string());
    ASSERT_TRUE(shot.ok());
    EXPECT_GT(count(shot, 0, 100, kRoad), 1000);
    cars[i] = count(shot, 0, 100, kCar);
    halves[i] = count(shot, 0, 100, half);
  }
  EXPECT_GT(cars[0], 50);
  EXPECT_GT(cars[1], cars[0] * 16 / 10) << cars[0] << " " << cars[1];
  EXPECT_GT(halves[0], cars[0] / 2) << halves[0] << " " << cars[0];
  EXPECT_LT(halves[1], 10);
  EXPECT_TRUE(has(runs[0].result.err, " vehicles and pedestrians drawn")) << runs[0].result.err;
}

// An object pack that makes the city's standing objects (routine 4009:1340, in every cell
// of the three far big tiles) upright yellow squares: the Enhanced view draws them on
// the horizon in place of the game's own objects.
TEST(ProgramEnhanced, ObjectPackModelsInTheCity) {
  game::ModelData square;
  square.vertices.assign(game::kReference.begin(), game::kReference.end());
  for (const auto& v : {std::array<int16_t, 3>{-400, 0, 0}, {400, 0, 0}, {400, -800, 0}, {-400, -800, 0}})
    square.vertices.push_back(v);
  square.faces.push_back({0x0000, 0x0E, 0, {{4, 5, 6, 7}}});
  game::make_orders(square);
  ASSERT_EQ(game::check_model(square), "");
  game::ModelPack pack;
  pack.objects[0x1340] = square;
  constexpr uint32_t kYellow = 0xFFFF55;
  CityRun with(kCityRacePack), without(kCityRacePack);
  write_text(with.folder.preferences() / "objects" / "signs.zobj", pack.serialize());
  race(with, {"--draw-distance", "maximum"}, {"--objects", "signs"});
  race(without, {"--draw-distance", "maximum"});
  EXPECT_TRUE(has(with.result.err, "Objects: signs (0 models, 1 of the city's objects)")) << with.result.err;
  EXPECT_FALSE(has(with.result.err, "Objects in the Enhanced view")) << with.result.err;
  EXPECT_FALSE(has(with.result.err, "room")) << with.result.err;
  const Shot shot(with.shot("3").string());
  const Shot plain(without.shot("3").string());
  ASSERT_TRUE(shot.ok() && plain.ok());
  EXPECT_GT(count(shot, 0, 60, kYellow), 20);
  EXPECT_EQ(count(plain, 0, 60, kYellow), 0);
}

// A city car 600 ahead of the standing camera (flat squares in colour byte 12h) that the
// game drops at 2.53 s: with smooth traffic it drives on and is still drawn at 2.7 s and
// 3 s, further along each time; with original traffic it is gone.
TEST(ProgramEnhanced, DroppedCityCarsDriveOnWithSmoothTraffic) {
  CityRun smooth(kCityRaceTraffic), original(kCityRaceTraffic);
  race(smooth, {"--draw-distance", "maximum", "--freeway-traffic", "smooth"}, {"--shot", "2", "--shot", "2.7"});
  race(original, {"--draw-distance", "maximum", "--freeway-traffic", "original"}, {"--shot", "2"});
  auto car_rows = [](const Shot& shot, int& top) {
    int n = 0;
    top = -1;
    for (int y = 16; y < 100; ++y) {  // below the far ground's band
      const int row = count(shot, y, y + 1, kTeal);
      if (row > 0 && top < 0) top = y;
      n += row;
    }
    return n;
  };
  int top_before = 0, top_left = 0, top_after = 0, top_original = 0, ignored = 0;
  const Shot before(smooth.shot("2").string()), left(smooth.shot("2.7").string()), after(smooth.shot("3").string());
  const Shot original_before(original.shot("2").string()), original_after(original.shot("3").string());
  ASSERT_TRUE(before.ok() && left.ok() && after.ok() && original_before.ok() && original_after.ok());
  EXPECT_GT(car_rows(before, top_before), 20);
  EXPECT_GT(car_rows(original_before, top_original), 20);
  EXPECT_GT(car_rows(left, top_left), 20);
  EXPECT_GT(car_rows(after, top_after), 20);
  // Further ahead: higher up in the picture, and further still a moment later, though
  // nothing in the game's memory moves any more.
  EXPECT_LT(top_left, top_before);
  EXPECT_LT(top_after, top_left);
  EXPECT_EQ(car_rows(original_after, ignored), 0);
}

// A race where nothing moves but the game's own frame counter builds its scenes once,
// however many pictures it shows (each screenshot asks for one), and again once the camera
// moves: the picture after that shows the street further on.
TEST(ProgramEnhanced, AStillRaceBuildsItsScenesOnlyWhenItMoves) {
  ASSERT_TRUE(ensure_display());
  CityRun run(kCityStill);
  std::vector<std::string> args = {"--game", run.folder.game.string(), "--no-launcher", "--draw-distance", "maximum"};
  constexpr int kStillShots = 33;
  std::string last_still;
  for (int i = 0; i < kStillShots; ++i) {  // 1.6 s to 2.4 s, the city shown from 1 s on
    char at[16];
    std::snprintf(at, sizeof at, "%g", 1.6 + 0.025 * i);
    last_still = at;
    args.insert(args.end(), {"--shot", at});
  }
  args.insert(args.end(), {"--poke", "2.5:2C71:0800", "--shot", "3", "--quit-after", "3.1"});
  run.result = run_program(run.folder, args, Video::x11);
  ASSERT_FALSE(run.result.timed_out);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;

  const std::string& log = run.result.err;
  const size_t at = log.find("Enhanced view: ");
  ASSERT_NE(at, std::string::npos) << log;
  // The first scenes, and those of the camera's move with its in-between frames.
  EXPECT_LE(std::stoul(log.substr(at + 15)), 15u) << log;

  const Shot still(run.shot(last_still.c_str()).string());
  const Shot moved(run.shot("3").string());
  ASSERT_TRUE(still.ok() && moved.ok());
  for (const Shot* shot : {&still, &moved}) EXPECT_EQ(shot->picture_at(160.5, 95.5), kGreen);
  int changed = 0;  // sample points of the 3D window
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) changed += still.picture_at(x + 0.5, y + 0.5) != moved.picture_at(x + 0.5, y + 0.5);
  }
  EXPECT_GT(changed, 1000);
}

}  // namespace
}  // namespace zolta::testing
