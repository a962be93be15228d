/*
 * Feeds sound blocks to an SDL playback queue, steering by how many bytes still wait there, and
 * tells whether a block holds any change of level.
 */
#include "platform/audio_out.h"

#include "platform/sdl_error.h"

namespace zolta {

// Two bytes a sample make rate / 500 bytes a millisecond, rounded down: at 22050 that is 44, so
// the marks are 440 and 6600 bytes.
AudioOut::AudioOut(int rate) : low_mark_(rate / 500 * 10), high_mark_(rate / 500 * 150) {
  // Without an audio subsystem there is no device either: one message for both.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw_sdl_error("SDL_OpenAudioDevice");
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 512;
  want.callback = nullptr;  // queued: push() feeds the device
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw_sdl_error("SDL_OpenAudioDevice");
  }
  silence_.assign(static_cast<size_t>(2 * low_mark_), 0);
  SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::push(const std::vector<int16_t>& samples) {
  if (samples.empty()) return;
  const Uint32 queued = SDL_GetQueuedAudioSize(device_);
  if (queued > static_cast<Uint32>(high_mark_)) {
    SDL_ClearQueuedAudio(device_);  // catch up with the game after a stall
  } else if (queued < static_cast<Uint32>(low_mark_)) {
    SDL_QueueAudio(device_, silence_.data(), static_cast<Uint32>(silence_.size() * sizeof(int16_t)));
  }
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

// The level carries over between blocks: after 0, a block of all 500 counts as sound, and a second
// such block doesn't. An empty block gives false and leaves `level` alone.
bool sounding(const std::vector<int16_t>& samples, int16_t& level) {
  bool differs = false;
  for (const int16_t sample : samples) differs = differs || sample != level;
  if (!samples.empty()) level = samples.back();
  return differs;
}

}  // namespace zolta
