// The AdLib sound bank: one two-operator OPL2 instrument for the engine note, a
// fallback and one per named sound, with the "adlib.ini" text that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::sound {

// One OPL2 operator, in the order of its register bits; every value in range.
struct OplOperator {
  bool tremolo = false;
  bool vibrato = false;
  bool sustained = true;    // hold at the sustain level while the key is on
  bool scale_rate = false;  // envelope rate scaling by key
  uint8_t multiple = 1;     // 0-15
  uint8_t scale_level = 0;  // 0-3
  uint8_t level = 0;        // 0-63, attenuation in 0.75 dB steps
  uint8_t attack = 15;      // 0-15
  uint8_t decay = 0;        // 0-15
  uint8_t sustain = 0;      // 0-15
  uint8_t release = 7;      // 0-15
  uint8_t wave = 0;         // 0-3

  bool operator==(const OplOperator&) const = default;
};

// A two-operator instrument.
struct OplPatch {
  OplOperator mod;       // the modulator
  OplOperator car;       // the carrier
  uint8_t feedback = 0;  // 0-7, the modulator's self-feedback
  bool additive = false; // the operators are added instead of modulating

  bool operator==(const OplPatch&) const = default;
};

// One sound's instrument and how its notes are chosen.
struct SfxVoice {
  enum class Pitch : uint8_t { original = 0, fixed = 1, sweep = 2 };

  bool enabled = true;
  OplPatch patch;
  Pitch pitch = Pitch::original;
  float transpose = 0.0f;  // semitones, -48 to 48
  float hz = 440.0f;       // 1 to 6000: the fixed frequency or the sweep's start
  float to_hz = 220.0f;    // 1 to 6000: the sweep's end
  float time_ms = 0.0f;    // 0 to 60000; 0 = no set length
  bool retrigger = false;
  int volume = 100;        // 0 to 100

  bool operator==(const SfxVoice&) const = default;
};

// The engine note's instrument.
struct EngineVoice {
  bool enabled = true;
  OplPatch patch;
  float ratio = 1.0f;      // 0.0625 to 16: multiplies the engine frequency
  float transpose = 0.0f;  // semitones, -48 to 48
  int volume = 100;        // 0 to 100

  bool operator==(const EngineVoice&) const = default;
};

struct SfxBank {
  // A line that parse() could not use, or a value it had to limit.
  struct Problem {
    int line = 0;  // 1-based
    std::string text;

    bool operator==(const Problem&) const = default;
  };

  EngineVoice engine;
  SfxVoice fallback;                                       // every sound without its own entry
  std::map<std::string, SfxVoice, std::less<>> sounds;    // by name, byte order

  bool operator==(const SfxBank&) const = default;

  // The built-in bank.
  static SfxBank defaults();

  // The entry of that name, else the fallback ("engine" and "fallback" are never entries).
  const SfxVoice& sound(std::string_view name) const;

  // The bank as "adlib.ini" text.
  std::string serialize() const;

  // The bank the text describes, starting from defaults(); never fails. Lines it
  // skips and values it limits are listed in `problems` when given.
  static SfxBank parse(std::string_view text, std::vector<Problem>* problems = nullptr);
};

}  // namespace zolta::sound
