#include "sound/ssg.h"

#include <cstddef>

namespace zolta::sound {

namespace {

// The chip's output level at each of its 32 volume steps, measured rather than
// even steps in decibels; step 0 is silence.
constexpr std::array<int32_t, 32> kAmplitudes = {
    0,    32,   78,   141,  178,  222,  262,  306,  369,  441,   509,   585,   701,   836,   965,   1112,
    1334, 1595, 1853, 2146, 2576, 3081, 3576, 4135, 5000, 6006, 7023, 8155, 9963, 11976, 14132, Ssg::kMaxLevel};

// Envelope shape register bits.
constexpr uint8_t kHold = 1, kAlternate = 2, kAttack = 4, kContinue = 8;

}  // namespace

int32_t Ssg::amplitude(int volume) { return kAmplitudes[static_cast<size_t>(volume & 31)]; }

void Ssg::reset() {
  regs_ = {};
  tones_ = {};
  level_ = {};
  fixed_amplitude_ = {};
  noise_count_ = 0;
  lfsr_ = 1;
  envelope_count_ = 0;
  for (uint8_t reg = 0; reg < 16; ++reg) write(reg, 0);
}

void Ssg::write(uint8_t reg, uint8_t value) {
  reg &= 0x0F;
  regs_[reg] = value;
  switch (reg) {
    case 0: case 1: case 2: case 3: case 4: case 5: {
      const int c = reg >> 1;
      const uint32_t period = (regs_[c * 2 + 1] & 0x0F) << 8 | regs_[c * 2];
      // A period of 0 plays like 1; each half wave lasts 8 clocks per period step.
      tones_[c].half_period = 8 * (period ? period : 1);
      break;
    }
    case 6: {
      const uint32_t period = value & 0x1F;
      noise_period_ = 16 * (period ? period : 1);
      break;
    }
    case 7:
      for (int c = 0; c < 3; ++c) {
        tone_off_[c] = (value >> c) & 1;
        noise_off_[c] = (value >> (c + 3)) & 1;
      }
      break;
    case 8: case 9: case 10: {
      const int c = reg - 8;
      level_[c] = value & 0x1F;
      // A fixed level of 4 bits takes the odd steps of the 32-step scale; 0 is silent.
      fixed_amplitude_[c] = (value & 0x0F) ? amplitude((value & 0x0F) * 2 + 1) : 0;
      break;
    }
    case 11: case 12: {
      const uint32_t period = static_cast<uint32_t>(regs_[12]) << 8 | regs_[11];
      // 32 steps of 8 clocks per period unit: one ramp lasts 256 x the period.
      envelope_period_ = 8 * (period ? period : 1);
      break;
    }
    case 13: restart_envelope(); break;
    default: break;
  }
}

void Ssg::restart_envelope() {
  envelope_step_ = 0;
  envelope_count_ = 0;
  envelope_holding_ = false;
  envelope_attack_ = (regs_[13] & kAttack) != 0;
  envelope_amplitude_ = amplitude(envelope_attack_ ? 0 : 31);
}

void Ssg::step_envelope() {
  if (++envelope_step_ >= 32) {
    const uint8_t shape = regs_[13];
    if (!(shape & kContinue)) {
      envelope_holding_ = true;
      envelope_amplitude_ = 0;
      return;
    }
    if (shape & kHold) {
      envelope_holding_ = true;
      const bool high = envelope_attack_ != ((shape & kAlternate) != 0);
      envelope_amplitude_ = amplitude(high ? 31 : 0);
      return;
    }
    if (shape & kAlternate) envelope_attack_ = !envelope_attack_;
    envelope_step_ = 0;
  }
  const int level = envelope_attack_ ? static_cast<int>(envelope_step_) : 31 - static_cast<int>(envelope_step_);
  envelope_amplitude_ = amplitude(level);
}

}  // namespace zolta::sound
