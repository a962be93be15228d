// The program's sound output: 16-bit signed mono samples queued on the default
// playback device, kept within 10 to 150 ms of queued sound.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

namespace zolta {

class AudioOut {
 public:
  // Opens the default playback device at `rate` samples per second and starts it;
  // throws naming SDL_OpenAudioDevice when there is none.
  explicit AudioOut(int rate);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Queues one block: drops the queue first when more than 150 ms piled up, or puts
  // 20 ms of silence before the block when less than 10 ms is left.
  void push(const std::vector<int16_t>& samples);

  SDL_AudioDeviceID device() const { return device_; }
  int32_t low_mark() const { return low_mark_; }
  int32_t high_mark() const { return high_mark_; }

 private:
  SDL_AudioDeviceID device_ = 0;
  int32_t low_mark_ = 0;   // bytes: 10 ms
  int32_t high_mark_ = 0;  // bytes: 150 ms
  std::vector<int16_t> silence_;
};

// Whether `samples` hold sound: a level other than `level`, the one the block before
// ended on (silence is one level throughout, not only 0). `level` becomes this block's last.
bool sounding(const std::vector<int16_t>& samples, int16_t& level);

}  // namespace zolta
