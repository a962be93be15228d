/*
 * Changes the running game's car handling from outside, through watches and one code hook chosen
 * by the options. The game's code bytes are compared before the first change, and a mismatch takes
 * the watches out again. The handlers work on the game's variables and share state between passes:
 * the heading handler clears the sideways push that lane centering may set, the skid hook keeps
 * the drift that holds lane centering back, and the step handler spends the push. Fractions too
 * small for the game's whole numbers are carried over to later passes.
 */
#include "game/driving.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "game/driving_vars.h"

namespace zolta::game {

using namespace driving_vars;

namespace {

constexpr uint64_t kStaleNs = 400'000'000;  // a pause this long starts the step and flight afresh
constexpr double kNoDriftBelow = 2;         // degrees of drift under which lane centering may act

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// The remainder takes the sign of v, hence the second step: -30 stays -30, then becomes 330.
int wrap360(long v) { return static_cast<int>(((v % 360) + 360) % 360); }

double move_toward(double value, double target, double most) {
  if (value < target) return std::min(target, value + most);
  return std::max(target, value - most);
}

}  // namespace

Driving::Driving(host::Machine& machine, Options options, DrivingTuning tuning)
    : machine_(machine), options_(options), tuning_(tuning) {
  // The keeper points into this object and the watches capture this, so a Driving must stay at the
  // address where it was built.
  keeper_.tuning = &tuning_;
  install();
}

Driving::~Driving() {
  // The watches call into this object, so they have to go before its members do.
  remove();
  lanes.reset();
}

void Driving::watch(uint32_t address, void (Driving::*routine)(host::Cpu&)) {
  watch_ids_.push_back(machine_.cpu.add_watch(address, [this, routine](host::Cpu& cpu) { (this->*routine)(cpu); }));
}

void Driving::install() {
  // Lane centering needs these watches even without the improved handling, because its push
  // reaches the car through exact_step.
  if (options_.improved || options_.lane_centering) {
    watch(kHeadingUpdate, &Driving::heading_update);
    watch(kExactStep, &Driving::exact_step);
    watch(kAfterGround, &Driving::after_ground);
  }
  if (options_.improved) {
    watch(kViewPitch, &Driving::view_pitch);
    watch(kBeforeDrivetrain, &Driving::before_drivetrain);
    watch(kBeforeMove, &Driving::before_move);
    watch(kRemotePacket, &Driving::remote_packet);
    watch(kRemoteFrame, &Driving::remote_frame);
  }
}

// Leaves no ids and a false flag behind, so a second call does nothing; ready, set_options and the
// destructor can each call it.
void Driving::remove() {
  for (uint64_t id : watch_ids_) machine_.cpu.remove_watch(id);
  watch_ids_.clear();
  if (hook_installed_) machine_.cpu.clear_code_hook(hook_address_);
  hook_installed_ = false;
}

void Driving::set_options(Options options) {
  remove();
  options_ = options;
  // Makes the next handler compare the code again, which also sets the hook that remove has just
  // cleared.
  check = Check::unchecked;
  rising_ = false;
  landed = false;
  have_sample = false;
  airborne = false;
  step_remainder_ = 0;
  drift = 0;
  other_flying = false;
  other_z = other_vz = other_ground = other_pitch = 0;
  install();
}

// Compares the signatures on the first call and remembers the answer. The hook is set here and not
// in install, because steer_skid stands in for a whole routine and must not be placed over code
// that differs.
bool Driving::ready() {
  if (check == Check::unchecked) {
    bool same = true;
    for (const Signature& s : kSignatures) {
      const uint32_t base = (static_cast<uint32_t>(s.segment) << 4) + s.offset;
      for (uint8_t i = 0; i < s.size; ++i) same = same && machine_.memory.data[(base + i) & host::Memory::kMask] == s.bytes[i];
    }
    if (!same) {
      check = Check::refused;
      remove();
      return false;
    }
    check = Check::good;
    if (options_.improved) {
      machine_.cpu.set_code_hook(hook_address_, [this](host::Cpu& cpu) { steer_skid(cpu); });
      hook_installed_ = true;
    }
  }
  return check == Check::good;
}

bool Driving::two_player() const { return machine_.memory.data[kTwoPlayer] != 0; }

uint16_t Driving::encode_flight(double vertical_speed) {
  // The lowest bit marks a flight and the rest holds half units: 3.5 becomes 7, then 15, and -1.5
  // becomes -3, then -5. The clamp keeps the result within 16 signed bits, at most 32001.
  const long half_units = std::clamp(std::lround(2 * vertical_speed), -16000L, 16000L);
  return static_cast<uint16_t>(half_units * 2 + 1);
}

std::optional<double> Driving::decode_flight(uint16_t word) {
  if ((word & 1) == 0) return std::nullopt;
  // The signed shift drops the mark and keeps the sign: -5 becomes -3, which is -1.5.
  return static_cast<double>(static_cast<int16_t>(word) >> 1) * 0.5;
}

// The floor of 4 avoids a division by zero and limits one frame to a quarter of a second.
double Driving::frame_dt() const { return 1.0 / std::max<int>(word(machine_.memory, kFramesPerSecond), 4); }

void Driving::wr16(host::Memory& memory, uint16_t segment, uint16_t offset, uint16_t value) {
  const uint32_t base = static_cast<uint32_t>(segment) << 4;
  memory.write8(base + offset, static_cast<uint8_t>(value));
  // The second offset wraps at 16 bits, so a word at FFFFh has its high byte at offset 0 of the
  // same segment.
  memory.write8(base + static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void Driving::heading_update(host::Cpu& cpu) {
  if (!ready()) return;
  host::Memory& m = machine_.memory;
  landed = false;
  push_x_ = push_y_ = 0;
  const bool freeway = byte(m, kFreeway) != 0;
  if (airborne && (freeway || machine_.emulated_ns() - last_sample_ns_ > kStaleNs)) {
    have_sample = false;
    airborne = false;
  }
  if (options_.improved && freeway && two_player()) put(m, kFlightWord, 0);
  if (airborne) {
    // In the air the heading is handed on unchanged, and moving IP skips the code up to the store,
    // so steering can't turn the car.
    cpu.regs.ax = uword(m, kHeading);
    cpu.regs.ip = kHeadingStoreIp;
  } else if (options_.lane_centering) {
    lane_assist();
  }
}

void Driving::steer_skid(host::Cpu& cpu) {
  if (ready()) {
    host::Memory& m = machine_.memory;
    if (airborne) {
      // An airborne car keeps the direction of travel it last had on the ground, whatever its
      // heading.
      put(m, kMoveHeading, last_move_heading_);
      put(m, kSkid, 0);
      put(m, kMovePitch, 0);
      put(m, kMovePitchNext, word(m, kPitchNext));
    } else {
      const double dt = frame_dt();
      const int steering = word(m, kSteering);
      const int magnitude = std::min(std::abs(steering), 8);
      const int speed = word(m, kSpeed);
      double target = 0;
      if (magnitude >= 2 && byte(m, kNoAids) == 0) {
        const int row = std::min<int>(word(m, kGripRow), 3);
        const int column = std::min<int>(byte(m, kGripColumn), 2);
        // Magnitude is capped at 8 because a table row has nine entries. A grip of 0 leaves the
        // target at 0 and avoids dividing by it. If the onset were 1, speed 90 at grip 60 would
        // give an excess of 0.5.
        const int grip = word(m, static_cast<uint16_t>(kGripTable + (row * 9 + magnitude) * 2)) +
                         m.data[kGripBytes + static_cast<uint32_t>(column * 4 + row)];
        if (grip != 0) {
          const double excess = static_cast<double>(speed) / grip - tuning_.drift_onset;
          if (excess > 0) {
            target = std::min<double>(excess * tuning_.drift_per_grip, tuning_.drift_max);
            if (steering <= 0) target = -target;
          }
        }
      }
      // Drift relaxes when it is at or past the target's size or on the other side: from 5 towards
      // 8 it builds, from 5 towards -3 it relaxes.
      const bool relaxing = std::fabs(drift) >= std::fabs(target) || target * drift < 0;
      drift = move_toward(drift, target, (relaxing ? tuning_.drift_relax : tuning_.drift_build) * dt);
      last_move_heading_ = wrap360(uword(m, kHeading) - std::lround(drift));
      put(m, kMoveHeading, last_move_heading_);
      put(m, kSkid, std::fabs(drift) >= tuning_.drift_sound ? 1 : 0);
      scrub_remainder_ += std::fabs(drift) * tuning_.drift_scrub * dt * (byte(m, kSkidLoss) == 0 ? 1 : 2);
      // Speed is a whole number, so the fraction is kept: a loss of 0.4 a pass takes off 1 on the
      // third pass and leaves 0.2.
      const double whole = std::floor(scrub_remainder_);
      scrub_remainder_ -= whole;
      if (whole > 0) put(m, kSpeed, std::max(speed - static_cast<int>(whole), 0));
      put(m, kMovePitch, word(m, kPitch));
      put(m, kMovePitchNext, word(m, kPitchNext));
    }
  }
  // A far return in place of the routine's own: IP lies on top of the stack, CS below it. It must
  // run even when ready refuses, or the caller would never be resumed.
  cpu.regs.ip = cpu.pop16();
  cpu.regs.cs = cpu.pop16();
}

void Driving::exact_step(host::Cpu&) {
  if (!ready()) return;
  host::Memory& m = machine_.memory;
  if (word(m, kExactOff) != 0 || byte(m, kFreeway) != 0) return;
  const int old_x = word(m, kStepX);
  const int old_y = word(m, kStepY);
  int sx = old_x;
  int sy = old_y;
  const int v = word(m, kStepLength);
  const uint64_t now = machine_.emulated_ns();
  if (now - step_ns_ > kStaleNs) step_remainder_ = 0;
  step_ns_ = now;
  if (v != 0) {
    const double h = radians(uword(m, kMoveHeading));
    const double w = v * std::cos(radians(word(m, kMovePitch)));
    // Adds up the error across the heading; the error along it is ignored. At 30 degrees and
    // length 10 the exact step is (8.66, 5), so a step of (8, 5) adds -0.33, and the fourth such
    // pass goes beyond -1.
    step_remainder_ += (w * std::sin(h) - sy) * std::cos(h) - (w * std::cos(h) - sx) * std::sin(h);
    step_remainder_ = std::clamp(step_remainder_, -3.0, 3.0);
    if (std::fabs(step_remainder_) >= 1) {
      // Corrects the axis that lies more nearly across the heading. One unit there is worth 0.71
      // to 1 of error, so it never overshoots zero. In the 30-degree case y loses 1 and -1.32
      // becomes about -0.45.
      const bool correct_x = std::fabs(std::cos(h)) <= std::fabs(std::sin(h));
      const double k = correct_x ? -std::sin(h) : std::cos(h);
      const int step = k * step_remainder_ > 0 ? 1 : -1;
      (correct_x ? sx : sy) += step;
      step_remainder_ -= step * k;
    }
  }
  if (push_x_ != 0 || push_y_ != 0) {
    const double dt = frame_dt();
    push_rem_x_ += push_x_ * dt;
    push_rem_y_ += push_y_ * dt;
    // Truncating treats both directions alike. The push is added after the correction, so it is
    // not mistaken for a step error.
    const double whole_x = std::trunc(push_rem_x_);
    const double whole_y = std::trunc(push_rem_y_);
    sx += static_cast<int>(whole_x);
    sy += static_cast<int>(whole_y);
    push_rem_x_ -= whole_x;
    push_rem_y_ -= whole_y;
  } else {
    push_rem_x_ = push_rem_y_ = 0;
  }
  if (sx != old_x) put(m, kStepX, sx);
  if (sy != old_y) put(m, kStepY, sy);
}

void Driving::lane_assist() {
  host::Memory& m = machine_.memory;
  const double dt = frame_dt();
  const int heading = uword(m, kHeading);
  const int speed = word(m, kSpeed);
  const bool blocked = !lanes || word(m, kSteering) != 0 || std::fabs(drift) >= kNoDriftBelow ||
                       speed < tuning_.lane_min_speed || byte(m, kFreeway) != 0 || byte(m, kNoAids) != 0 ||
                       byte(m, kLaneLevel) < 5;
  if (blocked) {
    // Any blocked pass restarts the wait, so centering resumes only after lane_resume_delay
    // seconds without interruption. The keeper is still updated, with no fix.
    lane_timer_s_ = 0;
    keeper_.update(std::nullopt, heading, speed, dt);
    return;
  }
  lane_timer_s_ += dt;
  if (lane_timer_s_ < tuning_.lane_resume_delay) return;
  const std::optional<LaneMap::Fix> fix = lanes->find(full(m, kCarXLow, kCarXHigh), full(m, kCarYLow, kCarYHigh),
                                                      heading, tuning_.lane_max_angle);
  const LaneKeeper::Result result = keeper_.update(fix, heading, speed, dt);
  if (result.turn != 0) put(m, kHeading, wrap360(heading + result.turn));
  if (fix) {
    const double a = radians(fix->angle);
    // Points the push at right angles to the lane: at angle 0 it goes wholly into y, at 90 degrees
    // into negative x.
    push_x_ = -std::sin(a) * result.push;
    push_y_ = std::cos(a) * result.push;
  }
}

}  // namespace zolta::game
