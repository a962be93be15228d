// The race's driving aids: when they are made, and the lane map's tries and giving up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/driving_aids.h"
#include "app/options.h"
#include "platform/settings.h"
#include "host/machine.h"

namespace zolta {
namespace {

TEST(DrivingAids, MadeWhenAnAidOrATwoPlayerRaceWantsThem) {
  struct Case {
    bool improved, lane, online, dev_link, made;
  };
  // Each switch on its own is enough to make the aids. The online and dev_link cases make them
  // with both options off, so having the object doesn't mean that an aid is on.
  const Case cases[] = {
      {false, false, false, false, false}, {true, false, false, false, true}, {false, true, false, false, true},
      {false, false, true, false, true},   {false, false, false, true, true},
  };
  for (const Case& c : cases) {
    host::Machine machine(host::MachineConfig{});
    Settings settings;
    settings.improved_driving = c.improved;
    settings.lane_centering = c.lane;
    Options options;
    if (c.dev_link) options.link_listen = 5000;
    const std::unique_ptr<DrivingAids> aids = make_driving_aids(settings, options, c.online, machine);
    ASSERT_EQ(aids != nullptr, c.made) << c.improved << c.lane << c.online << c.dev_link;
    if (aids) {
      EXPECT_EQ(aids->driving.options().improved, c.improved);
      EXPECT_EQ(aids->driving.options().lane_centering, c.lane);
    }
  }
  // The tuning the program gives, by name.
  const game::DrivingTuning tuning = driving_tuning();
  EXPECT_EQ(tuning.drift_onset, 0.85f);
  EXPECT_EQ(tuning.jump_min_speed, 267.0f);
  EXPECT_EQ(tuning.lane_resume_delay, 0.4f);
  EXPECT_EQ(tuning.lane_min_speed, 60.0f);
}

TEST(DrivingAids, LaneMapTriedEveryHalfSecondFromOneSecondUntilTenOrFound) {
  for (const bool found_at_3s : {false, true}) {
    host::Machine machine(host::MachineConfig{});
    DrivingAids aids(machine, {false, true});
    std::vector<uint64_t> tries_ms;
    // The return type is spelled out because the two returns differ: a shared pointer to a
    // non-const map, and nullptr.
    const LaneSource source = [&](host::Machine& m, std::string& error) -> std::shared_ptr<const game::LaneMap> {
      tries_ms.push_back(m.emulated_ns() / 1'000'000);
      if (found_at_3s && m.emulated_ns() >= 3'000'000'000) {
        return std::make_shared<game::LaneMap>(std::vector<game::LaneLine>{{0, 0, 500, 0}});
      }
      error = "no city";
      return nullptr;
    };
    for (uint64_t ms = 0; ms <= 12'000; ms += 100) {
      // The machine's time follows from its cycle count, so setting the count passes 12 seconds in
      // steps of 100 ms without waiting.
      machine.cpu.cycles = machine.cycle_at_ns(ms * 1'000'000);
      lane_step(aids, machine, source);
    }
    std::vector<uint64_t> expect;
    // Both ends count: 1000 to 10000 ms by 500 makes 19 tries. A map found at 3000 ms makes 5,
    // after which the source isn't asked again though the steps go on to 12 s.
    for (uint64_t ms = 1000; ms <= (found_at_3s ? 3000 : 10'000); ms += 500) expect.push_back(ms);
    EXPECT_EQ(tries_ms, expect);
    // Finding the map and giving up exclude each other.
    EXPECT_EQ(aids.given_up, !found_at_3s);
    EXPECT_EQ(aids.driving.lanes != nullptr, found_at_3s);
  }
}

}  // namespace
}  // namespace zolta
