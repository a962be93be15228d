// The SSG part of a YM2203: three square-wave tones, noise, mixer, fixed or envelope
// levels and the envelope generator, stepped in clocks after the SSG prescaler.
#pragma once

#include <array>
#include <cstdint>

namespace zolta::sound {

class Ssg {
 public:
  // Peak level of one channel in 16-bit scale (volume step 31); the three channels
  // at full level together reach one and a half times the 16-bit range.
  static constexpr int32_t kMaxLevel = 16382;

  Ssg() { reset(); }

  void reset();
  // Registers 00h-0Fh.
  void write(uint8_t reg, uint8_t value);
  uint8_t read(uint8_t reg) const { return regs_[reg & 0x0F]; }

  // Advances by `clocks` SSG clocks.
  void advance(uint32_t clocks) {
    for (Tone& t : tones_) {
      t.count += clocks;
      while (t.count >= t.half_period) {
        t.count -= t.half_period;
        t.output ^= 1;
      }
    }
    noise_count_ += clocks;
    while (noise_count_ >= noise_period_) {
      noise_count_ -= noise_period_;
      const uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
      lfsr_ = (lfsr_ >> 1) | (bit << 16);
    }
    if (!envelope_holding_) {
      envelope_count_ += clocks;
      while (envelope_count_ >= envelope_period_) {
        envelope_count_ -= envelope_period_;
        step_envelope();
      }
    }
  }

  // The three channels' current levels summed, 16-bit scale.
  int32_t output() const {
    const uint32_t noise = lfsr_ & 1;
    int32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t on = (tones_[c].output | tone_off_[c]) & (noise | noise_off_[c]);
      if (on) sum += level_[c] & 0x10 ? envelope_amplitude_ : fixed_amplitude_[c];
    }
    return sum;
  }

  // The amplitude of a 5-bit volume step (0 = silent, 31 = full), as measured on the chip.
  static int32_t amplitude(int volume);

 private:
  struct Tone {
    uint32_t count = 0;
    uint32_t half_period = 8;
    uint32_t output = 0;
  };

  void step_envelope();
  void restart_envelope();

  std::array<uint8_t, 16> regs_{};
  std::array<Tone, 3> tones_{};
  std::array<uint32_t, 3> tone_off_{};
  std::array<uint32_t, 3> noise_off_{};
  std::array<uint8_t, 3> level_{};
  std::array<int32_t, 3> fixed_amplitude_{};
  uint32_t noise_period_ = 16;
  uint32_t noise_count_ = 0;
  uint32_t lfsr_ = 1;
  uint32_t envelope_period_ = 8;
  uint32_t envelope_count_ = 0;
  uint32_t envelope_step_ = 0;
  bool envelope_attack_ = false;
  bool envelope_holding_ = false;
  int32_t envelope_amplitude_ = 0;
};

}  // namespace zolta::sound
