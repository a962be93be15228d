// The numbers that shape the driving aids: how fast drift builds and relaxes, how the
// car flies, and how firmly lane centering steers, each findable by its name.
#pragma once

#include <array>
#include <string_view>

namespace zolta::game {

struct DrivingTuning {
  float drift_onset = 0.85f;
  float drift_per_grip = 24;
  float drift_max = 18;
  float drift_build = 30;
  float drift_relax = 20;
  float drift_sound = 8;
  float drift_scrub = 5;
  float gravity = 115;
  float lift_off = 0;
  float jump_min_speed = 267;
  float hard_landing = 45;
  float air_pitch_rate = 20;
  float air_pitch_max = 12;
  float air_view_max = 10;
  float lane_align_rate = 3;
  float lane_resume_delay = 0.4f;
  float lane_centre_gain = 0.6f;
  float lane_centre_rate = 10;
  float lane_centre_angle = 2;
  float lane_centre_slack = 2;
  float lane_max_angle = 15;
  float lane_min_speed = 60;

  struct Member {
    std::string_view name;
    float DrivingTuning::*value;
  };
  // Every member in declared order, with its name.
  static const std::array<Member, 22> kMembers;
};

// Sets the member called name; false for a name that is not one of kMembers.
bool set_tuning(DrivingTuning& tuning, std::string_view name, float value);

}  // namespace zolta::game
