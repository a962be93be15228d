/*
 * Maps four folder functions to fixed names under one organisation, asking SDL again on each call
 * and keeping nothing between calls.
 */
#include "app/platform/preference_dirs.h"

#include <SDL.h>

#include "app/platform/sdl_error.h"
#include "assets/paths.h"

namespace zolta {
namespace {

std::filesystem::path preference_dir(const char* name) {
  char* text = SDL_GetPrefPath("ZOLTA2026", name);
  if (text == nullptr) throw_sdl_error("SDL_GetPrefPath");
  std::filesystem::path folder = path_from_utf8(text);
  // SDL passes ownership of the string to the caller, so it is freed here.
  SDL_free(text);
  return folder;
}

}  // namespace

std::filesystem::path settings_dir() { return preference_dir("config"); }
std::filesystem::path objects_dir() { return preference_dir("objects"); }
std::filesystem::path maps_dir() { return preference_dir("maps"); }
std::filesystem::path save_dir() { return preference_dir("save"); }

}  // namespace zolta
