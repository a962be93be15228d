// The driving aids on the fake game that drives the game's way: the build check, flight
// over the crest, drift, the exact step and lane centering.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "drive_rig.h"
#include "game/driving.h"
#include "game/freeway_spawns.h"
#include "game/idle_skip.h"

namespace zolta::game::testing {
namespace {

constexpr uint16_t kSpeed = 0x2D43, kSteering = 0x2B84, kZ = 0x2D39, kFreeway = 0x2AD4;
const double kSin30 = 0.5;
const double kCos30 = std::sqrt(3.0) / 2;

// Sideways distance of the car from the 30-degree line through the start, left positive.
double off_line(const DriveGame& g) { return -g.x() * kSin30 + g.y() * kCos30; }

TEST(Driving, FlightWordsAndTuningNames) {
  EXPECT_EQ(Driving::encode_flight(0.0), 1);
  EXPECT_EQ(Driving::encode_flight(9000), 32001);
  EXPECT_EQ(Driving::encode_flight(-9000), static_cast<uint16_t>(-31999));
  EXPECT_EQ(Driving::encode_flight(-12.25), static_cast<uint16_t>(-49));
  EXPECT_EQ(Driving::decode_flight(0), std::nullopt);
  EXPECT_EQ(Driving::decode_flight(2), std::nullopt);
  EXPECT_EQ(Driving::decode_flight(1), 0.0);
  EXPECT_EQ(Driving::decode_flight(32001), 8000.0);
  EXPECT_EQ(Driving::decode_flight(Driving::encode_flight(-37.5)), -37.5);

  DrivingTuning tuning;
  EXPECT_TRUE(set_tuning(tuning, "gravity", 50));
  EXPECT_TRUE(set_tuning(tuning, "lane_min_speed", 7));
  EXPECT_FALSE(set_tuning(tuning, "gravity ", 1));
  EXPECT_EQ(tuning.gravity, 50);
  EXPECT_EQ(tuning.lane_min_speed, 7);
  EXPECT_EQ(DrivingTuning::kMembers.front().name, "drift_onset");
  EXPECT_EQ(DrivingTuning::kMembers[10].name, "hard_landing");
  EXPECT_EQ(DrivingTuning::kMembers.back().name, "lane_min_speed");
}

TEST(Driving, HookAddressesAgreeWithTheirSegmentAndOffset) {
  auto linear = [](uint32_t segment, uint32_t offset) { return (segment << 4) + offset; };
  EXPECT_EQ(Driving::kHeadingUpdate, linear(0x4009, 0x01A5));
  EXPECT_EQ(Driving::kExactStep, linear(0x4009, 0x17AD));
  EXPECT_EQ(Driving::kAfterGround, linear(0x4009, 0x1858));
  EXPECT_EQ(Driving::kViewPitch, linear(0x4009, 0x0248));
  EXPECT_EQ(Driving::kBeforeDrivetrain, linear(0x4009, 0x0ED9));
  EXPECT_EQ(Driving::kBeforeMove, linear(0x4009, 0x0EDC));
  EXPECT_EQ(Driving::kRemotePacket, linear(0x4009, 0x0F84));
  EXPECT_EQ(Driving::kRemoteFrame, linear(0x4009, 0x1054));
  EXPECT_EQ(Driving::kSteerSkid, linear(0x5160, 0x037F));
  EXPECT_EQ(kRetraceEndLoop, linear(0x4009, 0x24F3));
  EXPECT_EQ(kRetraceStartLoop, linear(0x4009, 0x24F8));
  EXPECT_GT(kSpawnSlot, linear(0x4009, 0xFFFF));  // beyond the code segment's reach
  EXPECT_GT(kSpawnDistance, linear(0x4009, 0xFFFF));
  // Every hook point is one of the checked places.
  for (uint32_t a : {Driving::kHeadingUpdate, Driving::kExactStep, Driving::kAfterGround, Driving::kViewPitch,
                     Driving::kBeforeDrivetrain, Driving::kBeforeMove, Driving::kRemotePacket, Driving::kRemoteFrame,
                     Driving::kSteerSkid}) {
    bool found = false;
    for (const Driving::Signature& s : Driving::kSignatures) found = found || linear(s.segment, s.offset) == a;
    EXPECT_TRUE(found) << std::hex << a;
  }
}

// One changed byte of any checked place: no aids and no hooks (after the byte is put
// back, the car follows the game's own cut steps: y = x / 2 exactly).
TEST(Driving, AChangedSignatureByteLeavesNoHooks) {
  for (int changed = -1; changed < static_cast<int>(Driving::kSignatures.size()); ++changed) {
    SCOPED_TRACE(changed);
    DriveGame g;
    install_idle_skip(*g.machine);
    uint32_t at = 0;
    uint8_t was = 0;
    if (changed >= 0) {
      const Driving::Signature& s = Driving::kSignatures[static_cast<size_t>(changed)];
      at = (static_cast<uint32_t>(s.segment) << 4) + s.offset + s.size - 1u;
      was = g.machine->memory.data[at];
      g.machine->memory.data[at] = static_cast<uint8_t>(was ^ 0x01);
    }
    Driving driving(*g.machine, {true, true}, DrivingTuning{});
    // The check is made at the first hook call; the game itself runs with its own bytes.
    g.machine->cpu.add_watch(Driving::kHeadingUpdate, [&](host::Cpu&) {
      if (changed >= 0) g.machine->memory.data[at] = was;
    });
    g.run_to(1'500'000'000);
    if (changed >= 0) {
      EXPECT_EQ(driving.check, Driving::Check::refused);
      EXPECT_EQ(g.y() * 2, g.x());
    } else {
      EXPECT_EQ(driving.check, Driving::Check::good);
      EXPECT_NEAR(off_line(g), 0, 1.5);
    }
    EXPECT_GT(g.x(), 300);
  }
}

TEST(Driving, OverTheCrest) {
  struct Case {
    std::string name;
    Driving::Options options;
    int speed;
    int steering;
    uint64_t takeoffs;
    uint64_t hard_landings;
    bool drifts;
  };
  const std::vector<Case> cases = {
      {"improved at 300 flies", {true, false}, 300, 0, 1, 1, false},
      {"improved below 267 stays down", {true, false}, 266, 0, 0, 0, false},
      {"original physics stays down", {false, true}, 300, 0, 0, 0, false},
      {"steering magnitude 1 never drifts", {true, false}, 300, 1, 0, 0, false},
      {"steering magnitude 3 drifts", {true, false}, 300, 3, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveGame g;
    install_idle_skip(*g.machine);
    g.poke(kSpeed, c.speed);
    g.poke(kSteering, c.steering);
    Driving driving(*g.machine, c.options, DrivingTuning{});
    std::vector<float> impacts;
    driving.on_landing = [&](float impact) { impacts.push_back(impact); };
    double most_drift = 0;
    int most_above = 0;
    int speed_changes = 0;
    driving.on_frame = [&] {
      most_drift = std::max(most_drift, std::fabs(driving.drift));
      most_above = std::max(most_above, g.word(kZ) - g.word(kGround));
      if (g.word(kSpeed) != c.speed) ++speed_changes;
      if (!driving.airborne) {
        EXPECT_EQ(g.word(kZ), g.word(kGround));
      }
    };
    g.run_to(7'000'000'000);
    EXPECT_EQ(driving.check, Driving::Check::good);
    EXPECT_EQ(driving.takeoffs, c.takeoffs);
    EXPECT_EQ(driving.landings, c.takeoffs);
    EXPECT_EQ(driving.hard_landings, c.hard_landings);
    ASSERT_EQ(impacts.size(), c.hard_landings);
    if (!impacts.empty()) {
      EXPECT_GE(impacts[0], 45);
    }
    if (c.takeoffs > 0) {
      EXPECT_GT(most_above, 20);
      EXPECT_GT(driving.air_time_s, 1.0);
    } else {
      EXPECT_EQ(most_above, 0);
    }
    EXPECT_EQ(most_drift > 1, c.drifts);
    if (!c.drifts) {
      EXPECT_EQ(speed_changes, 0);  // the speed is kept in the air too
    }
  }
}

// Lane centering with a test-built lane map: two lines 60 apart, the car starting 20
// right of their middle; the lanes run along 30 degrees (the car's heading) or 33.
TEST(Driving, LaneCentering) {
  auto line = [](double angle_deg, double side) {
    const double a = angle_deg * std::numbers::pi / 180;
    const double nx = -std::sin(a);
    const double ny = std::cos(a);
    return LaneLine{static_cast<int>(-400 * std::cos(a) + side * nx), static_cast<int>(-400 * std::sin(a) + side * ny),
                    static_cast<int>(4000 * std::cos(a) + side * nx), static_cast<int>(4000 * std::sin(a) + side * ny)};
  };
  struct Case {
    std::string name;
    bool with_map;
    double lane_angle;
    bool freeway;
    double early_max;           // |offset| allowed up to 0.35 s
    double late_min, late_max;  // offset at 4 s
    int heading;                // at 4 s
  };
  const std::vector<Case> cases = {
      {"city road: waits, then centres", true, 30, false, 1.0, 8, 30, 30},
      {"city road: turns to the lane one degree at a time", true, 33, false, 1.0, -1000, 1000, 33},
      {"no lane map: the exact step only", false, 30, false, 1.5, -1.5, 1.5, 30},
      {"freeway: never", true, 33, true, 1000, -1000, 0.5, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveGame g;
    install_idle_skip(*g.machine);
    if (c.freeway) g.poke8(kFreeway, 1);
    Driving driving(*g.machine, {false, true}, DrivingTuning{});
    if (c.with_map) {
      driving.lanes = std::make_shared<LaneMap>(std::vector<LaneLine>{line(c.lane_angle, 50), line(c.lane_angle, -10)});
    }
    double most = 0;
    int early_heading = -1;
    driving.on_frame = [&] {
      if (g.machine->emulated_ns() < 350'000'000) {
        most = std::max(most, std::fabs(off_line(g)));
        early_heading = g.word(0x2D3B);
      }
      if (c.freeway) {
        EXPECT_LE(off_line(g), 0.5);
      }
    };
    g.run_to(4'000'000'000);
    EXPECT_LE(most, c.early_max);
    EXPECT_EQ(early_heading, 30);
    EXPECT_GE(off_line(g), c.late_min);
    EXPECT_LE(off_line(g), c.late_max);
    EXPECT_EQ(g.word(0x2D3B), c.heading);
  }
}

// In a two-player race the flight goes out in the car record, and the other car's
// flight from its packets is carried on between them.
TEST(Driving, TwoPlayerFlight) {
  DriveGame g;
  install_idle_skip(*g.machine);
  g.machine->memory.write8(0x40092, 1);
  g.poke8(0x2B00, 0xFF);
  g.poke(0x2F0D, 100);                               // the other car's height,
  g.poke(0x2F15, Driving::encode_flight(-60));       // falling at 60,
  g.poke(0x2F17, 300);                               // at speed 300,
  g.poke(0x2F27, 0);                                 // over ground 0
  Driving driving(*g.machine, {true, false}, DrivingTuning{});
  int sent_while_flying = 0;
  driving.on_frame = [&] {
    const auto word = static_cast<uint16_t>(g.word(0x2D41));
    if (driving.airborne) {
      ASSERT_TRUE(Driving::decode_flight(word).has_value());
      EXPECT_NEAR(*Driving::decode_flight(word), driving.flight_vz, 0.26);
      ++sent_while_flying;
    } else {
      EXPECT_EQ(word, 0);
    }
    EXPECT_EQ(g.word(0x2D53), g.word(kGround));
  };
  // Every frame the packet says "falling at 60 from the height last shown".
  g.run_to(500'000'000);
  EXPECT_TRUE(driving.other_flying);
  EXPECT_GT(g.word(0x2F0D), 60);
  EXPECT_LT(g.word(0x2F0D), 80);
  g.run_to(2'500'000'000);
  EXPECT_EQ(g.word(0x2F0D), 0);  // down on its ground
  g.poke(0x2F15, 0);             // a packet of a car on the ground
  g.run_to(2'600'000'000);
  EXPECT_FALSE(driving.other_flying);
  g.run_to(7'000'000'000);
  EXPECT_EQ(driving.takeoffs, 1u);
  EXPECT_GT(sent_while_flying, 60);
}

}  // namespace
}  // namespace zolta::game::testing
