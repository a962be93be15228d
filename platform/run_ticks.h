// The platform's monotonic clock in nanoseconds, by which the race loop measures
// real time and the start-up waits.
#pragma once

#include <cstdint>

namespace zolta {

uint64_t ticks_ns();

}  // namespace zolta
