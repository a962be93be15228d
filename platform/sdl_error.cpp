/*
 * Call it before another SDL call can replace SDL's error text.
 */
#include "platform/sdl_error.h"

#include <stdexcept>
#include <string>

namespace zolta {

void throw_sdl_error(const char* call) {
  throw std::runtime_error(std::string(call) + " failed: " + SDL_GetError());
}

}  // namespace zolta
