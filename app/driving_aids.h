// The race's driving aids: the game's driving code patched for improved driving and
// lane centering, and the lane map it gets once the city's lane markings are known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/driving.h"
#include "game/lane_map.h"
#include "host/machine.h"

namespace zolta {

struct Options;
struct Settings;

class DrivingAids {
 public:
  DrivingAids(host::Machine& machine, game::Driving::Options options);
  DrivingAids(const DrivingAids&) = delete;
  DrivingAids& operator=(const DrivingAids&) = delete;

  // Hands the driving code its lane map, replacing any earlier one, and logs its size.
  void set_lanes(std::shared_ptr<const game::LaneMap> lanes);

  game::Driving driving;
  uint64_t next_try_ns = 1'000'000'000;  // earliest emulated time of the next lane-map attempt
  bool given_up = false;
};

// The tuning the program always gives the driving code.
game::DrivingTuning driving_tuning();

// The aids when the settings or a two-player race want them (null otherwise), with the
// "Driving: ..." log line.
std::unique_ptr<DrivingAids> make_driving_aids(const Settings& settings, const Options& options, bool online,
                                               host::Machine& machine);

// Reads the city's lane markings from the running game; null with a reason in error
// while it can't.
using LaneSource = std::function<std::shared_ptr<const game::LaneMap>(host::Machine&, std::string& error)>;

// The lane source without the Enhanced view: the lane markings of a city extracted for
// this alone.
std::shared_ptr<const game::LaneMap> read_lanes(host::Machine& machine, std::string& error);

// The race loop's lane-map step: while lane centering has no lane map and has not
// given up, tries the source every half second of emulated time from 1 s, and gives
// up with the warning "No lane centering: ..." at 10 s.
void lane_step(DrivingAids& aids, host::Machine& machine, const LaneSource& source = read_lanes);

}  // namespace zolta
