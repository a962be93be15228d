/*
 * Lets a tuning value be set by its text name: a fixed table pairs each name with a pointer to a
 * float member, and the setter searches it from the start and writes through the pointer it finds.
 */
#include "game/driving_tuning.h"

namespace zolta::game {

// The size is fixed at 22, so a new member needs a larger size here and in the header. An entry
// left out would still compile and leave a null member pointer at the end.
const std::array<DrivingTuning::Member, 22> DrivingTuning::kMembers = {{
    {"drift_onset", &DrivingTuning::drift_onset},
    {"drift_per_grip", &DrivingTuning::drift_per_grip},
    {"drift_max", &DrivingTuning::drift_max},
    {"drift_build", &DrivingTuning::drift_build},
    {"drift_relax", &DrivingTuning::drift_relax},
    {"drift_sound", &DrivingTuning::drift_sound},
    {"drift_scrub", &DrivingTuning::drift_scrub},
    {"gravity", &DrivingTuning::gravity},
    {"lift_off", &DrivingTuning::lift_off},
    {"jump_min_speed", &DrivingTuning::jump_min_speed},
    {"hard_landing", &DrivingTuning::hard_landing},
    {"air_pitch_rate", &DrivingTuning::air_pitch_rate},
    {"air_pitch_max", &DrivingTuning::air_pitch_max},
    {"air_view_max", &DrivingTuning::air_view_max},
    {"lane_align_rate", &DrivingTuning::lane_align_rate},
    {"lane_resume_delay", &DrivingTuning::lane_resume_delay},
    {"lane_centre_gain", &DrivingTuning::lane_centre_gain},
    {"lane_centre_rate", &DrivingTuning::lane_centre_rate},
    {"lane_centre_angle", &DrivingTuning::lane_centre_angle},
    {"lane_centre_slack", &DrivingTuning::lane_centre_slack},
    {"lane_max_angle", &DrivingTuning::lane_max_angle},
    {"lane_min_speed", &DrivingTuning::lane_min_speed},
}};

// The name must match exactly, including case. The value is stored without a range check, and an
// unknown name changes nothing.
bool set_tuning(DrivingTuning& tuning, std::string_view name, float value) {
  for (const DrivingTuning::Member& member : DrivingTuning::kMembers) {
    if (member.name == name) {
      tuning.*member.value = value;
      return true;
    }
  }
  return false;
}

}  // namespace zolta::game
