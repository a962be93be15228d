// What an emulated FM chip reports to the one who runs it: the start and stop
// of its two timers (in chip clocks) and changes of its interrupt line.
#pragma once

#include <cstdint>

namespace zolta::sound {

class FmChipEvents {
 public:
  virtual ~FmChipEvents() = default;
  // Timer `tnum` (0 or 1) expires after `clocks` chip clocks; -1 stops it.
  virtual void fm_set_timer(int tnum, int64_t clocks) = 0;
  virtual void fm_update_irq(bool asserted) = 0;
};

}  // namespace zolta::sound
