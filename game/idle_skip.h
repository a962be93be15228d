// The idle skip: the game's two polling loops on the EGA status port, which wait for
// the vertical retrace to end and to begin, jump the CPU clock to the moment the wait
// would end instead of being emulated poll by poll; interrupts still come on time.
//
// The loops (code segment 4009h):  24F3: in al, dx / test al, 8 / jnz 24F3   (in retrace)
//                                  24F8: in al, dx / test al, 8 / jz 24F8    (not in retrace)
#pragma once

#include <cstdint>

#include "host/machine.h"

namespace zolta::game {

inline constexpr uint32_t kRetraceEndLoop = 0x42583;    // 4009:24F3
inline constexpr uint32_t kRetraceStartLoop = 0x42588;  // 4009:24F8

// The cycle a wait may jump to: the retrace change or the next event, whichever comes
// first; now when neither lies ahead (the counter never moves back, and stays when
// nothing at all is due).
uint64_t idle_skip_target(uint64_t now_cycle, uint64_t retrace_cycle, uint64_t event_cycle);

// Adds the two watches to the machine's CPU for the machine's life.
void install_idle_skip(host::Machine& machine);

}  // namespace zolta::game
