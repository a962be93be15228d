// The game's sounds as named, time-stamped events: watches on its sound code turn each
// start and stop into a SoundEvent, and the game's own speaker programs are read out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/sfx.h"

namespace zolta::host {
class Machine;
}

namespace zolta::game {

// Guest addresses of the supported DOS build (1.1) of ZOLTA.EXE, all 20-bit linear:
// CS:xxxx is 40090h + xxxx (code segment 4009h), DS:xxxx is 224A0h + xxxx (data
// segment 224Ah). The watch points, in the order the watches are added:
inline constexpr std::array<uint32_t, 20> kSoundWatches = {
    0x493D7,  //  1 CS:9347 the sequence player starts the sequence in AX
    0x493E2,  //  2 CS:9352 the speaker is silenced
    0x4940E,  //  3 CS:937E the sequence ended
    0x493F0,  //  4 CS:9360 the player loads the tone divisor in CX
    0x49531,  //  5 CS:94A1 a crash noise starts
    0x49558,  //  6 CS:94C8 the crash noise ends
    0x49562,  //  7 CS:94D2 the gear-grind noise starts
    0x4958B,  //  8 CS:94FB the grind noise ends
    0x4958C,  //  9 CS:94FC once per race frame
    0x4E740,  // 10 CS:E6B0 the alternate sound switch is in use
    0x4EB9C,  // 11 CS:EB0C the usual sound switch is back
    0x4BB90,  // 12 CS:BB00 the countdown
    0x41A1A,  // 13 CS:198A splash
    0x415F2,  // 14 CS:1562 pulled over
    0x4C5ED,  // 15 CS:C55D the cable-car latch clears
    0x4C636,  // 16 CS:C5A6 the intro's cable car
    0x4C6A2,  // 17 CS:C612 the intro's car
    0x4C6A5,  // 18 CS:C615 the intro's logo
    0x41C04,  // 19 CS:1B74 the service station
    0x501D9,  // 20 the horn and helicopter states
};

inline constexpr uint32_t kCodeBase = 0x40090;  // segment 4009h
inline constexpr uint32_t kDataBase = 0x224A0;  // segment 224Ah

// One recognised start or stop of a sound, at the emulated time it happened.
struct SoundEvent {
  uint64_t time_ns = 0;
  Sfx sfx = Sfx::engine;
  bool start = false;

  bool operator==(const SoundEvent&) const = default;
};

// One frame's sample of the player's car, for the test of a hard landing.
struct CarMotion {
  int height = 0;  // signed word DS:2D39
  int pitch = 0;   // signed word DS:2D3D
  int speed = 0;   // signed word DS:2D43
  bool freeway = false;  // byte DS:2AD4 non-zero

  bool operator==(const CarMotion&) const = default;
};

// A hard landing between two frames: off the freeway, at speed 140 or more, the nose
// dropping by more than 6 or the height jumping by 32 or more.
bool is_thud(const CarMotion& previous, const CarMotion& current);

class SoundEvents {
 public:
  static constexpr size_t kQueueLimit = 4096;
  static constexpr uint64_t kFrameGapNs = 1'000'000'000;  // longer between frames: the race has stopped

  // One tone of a speaker program, in ticks of 1193182 / 16384 Hz (0 Hz: a rest).
  struct Step {
    uint16_t ticks = 0;
    float hz = 0.0f;
  };
  // One pass of a noise routine: the speaker in one state, then in the other.
  struct Pulse {
    float first_us = 0.0f;
    float second_us = 0.0f;
  };
  // A sound's own speaker program; empty when the game has none for it.
  struct Program {
    std::vector<Step> steps;
    int loop = -1;  // step to go on with after the last; -1: none
    std::vector<Pulse> pulses;
  };
  // The engine sound as the game has it now (all zero for another build).
  struct EngineState {
    bool speaker = false;      // the speaker plays the engine sequence
    bool running = false;      // the race runs, sound is on and the engine is asked for
    float speaker_hz = 0.0f;   // the tone last loaded while the engine plays, else 0
    float pitch_hz = 0.0f;     // the engine sequence's first tone
    int direction = 0;         // pitch: +1 rising, -1 falling, 0 steady
    float revs = 0.0f;
    float gear_a = 0.0f;
    float gear_b = 0.0f;
    bool flag = false;
    int value = 0;
  };

  // Adds the 20 watches to the machine's CPU; the machine outlives this.
  explicit SoundEvents(host::Machine& machine);
  ~SoundEvents();
  SoundEvents(const SoundEvents&) = delete;
  SoundEvents& operator=(const SoundEvents&) = delete;

  // When set and true, the frames' own thud test is skipped (the driving aids report it).
  std::function<bool()> thud_override;

  // Brings the held sounds up to date, then moves the queue to the end of `out`.
  void take(std::vector<SoundEvent>& out);
  void update_held();
  // Queues an event stamped now; a full queue drops its oldest event first.
  void push(Sfx sfx, bool start);
  void set_playing(std::optional<Sfx> sfx);
  // A start event when the game's sound is on; report() is for callers outside the game.
  void cue(Sfx sfx);
  void report(Sfx sfx) { cue(sfx); }

  bool requested(Sfx sfx) const;
  std::optional<Sfx> playing() const { return playing_; }
  EngineState engine() const;
  Program program(Sfx sfx) const;  // in speaker_program.cpp
  // True for a countdown tone that the game's countdown step sounds through its
  // sequence player (its "mov ax" of the tone's sequence is in place); in
  // speaker_program.cpp.
  bool player_sounds(Sfx sfx) const;

  // The identification of the build and the game's sound switches.
  bool game_loaded() const;
  bool sound_on() const;
  bool enabled() const;
  bool race_running() const;

  // The watch handlers.
  void on_play();
  void on_stop();
  void on_noise(bool start, bool grind);
  void on_countdown();
  void on_frame();

 private:
  uint8_t byte(uint32_t linear) const;
  uint16_t word(uint32_t linear) const;
  uint64_t now_ns() const;
  uint16_t stack_word(int index) const;  // the word at SS:SP + 2 x index
  CarMotion car() const;
  void end_noise();
  void end_sequence();

  host::Machine& machine_;
  std::vector<uint64_t> watch_ids_;
  std::vector<SoundEvent> queue_;
  std::optional<Sfx> playing_;
  std::optional<Sfx> noise_;
  uint16_t divisor_ = 0;
  bool alternate_switch_ = false;
  uint64_t last_frame_ns_ = 0;
  bool frame_seen_ = false;
  bool stopped_ = false;
  bool engine_flag_ = false;
  int engine_value_ = 0;
  CarMotion previous_;
  bool has_previous_ = false;
  bool horn_ = false;
  bool helicopter_ = false;
  int last_countdown_ = 0;
  bool cable_car_latch_ = false;
  bool station_latch_ = false;
  bool station_seen_ = false;
};

// The frequency of a timer divisor of the 1193182 Hz timer (divisor 0 is 65536).
float divisor_hz(uint16_t divisor);

// Where a noise routine keeps its immediates in the code segment.
struct NoiseCode {
  uint16_t start_at = 0;
  uint16_t count_at = 0;
  uint16_t add_at = 0;
  uint16_t mask_at = 0;
  bool random = false;
};
inline constexpr NoiseCode kCrashCode = {0x94A2, 0x94A5, 0x94A8, 0x94B7, false};
inline constexpr NoiseCode kGrindCode = {0x94D3, 0x94D6, 0x94D9, 0x94E8, true};

// What a noise routine does, read from its immediates.
struct NoiseParams {
  int count = 0;
  uint16_t mask = 0;
  uint16_t start = 0;
  uint16_t add = 0;
  bool random = false;
};

// Decodes the sequence of (duration, divisor) words at `start`: FFFFh ends it, a
// duration of 0 jumps back by the divisor word's bytes; at most 256 entries.
SoundEvents::Program decode_sequence(const std::function<uint16_t(uint16_t)>& read16, uint16_t start);
// The pulses of a noise routine at the emulated CPU's clock.
std::vector<SoundEvents::Pulse> noise_pulses(const NoiseParams& params, double cpu_hz, uint32_t seed);
// The game engine code's pitch step and its next engine divisor.
uint16_t engine_slide(uint16_t a, uint16_t b, uint16_t c);
uint16_t engine_pitch_tick(uint16_t divisor, uint16_t step, uint16_t x);

}  // namespace zolta::game
