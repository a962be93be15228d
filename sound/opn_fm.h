// The FM part of a YM2203: three four-operator channels, eight algorithms, feedback,
// detune, multiple, key scaling, envelopes with SSG-EG, channel 3's special and CSM modes.
#pragma once

#include <array>
#include <cstdint>

namespace zolta::sound {

class OpnFm {
 public:
  OpnFm() { reset(); }

  void reset();
  // Registers 28h (key on/off), 30h-9Fh (operators) and A0h-B2h (channels).
  void write(uint8_t reg, uint8_t value);
  // Channel 3 takes a frequency per operator (A8h-AEh) in its special mode.
  void set_ch3_special(bool special);
  // Keys all of channel 3's operators on for the next sample (timer A in CSM mode).
  void csm_key_on();
  // One FM sample: the three channels summed, limited to 16 bits.
  int32_t sample();

 private:
  enum EnvState : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

  struct Operator {
    // Register values.
    uint8_t detune = 0, multiple = 0, total_level = 0, key_scale = 0;
    uint8_t attack = 0, decay = 0, sustain_rate = 0, sustain_level = 0, release = 0, ssg_eg = 0;
    // Pitch as the channel (or channel 3's special mode) gives it.
    uint16_t fnum = 0;
    uint8_t block = 0, keycode = 0;
    uint32_t phase = 0, step = 0;
    // Envelope.
    std::array<uint8_t, 4> rates{};  // effective rate of each state
    EnvState state = kRelease;
    uint16_t attenuation = 0x3FF;
    bool key_register = false, key_csm = false, keyed = false;
    bool ssg_toggled = false, ssg_held = false;
  };

  struct Channel {
    std::array<Operator, 4> ops;  // S1, S2, S3, S4
    uint16_t fnum = 0;
    uint8_t block = 0, feedback = 0, algorithm = 0;
    int32_t feedback_out[2] = {0, 0};
  };

  void update_pitch(int channel);
  static void update_rates(Operator& op);
  void update_key(Operator& op);
  void clock_envelope(Operator& op);
  static void start_attack(Operator& op);
  static int32_t operator_output(const Operator& op, int32_t modulation);
  int32_t channel_output(Channel& ch);

  std::array<Channel, 3> channels_;
  bool ch3_special_ = false;
  bool csm_pending_off_ = false;
  uint8_t fnum_latch_ = 0;      // A4h-A6h
  uint8_t ch3_fnum_latch_ = 0;  // ACh-AEh
  std::array<uint16_t, 3> ch3_fnum_{};
  std::array<uint8_t, 3> ch3_block_{};
  uint32_t eg_divider_ = 0;
  uint32_t eg_counter_ = 0;
};

}  // namespace zolta::sound
