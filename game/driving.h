// The driving aids on the running game: drift in fast corners, flight over crests,
// lane centering and the exact position step, done by watches on the game's driving
// routine that read and rewrite its car variables at fixed points of every frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "game/driving_tuning.h"
#include "game/lane_keeper.h"
#include "game/lane_map.h"
#include "host/cpu.h"
#include "host/machine.h"

namespace zolta::game {

class Driving {
 public:
  struct Options {
    bool improved = false;        // drift, flight, speed kept in the air, the other car's flight
    bool lane_centering = false;  // held in the lane on city roads
  };

  // Bytes of the supported build that the aids rely on.
  struct Signature {
    uint16_t segment;
    uint16_t offset;
    std::array<uint8_t, 5> bytes;
    uint8_t size;
  };
  static constexpr std::array<Signature, 10> kSignatures = {{
      {0x4009, 0x01A5, {0xA1, 0x3B, 0x2D}, 3},
      {0x4009, 0x01C3, {0xA3, 0x3B, 0x2D}, 3},
      {0x4009, 0x0248, {0xE8, 0x87, 0x10}, 3},
      {0x4009, 0x0ED9, {0xE8, 0xEC, 0x0F}, 3},
      {0x4009, 0x0EDC, {0xE8, 0x59, 0x08}, 3},
      {0x4009, 0x17AD, {0x8B, 0x16, 0x61, 0x32}, 4},
      {0x4009, 0x1858, {0xEB, 0x2D}, 2},
      {0x5160, 0x037F, {0x83, 0x3E, 0x4B, 0x2C, 0x00}, 5},
      {0x4009, 0x0F84, {0xA1, 0x60, 0x2B}, 3},
      {0x4009, 0x1054, {0xA1, 0x2F, 0x2F}, 3},
  }};

  // The hook points, as linear addresses.
  static constexpr uint32_t kHeadingUpdate = 0x40235;     // 4009:01A5
  static constexpr uint16_t kHeadingStoreIp = 0x01C3;     // 4009:01C3, the heading stored
  static constexpr uint32_t kExactStep = 0x4183D;         // 4009:17AD
  static constexpr uint32_t kAfterGround = 0x418E8;       // 4009:1858
  static constexpr uint32_t kViewPitch = 0x402D8;         // 4009:0248
  static constexpr uint32_t kBeforeDrivetrain = 0x40F69;  // 4009:0ED9
  static constexpr uint32_t kBeforeMove = 0x40F6C;        // 4009:0EDC
  static constexpr uint32_t kRemotePacket = 0x41014;      // 4009:0F84
  static constexpr uint32_t kRemoteFrame = 0x410E4;       // 4009:1054
  static constexpr uint32_t kSteerSkid = 0x5197F;         // 5160:037F, replaced by a code hook

  enum class Check : uint8_t { unchecked = 0, good = 1, refused = 2 };

  Driving(host::Machine& machine, Options options, DrivingTuning tuning);
  ~Driving();
  Driving(const Driving&) = delete;
  Driving& operator=(const Driving&) = delete;

  void install();
  void remove();
  void set_options(Options options);
  // The build check, made at the first hook call; false for another build of the game.
  bool ready();
  bool two_player() const;
  // The flight word the two-player packets carry: bit 0 set while flying.
  static uint16_t encode_flight(double vertical_speed);
  static std::optional<double> decode_flight(uint16_t word);
  double frame_dt() const;
  static void wr16(host::Memory& memory, uint16_t segment, uint16_t offset, uint16_t value);

  // The hook routines, each run by its watch (steer_skid by the code hook).
  void heading_update(host::Cpu& cpu);
  void steer_skid(host::Cpu& cpu);
  void exact_step(host::Cpu& cpu);
  void after_ground(host::Cpu& cpu);
  void view_pitch(host::Cpu& cpu);
  void before_drivetrain(host::Cpu& cpu);
  void before_move(host::Cpu& cpu);
  void remote_packet(host::Cpu& cpu);
  void remote_frame(host::Cpu& cpu);
  void lane_assist();

  const Options& options() const { return options_; }

  std::function<void(float)> on_landing;  // given the impact of a hard landing
  std::function<void()> on_frame;         // reserved for per-frame diagnostics
  std::shared_ptr<const LaneMap> lanes;   // empty until the city's lane markings are known

  // What the program and the sound read.
  Check check = Check::unchecked;
  double drift = 0;  // degrees the movement lags behind the body
  bool have_sample = false;
  bool airborne = false;
  bool landed = false;  // landed in this frame
  double flight_z = 0;
  double flight_vz = 0;
  double flight_pitch = 0;
  double takeoff_pitch = 0;
  double air_time_s = 0;
  double takeoff_speed = 0;
  uint64_t takeoffs = 0;
  uint64_t landings = 0;
  uint64_t hard_landings = 0;
  double last_impact = 0;
  bool other_flying = false;
  double other_z = 0;
  double other_vz = 0;
  double other_ground = 0;
  double other_pitch = 0;

 private:
  void watch(uint32_t address, void (Driving::*routine)(host::Cpu&));
  void follow_ground(int z, int pitch);

  host::Machine& machine_;
  Options options_;
  DrivingTuning tuning_;
  std::vector<uint64_t> watch_ids_;
  uint32_t hook_address_ = kSteerSkid;
  bool hook_installed_ = false;
  double scrub_remainder_ = 0;
  int last_move_heading_ = 0;
  int last_ground_z_ = 0;
  std::deque<std::pair<uint64_t, int>> history_;  // (ns, ground height), oldest first
  bool rising_ = false;
  double rise_z_ = 0;
  double rise_vz_ = 0;
  double last_x_ = 0;
  double last_y_ = 0;
  uint64_t last_sample_ns_ = 0;
  int saved_speed_ = 0;
  double step_remainder_ = 0;
  uint64_t step_ns_ = 0;
  LaneKeeper keeper_;
  double lane_timer_s_ = 0;
  double push_x_ = 0;
  double push_y_ = 0;
  double push_rem_x_ = 0;
  double push_rem_y_ = 0;
};

}  // namespace zolta::game
