#include "sound/ym2203.h"

#include <stdexcept>

namespace zolta::sound {

namespace {

// Prescaler selections: chip clocks per FM sample, and SSG input clocks per two chip
// clocks. The chip starts with FM at clock / 72 and the SSG at clock / 2; 2Dh selects
// that, 2Dh then 2Eh clock / 36 and clock x 1, 2Fh clock / 24 and clock x 2.
constexpr uint32_t kFmClocks[4] = {24, 24, 72, 36};
constexpr uint32_t kSsgClocksPerTwo[4] = {4, 4, 1, 2};

}  // namespace

Ym2203::Ym2203(uint32_t clocks_per_sample, FmChipEvents& events)
    : events_(events), clocks_per_sample_(clocks_per_sample) {
  if (clocks_per_sample != 4 && clocks_per_sample != 12 && clocks_per_sample != 24) {
    throw std::invalid_argument("YM2203 steps 4, 12 or 24 clocks per sample");
  }
  reset();
}

void Ym2203::reset() {
  fm_.reset();
  ssg_.reset();
  address_ = 0;
  mode_ = 0;
  timer_a_ = 0;
  timer_b_ = 0;
  fm_clock_count_ = 0;
  fm_output_ = 0;
  set_prescaler(2);
  for (int t = 0; t < 2; ++t) {
    if (timer_running_[t]) events_.fm_set_timer(t, -1);
    timer_running_[t] = false;
  }
  set_status(0);
}

void Ym2203::write_address(uint8_t address) {
  address_ = address;
  // The prescaler is set by writing its address alone.
  if (address == 0x2D) set_prescaler(prescaler_select_ | 2);
  else if (address == 0x2E) set_prescaler(prescaler_select_ | 1);
  else if (address == 0x2F) set_prescaler(0);
}

void Ym2203::write_data(uint8_t value) { write_register(address_, value); }

void Ym2203::set_prescaler(int select) {
  prescaler_select_ = select & 3;
  fm_clocks_ = kFmClocks[prescaler_select_];
  // Every native sample spans an even number of chip clocks.
  ssg_clocks_per_sample_ = clocks_per_sample_ * kSsgClocksPerTwo[prescaler_select_] / 2;
}

void Ym2203::write_register(uint8_t reg, uint8_t value) {
  if (reg < 0x10) {
    ssg_.write(reg, value);
    return;
  }
  switch (reg) {
    case 0x24: timer_a_ = static_cast<uint16_t>(value << 2 | (timer_a_ & 3)); return;
    case 0x25: timer_a_ = static_cast<uint16_t>((timer_a_ & 0x3FC) | (value & 3)); return;
    case 0x26: timer_b_ = value; return;
    case 0x27: {
      mode_ = value;
      fm_.set_ch3_special((value & 0xC0) != 0);
      uint8_t status = status_;
      if (value & 0x10) status &= ~1;
      if (value & 0x20) status &= ~2;
      update_timer(0, value & 1);
      update_timer(1, value & 2);
      set_status(status);
      return;
    }
    default: break;
  }
  if (reg >= 0x28) fm_.write(reg, value);
}

int64_t Ym2203::timer_period(int tnum) const {
  if (tnum == 0) return static_cast<int64_t>(fm_clocks_) * (1024 - timer_a_);
  return static_cast<int64_t>(fm_clocks_) * 16 * (256 - timer_b_);
}

void Ym2203::update_timer(int tnum, bool load) {
  if (load && !timer_running_[tnum]) {
    timer_running_[tnum] = true;
    events_.fm_set_timer(tnum, timer_period(tnum));
  } else if (!load && timer_running_[tnum]) {
    timer_running_[tnum] = false;
    events_.fm_set_timer(tnum, -1);
  }
}

void Ym2203::timer_expired(int tnum) {
  if (tnum < 0 || tnum > 1) return;
  timer_running_[tnum] = false;
  uint8_t status = status_;
  // The flag is only raised when enabled (27h bits 2 and 3).
  if (mode_ & (4 << tnum)) status |= static_cast<uint8_t>(1 << tnum);
  // Timer A keys channel 3 in CSM mode.
  if (tnum == 0 && (mode_ & 0xC0) == 0x80) fm_.csm_key_on();
  update_timer(tnum, mode_ & (1 << tnum));
  set_status(status);
}

void Ym2203::set_status(uint8_t status) {
  const bool was = irq();
  status_ = status;
  if (irq() != was) events_.fm_update_irq(irq());
}

}  // namespace zolta::sound
