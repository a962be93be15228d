/*
 * Turns what the game's sound code does into a queue of time-stamped start and stop events.
 * Watches on the CPU call handlers that read registers, return addresses on the guest stack and
 * guest memory to tell which sound is meant. The sequence player and the noise routines are
 * tracked by one current sound each, while the horn and helicopter are found by comparing their
 * state with the last one seen. The frame handler keeps the clock by which a race counts as
 * running, and the caller collects the queue with take().
 */
#include "game/sound_events.h"

#include <cstdlib>

#include "host/machine.h"

namespace zolta::game {
namespace {

// The sequence player's own "cmp byte [cs:9277h], 0", which it runs just before
// it takes the sequence in AX: the bytes that identify the supported build.
constexpr uint32_t kFingerprintAt = 0x493CE;
constexpr uint8_t kFingerprint[6] = {0x2E, 0x80, 0x3E, 0x77, 0x92, 0x00};

constexpr uint32_t kSwitch = 0x49307;           // CS:9277, non-zero: sound on
constexpr uint32_t kAlternateSwitch = 0x4E68C;  // CS:E5FC, while the alternate flag is set
constexpr uint32_t kEngineRequest = 0x492FE;    // CS:926E
constexpr uint32_t kLoopRequests = 0x492FC;     // CS:926C: bit 1 skid, bit 2 siren
constexpr uint32_t kHornState = 0x4FFFC;        // CS:FF6C: 1 while the horn may sound
constexpr uint32_t kHornKeys = 0x4FFD4;         // CS:FF44: bit 3, the horn key
constexpr uint32_t kHelicopterView = kDataBase + 0x2ACF;
constexpr uint32_t kFreeway = kDataBase + 0x2AD4;
constexpr uint32_t kCountdown = kDataBase + 0x2AD8;
constexpr uint32_t kPulledOverQuiet = kDataBase + 0x2C59;  // word
constexpr uint32_t kHeight = kDataBase + 0x2D39;
constexpr uint32_t kPitch = kDataBase + 0x2D3D;
constexpr uint32_t kSpeed = kDataBase + 0x2D43;
constexpr uint32_t kEngineWord = kDataBase + 0x2D45;
constexpr uint32_t kEngineLimit = kDataBase + 0x2D47;
constexpr uint32_t kEngineFlag = kDataBase + 0x2D48;
constexpr uint32_t kEnginePitch = 0x49338;      // CS:92A8, divisor of the engine's first tone
constexpr uint32_t kEngineStep = 0x4934A;       // CS:92BA
constexpr uint32_t kRevs = 0x45921;             // CS:5891, revs / 100
constexpr uint32_t kGear = 0x48E3E;             // CS:8DAE
constexpr uint32_t kGearTableA = 0x45917;       // CS:5887
constexpr uint32_t kGearTableB = 0x458FF;       // CS:586F

// Sequence offsets that the player takes in AX.
constexpr uint16_t kSkidSeq = 0x927E;
constexpr uint16_t kSirenSeq = 0x9292;
constexpr uint16_t kEngineSeq = 0x92A6;
constexpr uint16_t kBeepSeq = 0x92AE;
constexpr uint16_t kGoSeq = 0x92B4;
constexpr uint16_t kWinSeq = 0x92C4;
constexpr uint16_t kTitleSeq = 0x9304;

// Return addresses on the guest stack that tell the callers apart.
constexpr uint16_t kGarageInner = 0x9427;
constexpr uint16_t kGarageOuter = 0x8BDC;
constexpr uint16_t kPassingStops[3] = {0x0C28, 0x1720, 0x9577};
constexpr uint16_t kPedestrianCall = 0x16D5;
constexpr uint16_t kCarOrPedestrianCall = 0x1723;
constexpr uint16_t kCarRecord = 0x2D35;
constexpr uint16_t kRailCall = 0x7EC8;
constexpr uint16_t kCarCall = 0x7F7C;

int signed_word(uint16_t w) { return static_cast<int16_t>(w); }

}  // namespace

// The pitch test is one-way, the height test works both ways: pitch 3 to 9 is a rise of 6 and no
// thud, 3 to 10 is one, and so is height 100 to 68. Speed is taken from the later frame alone.
bool is_thud(const CarMotion& previous, const CarMotion& current) {
  if (previous.freeway || current.freeway || current.speed < 140) return false;
  return current.pitch - previous.pitch > 6 || std::abs(current.height - previous.height) >= 32;
}

SoundEvents::SoundEvents(host::Machine& machine) : machine_(machine) {
  queue_.reserve(256);
  host::Cpu& cpu = machine_.cpu;
  // The number is the 1-based position in kSoundWatches. Each handler holds this object's pointer,
  // which is why the destructor removes the watches.
  const auto add = [&](int number, std::function<void()> handler) {
    watch_ids_.push_back(cpu.add_watch(kSoundWatches[static_cast<size_t>(number - 1)],
                                       [h = std::move(handler)](host::Cpu&) { h(); }));
  };
  add(1, [this] { on_play(); });
  add(2, [this] { on_stop(); });
  add(3, [this] { end_sequence(); });
  add(4, [this] { divisor_ = machine_.cpu.regs.cx; });
  add(5, [this] { on_noise(true, false); });
  add(6, [this] { end_noise(); });
  add(7, [this] { on_noise(true, true); });
  add(8, [this] { end_noise(); });
  add(9, [this] { on_frame(); });
  // Only enabled() follows this flag; cue() goes by the usual switch through sound_on().
  add(10, [this] { alternate_switch_ = true; });
  add(11, [this] { alternate_switch_ = false; });
  add(12, [this] { on_countdown(); });
  add(13, [this] { cue(Sfx::splash); });
  add(14, [this] {
    if (word(kPulledOverQuiet) == 0) cue(Sfx::pulled_over);
  });
  add(15, [this] { cable_car_latch_ = false; });
  // Passing this point again gives no second cue until watch 15 has cleared the latch.
  add(16, [this] {
    if (cable_car_latch_) return;
    cable_car_latch_ = true;
    cue(Sfx::intro_cable_car);
  });
  add(17, [this] { cue(Sfx::intro_car); });
  add(18, [this] { cue(Sfx::intro_logo); });
  // The first hit of a visit gives the cue. on_frame() clears the latch after a frame without a
  // hit, so hits in three frames running make one sound. The latch is set even when the sound is
  // off and the cue is dropped.
  add(19, [this] {
    station_seen_ = true;
    if (station_latch_) return;
    station_latch_ = true;
    cue(Sfx::service_station);
  });
  add(20, [this] { update_held(); });
}

SoundEvents::~SoundEvents() {
  for (const uint64_t id : watch_ids_) machine_.cpu.remove_watch(id);
}

uint8_t SoundEvents::byte(uint32_t linear) const { return machine_.memory.data[linear & host::Memory::kMask]; }

uint16_t SoundEvents::word(uint32_t linear) const {
  return static_cast<uint16_t>(byte(linear) | byte(linear + 1) << 8);
}

uint64_t SoundEvents::now_ns() const { return machine_.emulated_ns(); }

uint16_t SoundEvents::stack_word(int index) const {
  const host::Registers& r = machine_.cpu.regs;
  // The offset wraps within the 64 KB stack segment: SP = FFFEh with index 1 reads at 0000h.
  const auto offset = static_cast<uint16_t>(r.sp + 2 * index);
  const uint32_t base = static_cast<uint32_t>(r.ss) << 4;
  return static_cast<uint16_t>(byte(base + offset) | byte(base + static_cast<uint16_t>(offset + 1)) << 8);
}

bool SoundEvents::game_loaded() const {
  for (uint32_t i = 0; i < sizeof kFingerprint; ++i) {
    if (byte(kFingerprintAt + i) != kFingerprint[i]) return false;
  }
  return true;
}

bool SoundEvents::sound_on() const { return game_loaded() && byte(kSwitch) != 0; }

bool SoundEvents::enabled() const {
  return game_loaded() && byte(alternate_switch_ ? kAlternateSwitch : kSwitch) != 0;
}

bool SoundEvents::race_running() const {
  // last_frame_ns_ starts at 0, so without frame_seen_ the first second of emulated time would
  // look like a running race.
  return frame_seen_ && !stopped_ && now_ns() - last_frame_ns_ < kFrameGapNs;
}

void SoundEvents::push(Sfx sfx, bool start) {
  if (queue_.size() >= kQueueLimit) queue_.erase(queue_.begin());
  queue_.push_back({now_ns(), sfx, start});
}

void SoundEvents::take(std::vector<SoundEvent>& out) {
  // Once frames stop coming, on_frame() no longer runs, so this call is what ends a horn or
  // helicopter left sounding.
  update_held();
  out.insert(out.end(), queue_.begin(), queue_.end());
  queue_.clear();
}

void SoundEvents::update_held() {
  const bool horn = requested(Sfx::horn);
  if (horn != horn_) {
    horn_ = horn;
    push(Sfx::horn, horn);
  }
  const bool helicopter = requested(Sfx::helicopter);
  if (helicopter != helicopter_) {
    helicopter_ = helicopter;
    push(Sfx::helicopter, helicopter);
  }
}

void SoundEvents::set_playing(std::optional<Sfx> sfx) {
  // Starting the sound that already plays makes no event. On a change, the stop of the old sound
  // is queued before the start of the new one.
  if (sfx == playing_) return;
  if (playing_) push(*playing_, false);
  playing_ = sfx;
  if (sfx) push(*sfx, true);
}

void SoundEvents::cue(Sfx sfx) {
  if (sound_on()) push(sfx, true);
}

// Five race sounds are read from the game's memory, so they tell what the game asks for, whatever
// the speaker plays. The others go by the tracked sequence or noise. One-shot cues are not held,
// so they give false.
bool SoundEvents::requested(Sfx sfx) const {
  switch (sfx_kind(sfx)) {
    case SfxKind::cue:
      return false;
    default:
      break;
  }
  switch (sfx) {
    case Sfx::engine:
    case Sfx::skid:
    case Sfx::siren:
    case Sfx::horn:
    case Sfx::helicopter:
      if (!race_running() || !sound_on()) return false;
      if (sfx == Sfx::engine) return byte(kEngineRequest) != 0;
      if (sfx == Sfx::skid) return (byte(kLoopRequests) & 0x02) != 0;
      if (sfx == Sfx::siren) return (byte(kLoopRequests) & 0x04) != 0;
      if (sfx == Sfx::horn) return byte(kHornState) == 1 && (byte(kHornKeys) & 0x08) != 0;
      return byte(kHelicopterView) != 0;
    default:
      return playing_ == sfx || noise_ == sfx;
  }
}

SoundEvents::EngineState SoundEvents::engine() const {
  EngineState s;
  if (!game_loaded()) return s;
  s.speaker = playing_ == Sfx::engine;
  s.running = race_running() && sound_on() && byte(kEngineRequest) != 0;
  s.speaker_hz = s.speaker ? divisor_hz(divisor_) : 0.0f;
  s.pitch_hz = divisor_hz(word(kEnginePitch));
  const uint16_t step = word(kEngineStep);
  // Bit 15 is the direction and the rest the size: 8005h gives 1, 0005h gives -1, and both 0000h
  // and 8000h give 0.
  s.direction = (step & 0x7FFF) == 0 ? 0 : (step & 0x8000) != 0 ? 1 : -1;
  s.revs = static_cast<float>(word(kRevs)) * 100.0f;
  const uint16_t gear = word(kGear);
  // The tables hold words in hundreds and are read for gears 0 to 3: gear 2 reads 4 bytes in, and
  // a 45 there gives 4500. Any other gear leaves both values at 0.
  if (gear <= 3) {
    s.gear_a = static_cast<float>(word(kGearTableA + 2u * gear)) * 100.0f;
    s.gear_b = static_cast<float>(word(kGearTableB + 2u * gear)) * 100.0f;
  }
  // These two are samples from the last race frame, while the guest memory above is read at the
  // moment of the call.
  s.flag = engine_flag_;
  s.value = engine_value_;
  return s;
}

void SoundEvents::on_play() {
  std::optional<Sfx> selected;
  switch (machine_.cpu.regs.ax) {
    case kSkidSeq: selected = Sfx::skid; break;
    case kSirenSeq: selected = Sfx::siren; break;
    case kWinSeq: selected = Sfx::win_tune; break;
    case kTitleSeq: selected = Sfx::title_tune; break;
    case kBeepSeq: selected = Sfx::countdown_beep; break;
    case kGoSeq: selected = Sfx::countdown_go; break;
    case kEngineSeq:
      // The garage and the race use the same sequence, so both the inner and the outer return
      // address must match for the garage sound.
      selected = stack_word(0) == kGarageInner && stack_word(1) == kGarageOuter ? Sfx::garage_rev : Sfx::engine;
      break;
    default: break;
  }
  // A sequence that is not recognised still ends the sound tracked so far.
  if (!selected) {
    end_sequence();
    return;
  }
  if (*selected == Sfx::title_tune && playing_ == Sfx::title_tune) {
    push(Sfx::title_tune, false);  // the tune starts again from its beginning
    push(Sfx::title_tune, true);
    return;
  }
  set_playing(selected);
}

void SoundEvents::end_sequence() {
  if (playing_) push(*playing_, false);
  playing_.reset();
}

void SoundEvents::end_noise() {
  if (noise_) push(*noise_, false);
  noise_.reset();
}

// Ends the sequence in every case but leaves a noise alone. For a caller not in kPassingStops it
// also marks the race stopped, and update_held() then queues the stops of a sounding horn or
// helicopter at once.
void SoundEvents::on_stop() {
  end_sequence();
  const uint16_t back = stack_word(0);
  for (const uint16_t passing : kPassingStops) {
    if (back == passing) return;
  }
  // The game shuts its sound for good: the race counts as stopped until the next frame.
  stopped_ = true;
  update_held();
}

void SoundEvents::on_noise(bool start, bool grind) {
  if (!start) {
    end_noise();
    return;
  }
  Sfx sfx = Sfx::crash;
  if (grind) {
    sfx = Sfx::gear_grind;
  } else {
    switch (stack_word(0)) {
      case kPedestrianCall: sfx = Sfx::hit_pedestrian; break;
      case kCarOrPedestrianCall:
        // One call site serves both kinds of hit; SI pointing at the car record tells them apart.
        sfx = machine_.cpu.regs.si == kCarRecord ? Sfx::crash_car : Sfx::hit_pedestrian;
        break;
      case kRailCall: sfx = Sfx::crash_rail; break;
      case kCarCall: sfx = Sfx::crash_car; break;
      default: break;
    }
  }
  noise_ = sfx;  // a noise still sounding is cut off without its stop
  push(sfx, true);
}

void SoundEvents::on_countdown() {
  const int v = byte(kCountdown);
  // A fall in the value rearms the countdown even if it never passed 0. The values 1, 1, 2, 3
  // stand for beep, beep and go, with the repeated 1 ignored, and a 1 after the 3 beeps again.
  if (v == 0 || v < last_countdown_) last_countdown_ = 0;
  if (v >= 1 && v <= 3 && v != last_countdown_) {
    last_countdown_ = v;
    const Sfx sfx = v == 3 ? Sfx::countdown_go : Sfx::countdown_beep;
    // Where the countdown step sounds the tone through the sequence player, the
    // player's start and stop are the sound: a cue here would start it twice.
    if (!player_sounds(sfx)) cue(sfx);
  }
}

CarMotion SoundEvents::car() const {
  return {signed_word(word(kHeight)), signed_word(word(kPitch)), signed_word(word(kSpeed)), byte(kFreeway) != 0};
}

void SoundEvents::on_frame() {
  engine_flag_ = byte(kEngineFlag) != 0;
  const uint16_t value = word(kEngineWord);
  engine_value_ = value <= byte(kEngineLimit) ? value : -1;
  // Must be read before the next three assignments, which make race_running() true. It keeps the
  // first frame after a break from being compared with a stale sample.
  const bool was_running = race_running();
  last_frame_ns_ = now_ns();
  frame_seen_ = true;
  stopped_ = false;
  const CarMotion current = car();
  if (was_running && has_previous_ && !(thud_override && thud_override()) && is_thud(previous_, current)) {
    cue(Sfx::thud);
  }
  previous_ = current;
  has_previous_ = true;
  if (station_seen_) {
    station_seen_ = false;
  } else {
    station_latch_ = false;
  }
  update_held();
}

}  // namespace zolta::game
