// A sound's original PC-speaker program as the backends receive it: the game's tones
// with their lengths in speaker ticks and the step to loop back to.
#pragma once

#include <vector>

namespace zolta::sound {

struct SpeakerProgram {
  // One tone: `ticks` of 1193182 / 16384 Hz at `hz` (0: a rest).
  struct Step {
    int ticks = 0;
    float hz = 0.0f;

    bool operator==(const Step&) const = default;
  };

  std::vector<Step> steps;
  int loop = -1;  // the step after the last one; -1: the program ends

  bool operator==(const SpeakerProgram&) const = default;
};

}  // namespace zolta::sound
