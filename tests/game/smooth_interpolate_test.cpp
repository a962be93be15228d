// The in-between positions written before a replay, the blend fraction and the
// freeway's shift between two snapshots.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "smooth_rig.h"

namespace zolta::game {
namespace {

using namespace testing;
using zolta::testing::GameMachine;

// Reads the scratch copy that interpolate() writes, not the live machine: the pokes go to the live
// game, so a word read there would show the poked value whether or not anything was blended.
uint16_t scratch_word(const SmoothRenderer& r, uint16_t offset) { return data_word(r.scratch_memory().data, offset); }

// Each case pokes the live game before the first and before the second snapshot, then
// interpolates into the (zeroed) scratch memory and reads one word back; 0 there means
// that nothing was written.
TEST(SmoothInterpolate, CarsObjectsAndAngles) {
  using Poke = std::function<void(host::Machine&)>;
  // Captures by copy, because the returned Poke is stored in the table and runs long after this
  // lambda's parameters are gone.
  const auto word = [](uint16_t offset, uint16_t value) {
    return Poke([=](host::Machine& m) { poke_data(m, offset, value); });
  };
  const uint16_t car = smooth::kCars[0];
  const uint16_t object = 0x4100;
  struct Case {
    std::string what;
    Poke before, after;
    // 0 stands for the earlier snapshot and 1 for the latest, so a blended word is before + alpha
    // * (after - before).
    double alpha;
    uint16_t read;
    uint16_t expected;
  };
  // The limits are inclusive: a car that moved 2048 is blended (1000 + 0.25 * 2048 = 1512) and one
  // that moved 2049 is left alone; an object that moved 1025 is left alone too. Angles inside
  // 0..359 take the short way round: 10 to 350 is -20, so three quarters of it gives -5, which is
  // stored as 355. If either end lies outside that range, the words are blended as plain signed
  // numbers: 0xFFF0 is -16, and halfway to 16 is 0.
  const Case cases[] = {
      {"car x halfway", word(car, 1000), word(car, 2000), 0.5, car, 1500},
      {"car moved 2049 stays at its latest place", word(car, 1000), word(car, 3049), 0.5, car, 0},
      {"car moved 2048 is moved", word(car, 1000), word(car, 3048), 0.25, car, 1512},
      {"car x across the high word: low 15 bits",
       [&](host::Machine& m) { poke_data(m, car, 32760); },
       [&](host::Machine& m) {
         // A car coordinate is split over two words, with the low 15 bits here and the rest 34
         // bytes further on. The position goes from 32760 to 32768 + 232 = 33000; halfway is
         // 32880, which is 112 in the low word and 1 in the high word.
         poke_data(m, car, 232);
         poke_data(m, static_cast<uint16_t>(car + 34), 1);
       },
       0.5, car, 112},
      {"car x across the high word: high word",
       [&](host::Machine& m) { poke_data(m, car, 32760); },
       [&](host::Machine& m) {
         // The same move as in the case before, read back at the high word. Both words have to be
         // written together, or the car would land 32768 units off.
         poke_data(m, car, 232);
         poke_data(m, static_cast<uint16_t>(car + 34), 1);
       },
       0.5, static_cast<uint16_t>(car + 34), 1},
      {"camera y", word(0x2C73, 100), word(0x2C73, 200), 0.3, 0x2C73, 130},
      {"third car height", word(0x3069, 10), word(0x3069, 20), 0.5, 0x3069, 15},
      {"angle through 0", word(0x2D3B, 350), word(0x2D3B, 10), 0.5, 0x2D3B, 0},
      {"angle through 0 backwards", word(0x2D3B, 10), word(0x2D3B, 350), 0.75, 0x2D3B, 355},
      {"angle outside 0..359 is not wrapped", word(0x2D3B, 0xFFF0), word(0x2D3B, 0x0010), 0.5, 0x2D3B, 0},
      {"angle outside 0..359, no wrap into range", word(0x2D3B, 400), word(0x2D3B, 420), 0.5, 0x2D3B, 410},
      {"listed object", word(object + 2, 100), word(object + 2, 164), 0.25, object + 2, 116},
      {"listed object moved 1025", word(object + 4, 0), word(object + 4, 1025), 0.5, object + 4, 0},
      {"listed object angle", word(object + 8, 90), word(object + 8, 100), 0.5, object + 8, 95},
      {"alpha 1 writes nothing", word(car, 1000), word(car, 2000), 1.0, car, 0},
      {"freeway in one snapshot only", word(car, 1000),
       [&](host::Machine& m) {
         poke_data(m, car, 2000);
         // Set after the first snapshot, so the two snapshots disagree on the freeway byte. Their
         // coordinates are then not blended, although the car moved by just 1000.
         m.memory.write8(smooth::kDataBase + smooth::kFreewayByte, 0xFF);
       },
       0.5, car, 0},
  };
  for (const Case& c : cases) {
    // A new machine and renderer for each case: the scratch memory must start zeroed for 0 to mean
    // "not written", and pokes from an earlier case must not leak in. The game does not run
    // between the two captures, so the pokes are the whole difference between them.
    GameMachine game(smooth_game_exe());
    SmoothRenderer renderer(*game.machine, false);
    c.before(*game.machine);
    renderer.capture_frame();
    c.after(*game.machine);
    renderer.capture_frame();
    renderer.interpolate(c.alpha);
    EXPECT_EQ(scratch_word(renderer, c.read), c.expected) << c.what;
  }
}

TEST(SmoothInterpolate, NeedsTwoConsecutiveSnapshots) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  // Nonzero, so that a word copied or blended from the single snapshot would show up against the
  // expected 0.
  poke_data(*game.machine, smooth::kCars[0], 1000);
  renderer.capture_frame();
  renderer.interpolate(0.5);
  EXPECT_EQ(scratch_word(renderer, smooth::kCars[0]), 0);
  // With one snapshot there is no interval to divide by; the answer is 1.0, the latest position.
  EXPECT_EQ(renderer.blend_alpha(game.machine->emulated_ns() + 1000), 1.0);
}

TEST(SmoothInterpolate, BlendFraction) {
  GameMachine game(smooth_game_exe());
  SmoothRenderer renderer(*game.machine, false);
  // Two captures without running the machine carry the same time, which makes the interval zero.
  // The fraction must then be 1.0 and not the result of a division by zero.
  renderer.capture_frame();
  renderer.capture_frame();
  EXPECT_EQ(renderer.blend_alpha(game.machine->emulated_ns() + 5), 1.0);  // equal times
  game.run_ms(100);
  renderer.capture_frame();
  const uint64_t last = renderer.latest().time_ns;
  // Taken from the snapshots themselves and not assumed to be 100 ms, because the renderer also
  // takes snapshots while the game runs.
  const uint64_t interval = last - renderer.previous().time_ns;
  // The fraction is (now - last) / interval, so the picture runs one interval behind: at the
  // moment of the latest snapshot it still shows the previous one.
  EXPECT_DOUBLE_EQ(renderer.blend_alpha(last), 0.0);
  // Compared with a tolerance because interval / 4 is an integer division and can lose up to 3 ns.
  EXPECT_NEAR(renderer.blend_alpha(last + interval / 4), 0.25, 1e-6);
  // Three intervals later the fraction is held at 1.0, so cars are not carried on past their
  // latest known place.
  EXPECT_DOUBLE_EQ(renderer.blend_alpha(last + 3 * interval), 1.0);
  renderer.blend = false;
  EXPECT_DOUBLE_EQ(renderer.blend_alpha(last + interval / 4), 1.0);
}

// A freeway of road-list entries each 4 points long; the road points' x is 100 x the
// point's index, y 10 x it.
struct Freeway {
  uint16_t list = 0x5000;
  int first_count = 2;   // entries before the first road position
  // Added to the points counted over the entries: the first road position is 4 * first_count +
  // first_base points along the road, 8 by default, and the second is 4 * second_count +
  // second_base, 12 by default.
  int first_base = 0;
  int second_count = 3;
  int second_base = 0;
  int shift_points = 0;  // how far the points were renumbered
  int reference_x = 0;
  int reference_y = 0;
  int offset_x = 0;      // added to every point's x

  void poke(host::Machine& m) const {
    poke_data(m, smooth::kRoadList, list);
    for (int i = 0; i < 8; ++i) {
      // A list entry takes 4 bytes, and its second byte is the number of points it covers.
      m.memory.write8(smooth::kDataBase + list + 4 * i, 0);
      m.memory.write8(smooth::kDataBase + list + 4 * i + 1, 4);
    }
    // The end mark follows directly after the 8 entries (8 * 4 = 32), so a count above 8 runs into
    // it.
    m.memory.write8(smooth::kDataBase + list + 32, 0xFF);
    m.memory.write8(smooth::kDataBase + list + 33, 0xFF);
    poke_data(m, smooth::kFirstRoadCount, static_cast<uint16_t>(first_count));
    poke_data(m, smooth::kFirstRoadBase, static_cast<uint16_t>(first_base));
    poke_data(m, smooth::kSecondRoadCount, static_cast<uint16_t>(second_count));
    poke_data(m, smooth::kSecondRoadBase, static_cast<uint16_t>(second_base));
    for (int i = 0; i < 32; ++i) {
      // Points are 6 bytes apart, x first and y at + 2. Point i holds what point i + shift_points
      // held before the renumbering, so the same place on the road keeps its coordinates unless
      // offset_x moves it.
      poke_data(m, static_cast<uint16_t>(smooth::kRoadPoints + 6 * i), static_cast<uint16_t>(100 * (i + shift_points) + offset_x));
      poke_data(m, static_cast<uint16_t>(smooth::kRoadPoints + 6 * i + 2),
                static_cast<uint16_t>(10 * (i + shift_points)));
    }
    poke_data(m, smooth::kReferenceX, static_cast<uint16_t>(reference_x));
    poke_data(m, smooth::kReferenceY, static_cast<uint16_t>(reference_y));
    m.memory.write8(smooth::kDataBase + smooth::kFreewayByte, 0xFF);
  }
};

TEST(SmoothInterpolate, FreewayShift) {
  struct Case {
    std::string what;
    Freeway before, after;
    bool ok;
    int road[2], car[2];
  };
  Freeway moved;  // the road advanced by one entry (4 points)
  moved.first_count = 3;
  moved.second_count = 4;
  moved.shift_points = 4;
  moved.reference_x = 50;
  Freeway slid = moved;  // and the freeway's coordinates moved 30 units in x
  slid.offset_x = 30;
  Freeway other_list = moved;
  // The entries at the new address are identical; the changed list pointer alone is enough for a
  // refusal.
  other_list.list = 0x5100;
  Freeway too_far = moved;
  // The first position goes from point 8 to 3 * 4 + 32 = 44, a shift of 36, so the two tables of
  // 32 points have no point in common to compare.
  too_far.first_base = 32;
  Freeway short_list = moved;
  short_list.first_count = 9;
  const Case cases[] = {
      {"same road, nothing moved", Freeway{}, Freeway{}, true, {0, 0}, {0, 0}},
      // car = road + (reference - point at the second position) now - the same before:
      // (50 - 800) - (0 - 400) in x, (0 - 80) - (0 - 40) in y.
      {"road advanced one entry", Freeway{}, moved, true, {0, 0}, {-350, -40}},
      {"coordinates slid", Freeway{}, slid, true, {30, 0}, {-350, -40}},
      {"road list changed", Freeway{}, other_list, false, {0, 0}, {0, 0}},
      {"road moved 32 points or more", Freeway{}, too_far, false, {0, 0}, {0, 0}},
      {"road list ends before the count", Freeway{}, short_list, false, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    GameMachine game(smooth_game_exe());
    SmoothRenderer renderer(*game.machine, true);
    c.before.poke(*game.machine);
    renderer.capture_frame();
    c.after.poke(*game.machine);
    renderer.capture_frame();
    // Preset to a value that no case expects, so that an expected 0 proves the function wrote it.
    int road[2] = {7, 7};
    int car[2] = {7, 7};
    ASSERT_EQ(SmoothRenderer::freeway_shift(renderer.previous(), renderer.latest(), road, car), c.ok) << c.what;
    // After a refusal the outputs are not checked; the zeros in those rows are fillers.
    if (!c.ok) continue;
    EXPECT_EQ(road[0], c.road[0]) << c.what;
    EXPECT_EQ(road[1], c.road[1]) << c.what;
    EXPECT_EQ(car[0], c.car[0]) << c.what;
    EXPECT_EQ(car[1], c.car[1]) << c.what;
  }
}

}  // namespace
}  // namespace zolta::game
