/*
 * Decides whether a race gets the driving aids, builds them with the fixed tuning, and finds their
 * lane map. The map can't be had at once, so lane_step is meant to be called repeatedly and asks
 * its source until set_lanes has a map or the time limit passes. Its waiting is measured on the
 * machine's emulated clock, not on real time.
 */
#include "app/driving_aids.h"

#include <SDL.h>

#include "app/options.h"
#include "platform/settings.h"
#include "enhanced/extract.h"
#include "enhanced/lane_lines.h"

namespace zolta {
namespace {

constexpr uint64_t kRetryNs = 500'000'000;
constexpr uint64_t kGiveUpNs = 10'000'000'000;

}  // namespace

game::DrivingTuning driving_tuning() {
  // Fields not assigned below keep the struct's own defaults.
  game::DrivingTuning tuning;
  tuning.drift_onset = 0.85f;
  tuning.drift_per_grip = 24;
  tuning.drift_max = 18;
  tuning.drift_build = 30;
  tuning.drift_relax = 20;
  tuning.drift_sound = 8;
  tuning.drift_scrub = 5;
  tuning.gravity = 115;
  tuning.lift_off = 0;
  tuning.jump_min_speed = 267;
  tuning.hard_landing = 45;
  tuning.air_pitch_rate = 20;
  tuning.air_pitch_max = 12;
  tuning.air_view_max = 10;
  tuning.lane_align_rate = 3;
  tuning.lane_resume_delay = 0.4f;
  tuning.lane_centre_gain = 0.6f;
  tuning.lane_centre_rate = 10;
  tuning.lane_centre_angle = 2;
  tuning.lane_centre_slack = 2;
  tuning.lane_max_angle = 15;
  tuning.lane_min_speed = 60;
  return tuning;
}

DrivingAids::DrivingAids(host::Machine& machine, game::Driving::Options options)
    : driving(machine, options, driving_tuning()) {}

void DrivingAids::set_lanes(std::shared_ptr<const game::LaneMap> lanes) {
  // Logged before the move, which leaves the parameter empty. A null map counts as 0 markings.
  SDL_Log("Lane centering: %u lane markings", static_cast<unsigned>(lanes ? lanes->lines().size() : 0));
  driving.lanes = std::move(lanes);
}

std::unique_ptr<DrivingAids> make_driving_aids(const Settings& settings, const Options& options, bool online,
                                               host::Machine& machine) {
  // A development link gets the aids even with both settings off, because a guest learns only
  // after connecting whether the host wants improved driving.
  const bool dev_link = options.link_listen.has_value() || options.link_connect.has_value();
  if (!dev_link && !settings.improved_driving && !settings.lane_centering && !online) return nullptr;
  auto aids = std::make_unique<DrivingAids>(
      machine, game::Driving::Options{settings.improved_driving, settings.lane_centering});
  SDL_Log("Driving: %s physics; lane centering %s", settings.improved_driving ? "improved" : "original",
          settings.lane_centering ? "on" : "off");
  return aids;
}

std::shared_ptr<const game::LaneMap> read_lanes(host::Machine& machine, std::string& error) {
  // Lives only for this call; the lane map alone is handed out.
  enhanced::World world;
  if (!enhanced::extract_world(machine, world, error)) return nullptr;
  return enhanced::lane_map(world);
}

void lane_step(DrivingAids& aids, host::Machine& machine, const LaneSource& source) {
  if (!aids.driving.options().lane_centering || aids.driving.lanes || aids.given_up) return;
  const uint64_t now_ns = machine.emulated_ns();
  if (now_ns < aids.next_try_ns) return;
  std::string error;
  std::shared_ptr<const game::LaneMap> lanes = source(machine, error);
  // The time limit is looked at only after a failed attempt, so the last one falls at or after 10
  // s. With frequent calls the attempts come at about 1.0, 1.5, 2.0 s and so on.
  if (lanes) {
    aids.set_lanes(std::move(lanes));
  } else if (now_ns >= kGiveUpNs) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No lane centering: %s", error.c_str());
    aids.given_up = true;
  } else {
    aids.next_try_ns = now_ns + kRetryNs;
  }
}

}  // namespace zolta
