// One emulated Yamaha FM chip, a YM3812 (AdLib's OPL2) or a YM2203 (OPN with SSG),
// rendered as float samples at any output rate, with its two timers and interrupt line.
#pragma once

#include <cstdint>
#include <memory>

namespace zolta::sound {

class FmChip {
 public:
  enum class Type : uint8_t { YM3812 = 0, YM2203 = 1 };

  // How finely the YM2203 is stepped: its native rate is clock / 4, / 12 or / 24.
  enum class Fidelity : uint8_t { max = 0, medium = 1, min = 2 };

  static constexpr uint32_t kYm3812Clock = 3579545;
  static constexpr uint32_t kYm2203Clock = 3993600;

  // A clock of 0 takes the chip's usual one (3,579,545 Hz or 3,993,600 Hz). The
  // fidelity only matters to the YM2203.
  FmChip(Type type, int rate, uint32_t clock = 0, Fidelity fidelity = Fidelity::max);
  ~FmChip();
  FmChip(const FmChip&) = delete;
  FmChip& operator=(const FmChip&) = delete;

  // The chip's own sample rate for a clock (0 = the usual one).
  static uint32_t native_rate_of(Type type, uint32_t clock = 0, Fidelity fidelity = Fidelity::max);

  Type type() const { return type_; }
  int rate() const { return rate_; }
  uint32_t clock() const { return clock_; }
  uint32_t native_rate() const { return native_rate_; }

  // The chip and the wrapper as constructed: registers cleared, timers stopped,
  // interrupt line low, silence, resampler at its start.
  void reset();
  // Writes the register address, then the value.
  void write(uint8_t reg, uint8_t value);
  // The status register: timer flags (and, for the YM3812, the interrupt flag);
  // the busy flag always reads 0.
  uint8_t status();
  // The interrupt line as the chip last reported it.
  bool irq() const;
  // Writes `count` samples; nothing for 0 or less. Never allocates.
  void render(float* out, int count);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Type type_;
  int rate_;
  uint32_t clock_;
  uint32_t native_rate_;
};

}  // namespace zolta::sound
