// The game's sounds on one emulated AdLib card (OPL2): channel 0 holds the engine
// note, channels 1-8 the effects, each following its bank instrument's pitch mode.
//
// Register layout of the OPL2 (YM3812 application manual):
//   01h        bit 5: waveform select enable
//   20h+slot   AM (80h), VIB (40h), EG-TYP (20h), KSR (10h), MULTIPLE (0Fh)
//   40h+slot   KSL (C0h), TOTAL LEVEL (3Fh, attenuation in 0.75 dB steps)
//   60h+slot   ATTACK RATE (F0h), DECAY RATE (0Fh)
//   80h+slot   SUSTAIN LEVEL (F0h), RELEASE RATE (0Fh)
//   A0h+ch     F-NUMBER low 8 bits
//   B0h+ch     KEY-ON (20h), BLOCK (1Ch), F-NUMBER high 2 bits (03h)
//   C0h+ch     FEEDBACK (0Eh), CONNECTION (01h: the operators added)
//   E0h+slot   WAVE SELECT (03h)
// The modulator of channel n sits at kModulatorSlot[n], its carrier 3 slots higher.
// A note's frequency is F-number x 49715.9 Hz (3579545 / 72) / 2^(20 - block).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sound/fm_chip.h"
#include "sound/sfx_bank.h"
#include "sound/speaker_program.h"

namespace zolta::sound {

inline constexpr std::array<uint8_t, 9> kModulatorSlot = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
// The game's speaker program tick: 1193182 / 16384 Hz.
inline constexpr double kSpeakerTickHz = 1193182.0 / 16384.0;
// The OPL2's frequency base: its clock 3579545 Hz / 72.
inline constexpr double kOplBaseHz = 3579545.0 / 72.0;

struct OplPitch {
  int block = 0;
  int fnum = 0;

  bool operator==(const OplPitch&) const = default;
};

// Total level for a volume of 0-100: 0 for 100, 63 (silent) for 0 or less.
int volume_to_level(int volume);
// The block and F-number nearest to `hz` (limited to 0..6000 Hz).
OplPitch opl_pitch(double hz);
void set_frequency(FmChip& chip, int channel, double hz, bool key);
// The instrument into a channel, `level` added to the carrier (and to the modulator
// of an additive patch); the key is left alone.
void load_patch(FmChip& chip, int channel, const OplPatch& patch, int level);
void load_operator(FmChip& chip, int slot, const OplOperator& op, int level);

class AdlibSfx {
 public:
  // One effect channel.
  struct Voice {
    std::string name;
    SfxVoice voice;
    std::vector<SpeakerProgram::Step> steps;
    int loop = -1;
    bool active = false;
    bool keyed = false;
    uint64_t step = 0;
    double remaining = 0;  // seconds left in the current step
    double elapsed = 0;    // seconds since the start
    uint64_t serial = 0;
  };

  explicit AdlibSfx(int rate);

  void set_bank(const SfxBank& bank);
  const SfxBank& bank() const { return bank_; }
  // The engine note at `hz` (the game's pitch) or off.
  void engine(bool on, float hz);
  double note(const Voice& v, double hz) const;
  void key(int channel, Voice& v, double hz, bool on, bool restart);
  void start(std::string_view name, const SpeakerProgram* program);
  void stop(std::string_view name);
  void stop_all();
  bool playing(std::string_view name) const;
  void advance(double seconds);
  // Writes `count` samples.
  void render(float* out, int count);

  const Voice& voice(int channel) const { return voices_[static_cast<size_t>(channel)]; }
  bool engine_keyed() const { return engine_keyed_; }

 private:
  // set_frequency, remembering the channel's block and F-number for its key-off.
  void tune(int channel, double hz, bool key);
  void load_engine();
  void key_engine(bool on);
  void advance_original(int channel, Voice& v, double dt);
  void enter_step(int channel, Voice& v);

  FmChip chip_;
  int rate_;
  SfxBank bank_;
  std::array<Voice, 9> voices_;
  std::array<OplPitch, 9> pitch_{};
  uint64_t starts_ = 0;
  bool engine_keyed_ = false;
  float engine_hz_ = 0.0f;
};

}  // namespace zolta::sound
