// The flight half of the driving aids: take-off over crests, the flight under gravity,
// the landing, the speed kept in the air, the camera's pitch and the other car's flight.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "game/driving.h"
#include "game/driving_vars.h"

namespace zolta::game {

using namespace driving_vars;

namespace {

// Time is the machine's emulated clock, so the limit counts game time and not host time.
constexpr uint64_t kStaleNs = 400'000'000;  // a pause this long starts the flight afresh
constexpr double kJump = 600;               // a position jump (|dx| + |dy|) that is a teleport
constexpr uint64_t kSpeedSpanNs = 100'000'000;
constexpr size_t kHistory = 16;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Stops exactly on target instead of passing it; most must not be negative.
double move_toward(double value, double target, double most) {
  if (value < target) return std::min(target, value + most);
  return std::max(target, value - most);
}

}  // namespace

void Driving::follow_ground(int z, int pitch) {
  flight_z = z;
  flight_vz = 0;
  flight_pitch = pitch;
}

// Reads kCarZ as the ground height under the car, then overwrites it with the flight height while
// airborne. History and last_ground_z_ take z as it was read, so the ground's speed stays
// measurable during a flight.
void Driving::after_ground(host::Cpu&) {
  if (!ready()) return;
  host::Memory& m = machine_.memory;
  const uint64_t now = machine_.emulated_ns();
  const double dt = frame_dt();
  const int z = word(m, kCarZ);
  const int pitch = word(m, kPitch);
  const int speed = word(m, kSpeed);
  const double x = full(m, kCarXLow, kCarXHigh);
  const double y = full(m, kCarYLow, kCarYHigh);

  // The first call, a long pause or a teleport makes the differences from the last sample
  // meaningless, so such a frame follows the ground and ends any flight.
  const bool fresh = !have_sample || now - last_sample_ns_ > kStaleNs ||
                     std::fabs(x - last_x_) + std::fabs(y - last_y_) > kJump;
  if (fresh || speed == 0) drift = 0;
  if (!options_.improved || fresh) {
    follow_ground(z, pitch);
    have_sample = true;
    airborne = false;
  } else {
    const int ground_step = z - last_ground_z_;
    // The largest ground step taken as ordinary road: a slope of one in four plus 4 units for
    // rounding and small bumps. At speed 400 and dt 0.05 that is 5 + 4 = 9 units.
    const double limit = std::abs(speed) * 0.25 * dt + 4;
    if (!airborne && std::abs(ground_step) > limit) {
      follow_ground(z, pitch);
      rising_ = false;
      history_.clear();
    }
    double ground_vz = ground_step / dt;
    // Measures the ground's vertical speed against the newest sample more than 100 ms old, since
    // heights are whole units and one frame's difference is coarse. With 50 ms frames that is the
    // sample 150 ms back; while none is that old, the oldest serves.
    if (!history_.empty()) {
      auto sample = history_.front();
      for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
        if (now - it->first > kSpeedSpanNs) {
          sample = *it;
          break;
        }
      }
      const double age_s = static_cast<double>(now - sample.first) / 1e9;
      ground_vz = age_s > 0 ? (z - sample.second) / age_s : 0;
    }
    if (!airborne) {
      // An imagined body is thrown off the ground at the ground's own vertical speed and falls
      // under gravity. From height 100 at 40 units/s, with gravity 115 and dt 0.05, it slows to
      // 34.25 and reaches 101.71.
      if (rising_) {
        rise_vz_ -= tuning_.gravity * dt;
        rise_z_ += rise_vz_ * dt;
      }
      // The car leaves the road once the ground has dropped more than 1 unit below that body; with
      // the body at 101.71, ground at 100.5 is enough. Below jump_min_speed the body just falls on
      // until the ground meets it.
      if (rising_ && speed >= tuning_.jump_min_speed && z < rise_z_ - 1) {
        airborne = true;
        air_time_s = 0;
        takeoff_pitch = flight_pitch;
        takeoff_speed = speed;
        ++takeoffs;
        flight_z = rise_z_;
        flight_vz = rise_vz_;
        rising_ = false;
      } else if (!rising_ || z >= rise_z_) {
        // The ground has caught up with the body, or there is none yet, so a new throw starts
        // here. A positive lift_off lowers its speed and makes take-off harder.
        rising_ = true;
        rise_z_ = z;
        rise_vz_ = ground_vz - tuning_.lift_off;
      }
    }
    if (airborne) {
      // Speed changes before height, the same order as in the imagined body above and in
      // remote_frame.
      flight_vz -= tuning_.gravity * dt;
      flight_z += flight_vz * dt;
      air_time_s += dt;
      // The nose turns toward the flight path: at speed 300 and -60 units/s the path points 11.3
      // degrees down. Taking at least 1 for the speed keeps the angle within a quarter turn at
      // standstill.
      const double aim = std::clamp(degrees(std::atan2(flight_vz, std::max(speed, 1))),
                                    -static_cast<double>(tuning_.air_pitch_max),
                                    static_cast<double>(tuning_.air_pitch_max));
      flight_pitch = move_toward(flight_pitch, aim, tuning_.air_pitch_rate * dt);
      // Ground that jumps by more than the limit does not count as a touchdown, even if it is now
      // above the car.
      if (z < flight_z || std::abs(ground_step) > limit) {
        put(m, kCarZ, static_cast<int>(std::lround(flight_z)));
        put(m, kPitch, static_cast<int>(std::lround(flight_pitch)));
      } else {
        // Only the speed relative to the ground counts: falling at 60 onto road that drops at 10
        // gives 50, a hard landing at the default 45. Nothing is written to the game here, so its
        // own ground height and pitch stand.
        const double impact = ground_vz - flight_vz;
        airborne = false;
        landed = true;
        flight_z = z;
        flight_vz = ground_vz;
        flight_pitch = pitch;
        ++landings;
        last_impact = impact;
        if (impact >= tuning_.hard_landing) {
          ++hard_landings;
          if (on_landing) on_landing(static_cast<float>(impact));
        }
      }
    }
  }
  // Done after the flight step and before this frame's sample is added, so the history restarts
  // with the new position alone.
  if (fresh) {
    rising_ = false;
    history_.clear();
  }
  if (history_.size() == kHistory) history_.pop_front();
  history_.emplace_back(now, z);
  if (options_.improved && two_player()) {
    // kCarZ may now hold the flight height, so the ground height goes out separately; remote_frame
    // needs it to end the other car's flight.
    put(m, kFlightWord, airborne ? encode_flight(flight_vz) : 0);
    put(m, kGroundSent, z);
  }
  last_ground_z_ = z;
  last_x_ = x;
  last_y_ = y;
  last_sample_ns_ = now;
  if (on_frame) on_frame();
}

// Adds the change in pitch since take-off to the camera's own pitch, within air_view_max; either
// camera lock leaves the view alone.
void Driving::view_pitch(host::Cpu&) {
  if (!ready()) return;
  host::Memory& m = machine_.memory;
  if (!airborne || word(m, kCameraLock) != 0 || byte(m, kCameraLockByte) != 0) return;
  const double lean = std::clamp(flight_pitch - takeoff_pitch, -static_cast<double>(tuning_.air_view_max),
                                 static_cast<double>(tuning_.air_view_max));
  put(m, kCameraPitch, word(m, kCameraPitch) + static_cast<int>(std::lround(lean)));
}

// Pairs with before_move, which puts this speed back in flight; it must run earlier in the same
// frame.
void Driving::before_drivetrain(host::Cpu&) {
  if (!ready()) return;
  saved_speed_ = word(machine_.memory, kSpeed);
}

void Driving::before_move(host::Cpu&) {
  if (!ready() || !airborne) return;
  host::Memory& m = machine_.memory;
  const int speed = std::max(saved_speed_, 0);
  put(m, kSpeed, speed);
  const int signed_speed = byte(m, kNoAids) != 0 ? -speed : speed;
  // The step is recomputed to match the restored speed: 300 at 20 frames per second gives 15. The
  // floor of 4 prevents a division by zero.
  put(m, kStepLength, signed_speed / std::max<int>(word(m, kFramesPerSecond), 4));
}

// Each packet replaces the whole estimate that remote_frame has carried forward since the one
// before.
void Driving::remote_packet(host::Cpu&) {
  if (!ready()) return;
  const host::Memory& m = machine_.memory;
  const uint16_t flight = uword(m, kOtherFlight);
  other_flying = (flight & 1) != 0;
  other_z = word(m, kOtherZ);
  other_vz = decode_flight(flight).value_or(0.0);
  other_ground = word(m, kOtherGround);
  other_pitch = word(m, kOtherPitch);
}

void Driving::remote_frame(host::Cpu&) {
  if (!ready()) return;
  host::Memory& m = machine_.memory;
  if (!other_flying || byte(m, kOtherShown) != 0xFF) return;
  const double dt = frame_dt();
  other_vz -= tuning_.gravity * dt;
  other_z += other_vz * dt;
  const double aim = std::clamp(degrees(std::atan2(other_vz, std::max<int>(word(m, kOtherSpeed), 1))),
                                -static_cast<double>(tuning_.air_pitch_max),
                                static_cast<double>(tuning_.air_pitch_max));
  other_pitch = move_toward(other_pitch, aim, tuning_.air_pitch_rate * dt);
  // Touchdown uses the ground height from the last packet; afterwards nothing is written until a
  // packet reports flight again.
  if (other_z <= other_ground) {
    other_z = other_ground;
    other_flying = false;
    other_pitch = 0;
  }
  put(m, kOtherZ, static_cast<int>(std::lround(other_z)));
  put(m, kOtherPitch, static_cast<int>(std::lround(other_pitch)));
}

}  // namespace zolta::game
