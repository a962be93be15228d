#include "sound/ym3812.h"

#include <cmath>
#include <stdexcept>

extern "C" {
#include <adplug/fmopl.h>
}

namespace zolta::sound {

namespace {

// fmopl reports timers and the interrupt through plain C callbacks that carry no
// pointer of ours. They are only ever called from inside an fmopl call that this
// class makes, so the chip making the call is noted for the calling thread while
// it runs.
thread_local Ym3812* t_calling_chip = nullptr;

}  // namespace

class Ym3812::CallScope {
 public:
  explicit CallScope(Ym3812& chip) : previous_(t_calling_chip) { t_calling_chip = &chip; }
  ~CallScope() { t_calling_chip = previous_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  static void timer_handler(int channel, double interval_sec) {
    if (t_calling_chip) t_calling_chip->on_timer(channel, interval_sec);
  }
  static void irq_handler(int /*param*/, int irq) {
    if (t_calling_chip) t_calling_chip->on_irq(irq != 0);
  }

 private:
  Ym3812* previous_;
};

Ym3812::Ym3812(uint32_t clock, FmChipEvents& events) : clock_(clock), events_(events) {
  if (native_rate(clock) == 0) throw std::invalid_argument("YM3812 clock too low");
  opl_ = OPLCreate(OPL_TYPE_YM3812, static_cast<int>(clock), static_cast<int>(native_rate(clock)));
  if (!opl_) throw std::runtime_error("can't create the YM3812 emulation");
  OPLSetTimerHandler(opl_, &CallScope::timer_handler, 0);
  OPLSetIRQHandler(opl_, &CallScope::irq_handler, 0);
  reset();
}

Ym3812::~Ym3812() { OPLDestroy(opl_); }

void Ym3812::reset() {
  CallScope scope(*this);
  OPLResetChip(opl_);
}

void Ym3812::write(uint8_t reg, uint8_t value) {
  CallScope scope(*this);
  OPLWrite(opl_, 0, reg);
  OPLWrite(opl_, 1, value);
}

uint8_t Ym3812::status() {
  CallScope scope(*this);
  return OPLRead(opl_, 0);
}

void Ym3812::timer_expired(int tnum) {
  CallScope scope(*this);
  OPLTimerOver(opl_, tnum);
}

int32_t Ym3812::generate() {
  INT16 sample = 0;
  YM3812UpdateOne(opl_, &sample, 1);
  return sample;
}

void Ym3812::skip(uint32_t count) {
  INT16 scratch[64];
  while (count > 0) {
    const uint32_t n = count < 64 ? count : 64;
    YM3812UpdateOne(opl_, scratch, static_cast<int>(n));
    count -= n;
  }
}

void Ym3812::on_timer(int tnum, double seconds) {
  // fmopl states intervals in seconds of whole native samples; turn them back
  // into the chip clocks they were counted in.
  events_.fm_set_timer(tnum, seconds > 0 ? std::llround(seconds * clock_) : -1);
}

void Ym3812::on_irq(bool asserted) { events_.fm_update_irq(asserted); }

}  // namespace zolta::sound
