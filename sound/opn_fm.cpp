/*
 * Computes FM audio one sample at a time from register writes. A write stores its fields and at
 * once refreshes the pitch steps, envelope rates or key states that depend on them, so sample only
 * has to clock the envelopes, combine each channel's operators and advance the phases. Levels are
 * attenuations, 0 being loudest and 0x3FF silent, and are added to a log-sine before the
 * conversion to a linear value. A change to a pitch input has to go through update_pitch, which
 * also recalculates the rates, because key scaling follows the key code.
 */
#include "sound/opn_fm.h"

#include <algorithm>
#include <cmath>

namespace zolta::sound {

namespace {

// Quarter-wave log-sine (attenuation in 1/256 octaves) and the 2^-x table that turns
// an attenuation back into a 13-bit magnitude, as the chip computes its sine.
struct WaveTables {
  std::array<uint16_t, 256> log_sin{};
  std::array<uint16_t, 256> exp{};
};

const WaveTables& wave_tables() {
  static const WaveTables kTables = [] {
    WaveTables t;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < 256; ++i) {
      // The angles sit half a step away from zero, which keeps the logarithm finite: entry 0 is
      // 2137 and entry 255 is 0. The other three quarters of the sine come from mirroring and the
      // sign.
      const double s = std::sin((2 * i + 1) * kPi / 1024.0);
      t.log_sin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
      t.exp[i] = static_cast<uint16_t>(std::lround(8191.0 * std::exp2(-i / 256.0)));
    }
    return t;
  }();
  return kTables;
}

// Detune in phase-step units, by detune 0-3 and key code.
constexpr uint8_t kDetune[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The key code's two low bits from the F-number's top four bits.
constexpr uint8_t kKeycodeLow[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

// Operator register offsets 0, 4, 8, C address S1, S3, S2, S4.
constexpr int kSlotOfOffset[4] = {0, 2, 1, 3};

// Channel 3's special-mode frequency of S1, S2, S3 (S4 keeps the channel's): A9h, AAh, A8h.
constexpr int kCh3Register[3] = {1, 2, 0};

// Envelope step for a rate and the cycle position 0-7.
uint32_t eg_increment(uint32_t rate, uint32_t index) {
  static constexpr uint8_t kSlow[4][8] = {
      {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
  static constexpr uint8_t kFast[4][8] = {
      {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
  if (rate < 2) return 0;
  if (rate < 48) return kSlow[rate & 3][index];
  // Rate 57 takes row 1 shifted by two, so its steps are 4, 4, 4, 8, repeated.
  if (rate < 60) return static_cast<uint32_t>(kFast[rate & 3][index]) << ((rate - 48) >> 2);
  return 8;
}

bool ssg_inverted(uint8_t ssg_eg, bool toggled) { return ((ssg_eg & 4) != 0) != toggled; }

}  // namespace

void OpnFm::reset() {
  channels_ = {};
  ch3_special_ = false;
  csm_pending_off_ = false;
  fnum_latch_ = 0;
  ch3_fnum_latch_ = 0;
  ch3_fnum_ = {};
  ch3_block_ = {};
  eg_divider_ = 0;
  eg_counter_ = 0;
  // The derived values must follow the cleared registers: this gives release its minimum rate of
  // 2, where a bare Operator holds 0.
  for (int c = 0; c < 3; ++c) update_pitch(c);
}

void OpnFm::set_ch3_special(bool special) {
  if (special == ch3_special_) return;
  ch3_special_ = special;
  update_pitch(2);
}

// An operator already held by register 28h sees no key change here, so its note runs on. The CSM
// key lasts until the end of the next sample call.
void OpnFm::csm_key_on() {
  for (Operator& op : channels_[2].ops) {
    op.key_csm = true;
    update_key(op);
  }
  csm_pending_off_ = true;
}

void OpnFm::write(uint8_t reg, uint8_t value) {
  if (reg == 0x28) {
    const int c = value & 3;
    if (c == 3) return;
    for (int s = 0; s < 4; ++s) {
      Operator& op = channels_[c].ops[s];
      // Bits 4 to 7 are S1 to S4 in array order, unlike the operator registers below, which need
      // kSlotOfOffset.
      op.key_register = (value & (0x10 << s)) != 0;
      update_key(op);
    }
    return;
  }
  if (reg >= 0x30 && reg < 0xA0) {
    const int c = reg & 3;
    if (c == 3) return;
    // Register 34h has offset 4 and so reaches S3, index 2 of ops.
    Operator& op = channels_[c].ops[kSlotOfOffset[(reg >> 2) & 3]];
    switch (reg & 0xF0) {
      case 0x30:
        op.detune = (value >> 4) & 7;
        op.multiple = value & 0x0F;
        update_pitch(c);
        break;
      case 0x40: op.total_level = value & 0x7F; break;
      case 0x50:
        op.key_scale = value >> 6;
        op.attack = value & 0x1F;
        update_rates(op);
        break;
      case 0x60:
        op.decay = value & 0x1F;
        update_rates(op);
        break;
      case 0x70:
        op.sustain_rate = value & 0x1F;
        update_rates(op);
        break;
      case 0x80:
        op.sustain_level = value >> 4;
        op.release = value & 0x0F;
        update_rates(op);
        break;
      case 0x90: op.ssg_eg = value & 0x0F; break;
      default: break;
    }
    return;
  }
  if (reg >= 0xA0 && reg < 0xB0) {
    const int index = reg & 3;
    if (index == 3) return;
    switch (reg & 0xFC) {
      case 0xA0:
        // The high bits come from the latch, so A4h-A6h must be written before this register; one
        // latch serves all three channels. A latch of 22h and a value of 69h give F-number 269h
        // (617) in block 4.
        channels_[index].fnum = static_cast<uint16_t>((fnum_latch_ & 7) << 8 | value);
        channels_[index].block = (fnum_latch_ >> 3) & 7;
        update_pitch(index);
        break;
      case 0xA4: fnum_latch_ = value & 0x3F; break;
      case 0xA8:
        ch3_fnum_[index] = static_cast<uint16_t>((ch3_fnum_latch_ & 7) << 8 | value);
        ch3_block_[index] = (ch3_fnum_latch_ >> 3) & 7;
        update_pitch(2);
        break;
      case 0xAC: ch3_fnum_latch_ = value & 0x3F; break;
      default: break;
    }
    return;
  }
  if (reg >= 0xB0 && reg <= 0xB2) {
    channels_[reg & 3].feedback = (value >> 3) & 7;
    channels_[reg & 3].algorithm = value & 7;
  }
}

void OpnFm::update_pitch(int channel) {
  Channel& ch = channels_[channel];
  for (int s = 0; s < 4; ++s) {
    Operator& op = ch.ops[s];
    if (channel == 2 && ch3_special_ && s < 3) {
      op.fnum = ch3_fnum_[kCh3Register[s]];
      op.block = ch3_block_[kCh3Register[s]];
    } else {
      op.fnum = ch.fnum;
      op.block = ch.block;
    }
    // F-number 269h has the top four bits 0100, which map to 0, so in block 4 the key code is 16.
    op.keycode = static_cast<uint8_t>(op.block << 2 | kKeycodeLow[op.fnum >> 7]);
    int32_t detune = kDetune[op.detune & 3][op.keycode];
    if (op.detune & 4) detune = -detune;
    const uint32_t base = (static_cast<uint32_t>(op.fnum) << op.block) >> 1;
    // A negative detune relies on unsigned wraparound and the 17-bit mask. For F-number 617 in
    // block 4 the base is 4936; detune 5 takes 2 off, leaving 4934, and a multiple of 2 makes the
    // step 9868.
    const uint32_t frequency = (base + static_cast<uint32_t>(detune)) & 0x1FFFF;
    op.step = op.multiple == 0 ? frequency >> 1 : frequency * op.multiple;
    update_rates(op);
  }
}

void OpnFm::update_rates(Operator& op) {
  // Key code 16 with key_scale 1 adds 16 >> 2 = 4, so an attack of 31 gives 62 + 4 = 66, limited
  // to 63. A raw rate of 0 stays 0 whatever the scale, which freezes the level in that state.
  const uint32_t scale = op.keycode >> (3 - op.key_scale);
  const auto effective = [scale](uint32_t raw) {
    return static_cast<uint8_t>(raw == 0 ? 0 : std::min<uint32_t>(63, raw + scale));
  };
  op.rates[kAttack] = effective(op.attack * 2u);
  op.rates[kDecay] = effective(op.decay * 2u);
  op.rates[kSustain] = effective(op.sustain_rate * 2u);
  op.rates[kRelease] = effective(op.release * 4u + 2u);
}

void OpnFm::start_attack(Operator& op) {
  op.state = kAttack;
  // clock_envelope leaves the level alone at attack rates of 62 and up, so the jump to full level
  // has to happen here. Slower attacks climb from the present level.
  if (op.rates[kAttack] >= 62) op.attenuation = 0;
}

void OpnFm::update_key(Operator& op) {
  const bool on = op.key_register || op.key_csm;
  // Only a change of the combined key counts; a repeated key-on restarts neither the phase nor the
  // envelope.
  if (on == op.keyed) return;
  op.keyed = on;
  if (on) {
    op.phase = 0;
    op.ssg_toggled = false;
    op.ssg_held = false;
    start_attack(op);
    return;
  }
  // A note released while SSG-EG shows it inverted keeps its audible level.
  if ((op.ssg_eg & 8) && op.state != kRelease && ssg_inverted(op.ssg_eg, op.ssg_toggled)) {
    op.attenuation = static_cast<uint16_t>((0x200 - op.attenuation) & 0x3FF);
  }
  op.state = kRelease;
}

void OpnFm::clock_envelope(Operator& op) {
  if (op.state == kAttack && op.attenuation == 0) op.state = kDecay;

  const bool ssg = (op.ssg_eg & 8) != 0;
  // With SSG-EG a ramp ends at 0x200, half the normal range, and the mode bits decide what
  // follows.
  if (ssg && (op.state == kDecay || op.state == kSustain) && op.attenuation >= 0x200) {
    if (op.ssg_eg & 1) {
      // Hold: stay at the end of the first ramp (inverted once when alternating).
      if (!op.ssg_held) {
        op.ssg_held = true;
        if (op.ssg_eg & 2) op.ssg_toggled = !op.ssg_toggled;
      }
      // Inversion turns 0x200 into 0, so an inverted hold stays at full level, while 0x3FF is
      // silence.
      op.attenuation = ssg_inverted(op.ssg_eg, op.ssg_toggled) ? 0x200 : 0x3FF;
    } else {
      // Repeat: start over, flipping direction when alternating.
      if (op.ssg_eg & 2) op.ssg_toggled = !op.ssg_toggled;
      start_attack(op);
    }
  }

  // Level 3 gives 96; level 15 is widened to 31 and gives 992, close to silence.
  const uint32_t sustain = (op.sustain_level == 15 ? 31u : op.sustain_level) << 5;
  if (op.state == kDecay && op.attenuation >= sustain) op.state = kSustain;

  const uint32_t rate = op.rates[op.state];
  // Slow rates act on some counter values only: rate 20 has a shift of 6, so it acts on every 64th
  // count, and the three counter bits above those six pick the pattern position.
  const uint32_t shift = rate < 48 ? 11 - (rate >> 2) : 0;
  if (eg_counter_ & ((1u << shift) - 1)) return;
  const uint32_t increment = eg_increment(rate, (eg_counter_ >> shift) & 7);
  if (increment == 0) return;

  if (op.state == kAttack) {
    if (rate >= 62) return;
    int32_t a = op.attenuation;
    // The step shrinks with the attenuation, so the attack is fast first and then eases in: 1023
    // with increment 1 loses 64 and becomes 959. The shift rounds a negative value down, so even
    // an attenuation of 1 still reaches 0.
    a += ((-a - 1) * static_cast<int32_t>(increment)) >> 4;
    op.attenuation = static_cast<uint16_t>(std::max(a, 0));
    return;
  }
  uint32_t a = op.attenuation;
  if (ssg && op.state != kRelease) {
    if (a < 0x200) a += 4 * increment;
  } else {
    a += increment;
  }
  op.attenuation = static_cast<uint16_t>(std::min<uint32_t>(a, 0x3FF));
}

int32_t OpnFm::operator_output(const Operator& op, int32_t modulation) {
  uint32_t env = op.attenuation;
  if ((op.ssg_eg & 8) && op.state != kRelease && ssg_inverted(op.ssg_eg, op.ssg_toggled)) {
    env = (0x200 - env) & 0x3FF;
  }
  env += static_cast<uint32_t>(op.total_level) << 3;
  if (env >= 0x3FF) return 0;

  const WaveTables& tables = wave_tables();
  // The top 10 bits of the 20-bit phase select the point on the wave: bit 8 mirrors the quarter
  // and bit 9 gives the sign. The mask lets negative modulation wrap around.
  const uint32_t index = ((op.phase >> 10) + static_cast<uint32_t>(modulation)) & 0x3FF;
  uint32_t quarter = index & 0xFF;
  if (index & 0x100) quarter ^= 0xFF;
  const uint32_t total = tables.log_sin[quarter] + (env << 2);
  // 256 units are one octave, so thirteen octaves shift out the whole 13-bit magnitude. At the
  // wave's peak, where log_sin is 0, an env of 64 adds 256 and halves 8191 to 4095.
  if (total >= (13u << 8)) return 0;
  const int32_t magnitude = tables.exp[total & 0xFF] >> (total >> 8);
  return (index & 0x200) ? -magnitude : magnitude;
}

int32_t OpnFm::channel_output(Channel& ch) {
  std::array<Operator, 4>& op = ch.ops;
  // S1 is modulated by its own last two outputs. At feedback 7, two outputs of 4000 give 8000 >> 3
  // = 1000 steps, nearly a full cycle of 1024.
  const int32_t fb = ch.feedback ? (ch.feedback_out[0] + ch.feedback_out[1]) >> (10 - ch.feedback) : 0;
  const int32_t o1 = operator_output(op[0], fb);
  ch.feedback_out[1] = ch.feedback_out[0];
  ch.feedback_out[0] = o1;
  // A modulator's output moves its target's phase by half its value.
  switch (ch.algorithm) {
    case 0: {
      const int32_t o2 = operator_output(op[1], o1 >> 1);
      const int32_t o3 = operator_output(op[2], o2 >> 1);
      return operator_output(op[3], o3 >> 1);
    }
    case 1: {
      const int32_t o2 = operator_output(op[1], 0);
      const int32_t o3 = operator_output(op[2], (o1 + o2) >> 1);
      return operator_output(op[3], o3 >> 1);
    }
    case 2: {
      const int32_t o2 = operator_output(op[1], 0);
      const int32_t o3 = operator_output(op[2], o2 >> 1);
      return operator_output(op[3], (o1 + o3) >> 1);
    }
    case 3: {
      const int32_t o2 = operator_output(op[1], o1 >> 1);
      const int32_t o3 = operator_output(op[2], 0);
      return operator_output(op[3], (o2 + o3) >> 1);
    }
    case 4: {
      const int32_t o2 = operator_output(op[1], o1 >> 1);
      const int32_t o3 = operator_output(op[2], 0);
      return o2 + operator_output(op[3], o3 >> 1);
    }
    case 5:
      return operator_output(op[1], o1 >> 1) + operator_output(op[2], o1 >> 1) + operator_output(op[3], o1 >> 1);
    case 6:
      return operator_output(op[1], o1 >> 1) + operator_output(op[2], 0) + operator_output(op[3], 0);
    default:
      return o1 + operator_output(op[1], 0) + operator_output(op[2], 0) + operator_output(op[3], 0);
  }
}

int32_t OpnFm::sample() {
  // The envelope generator steps once every three samples.
  if (++eg_divider_ >= 3) {
    eg_divider_ = 0;
    ++eg_counter_;
    for (Channel& ch : channels_) {
      for (Operator& op : ch.ops) clock_envelope(op);
    }
  }
  int32_t sum = 0;
  for (Channel& ch : channels_) {
    sum += channel_output(ch);
    // Phases advance after the channel is computed, so a newly keyed note is heard from phase 0.
    for (Operator& op : ch.ops) op.phase = (op.phase + op.step) & 0xFFFFF;
  }
  // The release waits until the output is computed, so that a CSM key-on is heard for this sample.
  if (csm_pending_off_) {
    csm_pending_off_ = false;
    for (Operator& op : channels_[2].ops) {
      op.key_csm = false;
      update_key(op);
    }
  }
  // Twelve carriers at 8191 would sum to 98292, far beyond 16 bits.
  return std::clamp(sum, -32767, 32767);
}

}  // namespace zolta::sound
