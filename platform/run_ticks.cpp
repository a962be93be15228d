#include "platform/run_ticks.h"

#include <SDL.h>

namespace zolta {

uint64_t ticks_ns() {
  const uint64_t count = SDL_GetPerformanceCounter();
  const uint64_t hz = SDL_GetPerformanceFrequency();
  // Quotient and remainder apart, so that the product cannot overflow.
  return count / hz * 1'000'000'000 + count % hz * 1'000'000'000 / hz;
}

}  // namespace zolta
