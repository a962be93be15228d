// The interface of a sound source that replaces some of the game's speaker sounds
// (AdLib, Macintosh, PC-98); the game audio mixer drives it by sound name.
#pragma once

#include <string_view>

#include "sound/speaker_program.h"

namespace zolta::sound {

class SfxBackend {
 public:
  // The engine sound's state, given once per audio block.
  struct Engine {
    bool on = false;        // the engine is to be heard
    float pitch_hz = 0.0f;  // the engine sequence's current first tone
    float revs = 0.0f;
    bool flag = false;
    int value = 0;
  };

  SfxBackend() = default;
  virtual ~SfxBackend() = default;
  SfxBackend(const SfxBackend&) = delete;
  SfxBackend& operator=(const SfxBackend&) = delete;

  // Starts the named sound; `program` is the game's own speaker program or null.
  virtual void start(std::string_view name, const SpeakerProgram* program) = 0;
  virtual void stop(std::string_view name) = 0;
  virtual bool playing(std::string_view name) const = 0;
  // Whether this backend has a replacement for the named sound.
  virtual bool covers(std::string_view name) const = 0;
  virtual void engine(const Engine& state) = 0;
  // ADDS `count` samples into `out`.
  virtual void render(float* out, int count) = 0;
};

}  // namespace zolta::sound
