// The YM3812 (OPL2) of an AdLib card, emulated by libadplug's fmopl at its native
// rate of clock / 72 samples a second; reports its timers and interrupt line.
#pragma once

#include <cstdint>

#include "sound/fm_chip_events.h"

struct fm_opl_f;

namespace zolta::sound {

class Ym3812 {
 public:
  static constexpr uint32_t kClocksPerSample = 72;

  Ym3812(uint32_t clock, FmChipEvents& events);
  ~Ym3812();
  Ym3812(const Ym3812&) = delete;
  Ym3812& operator=(const Ym3812&) = delete;

  static uint32_t native_rate(uint32_t clock) { return clock / kClocksPerSample; }

  void reset();
  void write(uint8_t reg, uint8_t value);
  uint8_t status();
  // Timer `tnum` ran out: sets its flag, may raise the interrupt, restarts it.
  void timer_expired(int tnum);
  // One native sample of the chip's single output, 16-bit scale.
  int32_t generate();
  // Steps through `count` native samples without keeping their sound.
  void skip(uint32_t count);

 private:
  class CallScope;
  friend class CallScope;

  void on_timer(int tnum, double seconds);
  void on_irq(bool asserted);

  fm_opl_f* opl_ = nullptr;
  uint32_t clock_;
  FmChipEvents& events_;
};

}  // namespace zolta::sound
