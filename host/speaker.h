// The PC speaker: records every change of its inputs (port 61h and timer counter
// 2) in timer ticks and renders the output as DC-blocked 16-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pit.h"

namespace zolta::host {

class Speaker {
 public:
  // One configuration of the speaker's inputs, in effect from `time` on.
  struct State {
    uint64_t time = 0;
    bool speaker_data = false;  // port 61h bit 1
    bool gate = false;          // counter 2's gate, port 61h bit 0
    uint8_t mode = 3;           // counter 2's mode
    uint32_t reload = 0x10000;  // counter 2's reload value
    uint64_t start = 0;         // counter 2's start tick
  };

  // Records the inputs as they are at tick now (after a port 61h or timer write); a
  // later change at the same tick replaces the one before.
  void update(uint64_t now, bool speaker_data, const Pit& pit);
  // Timer ticks in [from, to) during which the speaker is high under one state.
  static double high_time(const State& state, uint64_t from, uint64_t to);
  // Appends every sample at `rate` that ends at or before tick now.
  void render(uint64_t now, int rate, std::vector<int16_t>& out);

  State current;
  std::vector<State> history;
  uint64_t next_sample = 0;
  uint64_t rendered_until = 0;
  int sample_rate = 0;
  double last_level = -1.0;
  double filtered = 0.0;

 private:
  // The end tick of sample pending_sample_ at pending_rate_, remembered from the last
  // render: before that tick a render has nothing to do.
  uint64_t pending_sample_ = ~uint64_t{0};
  uint64_t pending_end_ = 0;
  int pending_rate_ = 0;
};

}  // namespace zolta::host
