// A YM2203 (OPN): FM and SSG parts, timers A and B with flags and interrupt line, and
// the prescaler, stepped one native sample (4, 12 or 24 clocks) at a time; busy reads 0.
#pragma once

#include <cstdint>

#include "sound/fm_chip_events.h"
#include "sound/opn_fm.h"
#include "sound/ssg.h"

namespace zolta::sound {

class Ym2203 {
 public:
  // `clocks_per_sample` is 4, 12 or 24: how many chip clocks one native sample spans.
  Ym2203(uint32_t clocks_per_sample, FmChipEvents& events);

  void reset();
  void write_address(uint8_t address);
  void write_data(uint8_t value);
  void write(uint8_t reg, uint8_t value) {
    write_address(reg);
    write_data(value);
  }
  // Bit 0: timer A flag, bit 1: timer B flag; busy (bit 7) is always 0.
  uint8_t status() const { return status_; }
  // Register 00h-0Fh contents (the SSG part); other registers read 0.
  uint8_t read_data() const { return address_ < 0x10 ? ssg_.read(address_) : 0; }
  bool irq() const { return status_ != 0; }

  void timer_expired(int tnum);

  // Chip clocks per FM sample (72, 36 or 24 by the prescaler) and SSG input clocks
  // per native sample (a half, one or two per chip clock by the prescaler).
  uint32_t fm_clocks() const { return fm_clocks_; }
  uint32_t ssg_clocks_per_sample() const { return ssg_clocks_per_sample_; }

  // One native sample: the FM output plus the three SSG channels, 16-bit scale.
  int32_t generate() {
    fm_clock_count_ += clocks_per_sample_;
    while (fm_clock_count_ >= fm_clocks_) {
      fm_clock_count_ -= fm_clocks_;
      fm_output_ = fm_.sample();
    }
    ssg_.advance(ssg_clocks_per_sample_);
    return fm_output_ + ssg_.output();
  }

  // Steps through `count` native samples without producing their sound.
  void skip(uint32_t count) {
    fm_clock_count_ += count * clocks_per_sample_;
    while (fm_clock_count_ >= fm_clocks_) {
      fm_clock_count_ -= fm_clocks_;
      fm_output_ = fm_.sample();
    }
    ssg_.advance(count * ssg_clocks_per_sample_);
  }

 private:
  void write_register(uint8_t reg, uint8_t value);
  void set_prescaler(int select);
  void update_timer(int tnum, bool load);
  int64_t timer_period(int tnum) const;
  void set_status(uint8_t status);

  FmChipEvents& events_;
  uint32_t clocks_per_sample_;
  OpnFm fm_;
  Ssg ssg_;
  uint8_t address_ = 0;
  uint8_t status_ = 0;
  uint8_t mode_ = 0;  // register 27h
  uint16_t timer_a_ = 0;
  uint8_t timer_b_ = 0;
  bool timer_running_[2] = {false, false};
  int prescaler_select_ = 2;
  uint32_t fm_clocks_ = 72;
  uint32_t ssg_clocks_per_sample_ = 2;
  uint32_t fm_clock_count_ = 0;
  int32_t fm_output_ = 0;
};

}  // namespace zolta::sound
