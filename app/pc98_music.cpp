/*
 * Gets the PC-98 music in steps, and a failure at one of them ends the attempt with one warning
 * and a null result: the version must be present, then its files must open, then the sound object
 * must be created from them.
 */
#include "app/pc98_music.h"

#include <string>

#include <SDL.h>

#include "assets/paths.h"
#include "assets/printable.h"
#include "sound/pc98_backend.h"
#include "sound/pc98_sound.h"

namespace zolta {

std::unique_ptr<sound::SfxBackend> pc98_music(const GameVersions& versions, host::Machine& machine) {
  if (!versions.pc98) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "PC-98 music: the PC-98 version isn't in the game folder");
    return nullptr;
  }
  std::string error;
  std::unique_ptr<sound::Pc98Sound> pc98;
  if (const std::optional<assets::Pc98Files> files = open_pc98(versions, error)) {
    pc98 = sound::Pc98Sound::create(*files, 48000, error);
  }
  // Covers both failures, since files that didn't open leave pc98 null too.
  if (!pc98) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "PC-98 music: %s", shown_text(error, kNoteBytes).c_str());
    return nullptr;
  }
  SDL_LogInfo(SDL_LOG_CATEGORY_AUDIO, "PC-98 music: from %s", shown_path(*versions.pc98).c_str());
  return std::make_unique<sound::Pc98Backend>(machine, std::move(pc98));
}

}  // namespace zolta
