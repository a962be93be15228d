#include "sound/fm_chip.h"

#include <stdexcept>

#include "sound/fm_chip_events.h"
#include "sound/fm_timers.h"
#include "sound/ym2203.h"
#include "sound/ym3812.h"

namespace zolta::sound {

namespace {

uint32_t ym2203_clocks_per_sample(FmChip::Fidelity fidelity) {
  switch (fidelity) {
    case FmChip::Fidelity::medium: return 12;
    case FmChip::Fidelity::min: return 24;
    default: return 4;
  }
}

uint32_t default_clock(FmChip::Type type, uint32_t clock) {
  if (clock != 0) return clock;
  return type == FmChip::Type::YM3812 ? FmChip::kYm3812Clock : FmChip::kYm2203Clock;
}

}  // namespace

// The wrapper state shared by both chips: the timers in chip clocks, the
// interrupt line and the linear resampler from the native rate to the output rate.
class FmChip::Impl : public FmChipEvents {
 public:
  Impl(uint32_t clocks_per_sample, double step) : clocks_per_sample_(clocks_per_sample), step_(step) {}

  virtual void reset() = 0;
  virtual void write(uint8_t reg, uint8_t value) = 0;
  virtual uint8_t status() = 0;
  virtual void render(float* out, int count) = 0;

  bool irq() const { return irq_; }

  void fm_set_timer(int tnum, int64_t clocks) override { timers_.set(tnum, clocks); }
  void fm_update_irq(bool asserted) override { irq_ = asserted; }

 protected:
  void reset_wrapper() {
    timers_.stop_all();
    irq_ = false;
    previous_ = current_ = 0.0f;
    position_ = 1.0;
  }

  // The resampling loop over a chip that makes one native sample per generate()
  // and can pass over samples with skip(n). Only the two latest native samples of
  // each output sample are computed as sound; the chip is merely stepped through
  // the ones before, in runs that end where a timer runs out, so timers expire
  // on the very native sample they would one at a time.
  template <class Chip>
  void render_from(Chip& chip, float* out, int count) {
    for (int i = 0; i < count; ++i) {
      if (position_ >= 1.0) {
        const auto due = static_cast<uint32_t>(position_);
        position_ -= due;
        if (due >= 2) {
          skip_native(chip, due - 2);
          current_ = next_native(chip);
        }
        previous_ = current_;
        current_ = next_native(chip);
      }
      out[i] = previous_ + static_cast<float>(position_) * (current_ - previous_);
      position_ += step_;
    }
  }

 private:
  template <class Chip>
  float next_native(Chip& chip) {
    timers_.advance(clocks_per_sample_, [&chip](int tnum) { chip.timer_expired(tnum); });
    return static_cast<float>(chip.generate()) * (1.0f / 32768.0f);
  }

  template <class Chip>
  void skip_native(Chip& chip, uint32_t count) {
    while (count > 0) {
      const int64_t until = timers_.steps_until_expiry(clocks_per_sample_);
      const uint32_t run = until < 0 || until >= count ? count : static_cast<uint32_t>(until);
      if (run > 1) chip.skip(run - 1);
      timers_.advance(static_cast<int64_t>(run) * clocks_per_sample_, [&chip](int tnum) { chip.timer_expired(tnum); });
      chip.skip(1);
      count -= run;
    }
  }

  FmTimers timers_;
  uint32_t clocks_per_sample_;
  double step_;
  bool irq_ = false;
  float previous_ = 0.0f;
  float current_ = 0.0f;
  double position_ = 1.0;
};

namespace {

// One chip behind the wrapper: a Ym3812 built from its clock, a Ym2203 from its
// clocks per native sample.
template <class Chip>
class ChipImpl final : public FmChip::Impl {
 public:
  ChipImpl(uint32_t clocks_per_sample, uint32_t chip_argument, double step)
      : Impl(clocks_per_sample, step), chip_(chip_argument, *this) {
    reset();
  }
  void reset() override {
    chip_.reset();
    reset_wrapper();
  }
  void write(uint8_t reg, uint8_t value) override { chip_.write(reg, value); }
  uint8_t status() override { return chip_.status(); }
  void render(float* out, int count) override { render_from(chip_, out, count); }

 private:
  Chip chip_;
};

}  // namespace

uint32_t FmChip::native_rate_of(Type type, uint32_t clock, Fidelity fidelity) {
  clock = default_clock(type, clock);
  if (type == Type::YM3812) return Ym3812::native_rate(clock);
  return clock / ym2203_clocks_per_sample(fidelity);
}

FmChip::FmChip(Type type, int rate, uint32_t clock, Fidelity fidelity)
    : type_(type), rate_(rate), clock_(default_clock(type, clock)), native_rate_(native_rate_of(type, clock, fidelity)) {
  if (rate <= 0) throw std::invalid_argument("FM chip output rate must be positive");
  if (native_rate_ == 0) throw std::invalid_argument("FM chip clock too low");
  const double step = static_cast<double>(native_rate_) / rate;
  if (type == Type::YM3812) {
    impl_ = std::make_unique<ChipImpl<Ym3812>>(Ym3812::kClocksPerSample, clock_, step);
  } else {
    const uint32_t clocks = ym2203_clocks_per_sample(fidelity);
    impl_ = std::make_unique<ChipImpl<Ym2203>>(clocks, clocks, step);
  }
}

FmChip::~FmChip() = default;

void FmChip::reset() { impl_->reset(); }
void FmChip::write(uint8_t reg, uint8_t value) { impl_->write(reg, value); }
uint8_t FmChip::status() { return impl_->status(); }
bool FmChip::irq() const { return impl_->irq(); }

void FmChip::render(float* out, int count) {
  if (count <= 0) return;
  impl_->render(out, count);
}

}  // namespace zolta::sound
