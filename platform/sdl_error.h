// Turns a failing SDL call into an exception whose text names the call and carries
// the platform's own error, and the one deleter type that owns every SDL object.
#pragma once

#include <memory>

#include <SDL.h>

namespace zolta {

// Throws std::runtime_error: the call's name, " failed: " and SDL_GetError().
[[noreturn]] void throw_sdl_error(const char* call);

// Frees any SDL object the program owns; SdlPtr<T> holds one.
struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
  void operator()(SDL_GameController* pad) const { SDL_GameControllerClose(pad); }
};

template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

}  // namespace zolta
