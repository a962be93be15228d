/*
 * Turns named sounds and the engine note into OPL2 register writes and renders the chip's output.
 * start() picks an effect channel, loads the instrument and keys the first note; render() then
 * alternates between advance(), which moves the active voices on in time, and the chip, which
 * produces the samples. Pitch changes go through tune(), which records the block and F-number that
 * stop() needs to release a note without bending it. Voices, chip and bank are shared without
 * locking, so calls must not overlap.
 */
#include "sound/adlib_sfx.h"

#include <algorithm>
#include <cmath>

namespace zolta::sound {
namespace {

double semitones(float transpose) { return std::pow(2.0, static_cast<double>(transpose) / 12.0); }

}  // namespace

// Converts the volume to decibels and divides by the chip's 0.75 dB step: volume 50 is 6.02 dB
// down, which gives level 8.
int volume_to_level(int volume) {
  if (volume <= 0) return 63;
  const double level = -20.0 * std::log10(std::min(volume, 100) / 100.0) / 0.75;
  return std::clamp(static_cast<int>(std::lround(level)), 0, 63);
}

OplPitch opl_pitch(double hz) {
  hz = std::clamp(hz, 0.0, 6000.0);
  for (int block = 0; block < 8; ++block) {
    const double f = hz * std::ldexp(1.0, 20 - block) / kOplBaseHz;
    // The lowest block that fits gives the finest pitch steps, and the 1023.5 limit keeps the
    // rounded value within 10 bits. For 440 Hz, block 3 would need 1160, so the result is block 4
    // with F-number 580.
    if (f < 1023.5) return {block, static_cast<int>(std::lround(f))};
  }
  return {7, 1023};
}

void set_frequency(FmChip& chip, int channel, double hz, bool key) {
  const OplPitch p = opl_pitch(hz);
  chip.write(static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(p.fnum & 0xFF));
  // Key bit, block and the top F-number bits share this register, so each pitch change must also
  // restate the key. A keyed 440 Hz writes 44h to the A0h register and 32h here.
  chip.write(static_cast<uint8_t>(0xB0 + channel),
             static_cast<uint8_t>((key ? 0x20 : 0) + p.block * 4 + ((p.fnum >> 8) & 3)));
}

void load_operator(FmChip& chip, int slot, const OplOperator& op, int level) {
  const auto reg = [&](int base) { return static_cast<uint8_t>(base + slot); };
  chip.write(reg(0x20), static_cast<uint8_t>((op.tremolo ? 0x80 : 0) + (op.vibrato ? 0x40 : 0) +
                                             (op.sustained ? 0x20 : 0) + (op.scale_rate ? 0x10 : 0) +
                                             (op.multiple & 0x0F)));
  // Without the clamp, a patch level plus a volume level above 63 would spill into the key scaling
  // bits.
  chip.write(reg(0x40), static_cast<uint8_t>(((op.scale_level & 3) << 6) + std::clamp(level, 0, 63)));
  chip.write(reg(0x60), static_cast<uint8_t>((op.attack << 4) + (op.decay & 0x0F)));
  chip.write(reg(0x80), static_cast<uint8_t>((op.sustain << 4) + (op.release & 0x0F)));
  chip.write(reg(0xE0), static_cast<uint8_t>(op.wave & 3));
}

void load_patch(FmChip& chip, int channel, const OplPatch& patch, int level) {
  // The wave select registers only take effect once this bit is set.
  chip.write(0x01, 0x20);
  const int slot = kModulatorSlot[static_cast<size_t>(channel)];
  // In an additive patch both operators are heard, so both are attenuated. Otherwise the
  // modulator's level shapes the timbre and must not follow the volume.
  load_operator(chip, slot, patch.mod, patch.mod.level + (patch.additive ? level : 0));
  load_operator(chip, slot + 3, patch.car, patch.car.level + level);
  chip.write(static_cast<uint8_t>(0xC0 + channel),
             static_cast<uint8_t>(((patch.feedback * 2) & 0x0E) | (patch.additive ? 1 : 0)));
}

AdlibSfx::AdlibSfx(int rate) : chip_(FmChip::Type::YM3812, rate), rate_(rate), bank_(SfxBank::defaults()) {
  load_engine();
}

void AdlibSfx::tune(int channel, double hz, bool key) {
  set_frequency(chip_, channel, hz, key);
  pitch_[static_cast<size_t>(channel)] = opl_pitch(hz);
}

void AdlibSfx::load_engine() { load_patch(chip_, 0, bank_.engine.patch, volume_to_level(bank_.engine.volume)); }

void AdlibSfx::key_engine(bool on) {
  const EngineVoice& e = bank_.engine;
  tune(0, static_cast<double>(e.ratio) * engine_hz_ * semitones(e.transpose), on);
}

// A sounding engine note is retuned at once, as its ratio or transposition may have changed.
// Effects already playing keep the copy of the instrument they started with.
void AdlibSfx::set_bank(const SfxBank& bank) {
  bank_ = bank;
  load_engine();
  if (!engine_keyed_) return;
  if (bank_.engine.enabled && engine_hz_ > 0) {
    key_engine(true);
  } else {
    key_engine(false);
    engine_keyed_ = false;
  }
}

void AdlibSfx::engine(bool on, float hz) {
  if (on && hz > 0 && bank_.engine.enabled) {
    engine_hz_ = hz;
    key_engine(true);
    engine_keyed_ = true;
    return;
  }
  if (engine_keyed_) key_engine(false);  // released at the note it played
  engine_keyed_ = false;
  engine_hz_ = hz;
}

double AdlibSfx::note(const Voice& v, double hz) const { return hz * semitones(v.voice.transpose); }

void AdlibSfx::key(int channel, Voice& v, double hz, bool on, bool restart) {
  // The chip needs to run with the key off before a new key-on starts another attack, so a restart
  // only releases here and leaves the key-on to advance_original().
  if (on && restart && v.keyed) {
    tune(channel, hz, false);
    v.keyed = false;
    v.remaining = std::max(v.remaining, 0.001);  // keyed on again one chunk later
    return;
  }
  tune(channel, hz, on);
  v.keyed = on;
}

void AdlibSfx::start(std::string_view name, const SpeakerProgram* program) {
  SfxVoice sv = bank_.sound(name);
  // Stopping first keeps a name on one channel at most, and also ends a running sound whose
  // instrument has since been disabled.
  stop(name);
  if (!sv.enabled) return;

  int channel = -1;
  // stop() leaves `keyed` set, which marks a free channel whose release may still be ringing. The
  // highest free channel without that mark is preferred, then the lowest free one; the very first
  // sound gets channel 8.
  for (int ch = 1; ch <= 8; ++ch) {
    const Voice& v = voices_[static_cast<size_t>(ch)];
    if (!v.active && (channel < 0 || !v.keyed)) channel = ch;
  }
  // With all eight channels busy, the voice that started longest ago, the one with the lowest
  // serial, is replaced.
  if (channel < 0) {
    channel = 1;
    for (int ch = 2; ch <= 8; ++ch) {
      if (voices_[static_cast<size_t>(ch)].serial < voices_[static_cast<size_t>(channel)].serial) channel = ch;
    }
  }

  Voice& v = voices_[static_cast<size_t>(channel)];
  v = Voice{};
  v.name = std::string(name);
  v.active = true;
  v.serial = ++starts_;
  if (sv.pitch == SfxVoice::Pitch::original) {
    if (program != nullptr && !program->steps.empty()) {
      v.steps = program->steps;
      v.loop = program->loop;
    } else {
      // Without program steps to follow, the instrument's own frequency is played, for 400 ms if
      // it sets no time, since a fixed note without a length would sound until stopped.
      sv.pitch = SfxVoice::Pitch::fixed;
      if (sv.time_ms <= 0) sv.time_ms = 400;
    }
  }
  v.voice = sv;
  load_patch(chip_, channel, sv.patch, volume_to_level(sv.volume));
  if (sv.pitch != SfxVoice::Pitch::original) {
    tune(channel, note(v, sv.hz), true);
    v.keyed = true;
    return;
  }
  const SpeakerProgram::Step& first = v.steps.front();
  v.remaining = first.ticks / kSpeakerTickHz;
  const bool sounding = first.hz > 0;
  tune(channel, note(v, sounding ? first.hz : sv.hz), sounding);
  v.keyed = sounding;
}

void AdlibSfx::stop(std::string_view name) {
  for (int ch = 1; ch <= 8; ++ch) {
    Voice& v = voices_[static_cast<size_t>(ch)];
    if (!v.active || v.name != name) continue;
    // Released at the note it plays, so the release rings at the note's pitch.
    const OplPitch& p = pitch_[static_cast<size_t>(ch)];
    chip_.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(p.block * 4 + ((p.fnum >> 8) & 3)));
    v.active = false;
  }
}

void AdlibSfx::stop_all() {
  for (int ch = 1; ch <= 8; ++ch) {
    if (voices_[static_cast<size_t>(ch)].active) stop(std::string(voices_[static_cast<size_t>(ch)].name));
  }
}

bool AdlibSfx::playing(std::string_view name) const {
  for (int ch = 1; ch <= 8; ++ch) {
    const Voice& v = voices_[static_cast<size_t>(ch)];
    if (v.active && v.name == name) return true;
  }
  return false;
}

// A step of 0 Hz is a rest and releases the key. Without retrigger, a tone that follows another
// only changes the pitch of the held note, with no new attack.
void AdlibSfx::enter_step(int channel, Voice& v) {
  const double h = v.steps[v.step].hz;
  const double hz = note(v, h > 0 ? h : v.voice.hz);
  if (h > 0 && v.voice.retrigger && v.keyed) {
    key(channel, v, hz, true, true);
  } else {
    tune(channel, hz, h > 0);
    v.keyed = h > 0;
  }
}

void AdlibSfx::advance_original(int channel, Voice& v, double dt) {
  v.remaining -= dt;
  if (v.remaining > 0) {
    const double h = v.steps[v.step].hz;
    if (!v.keyed && h > 0) {  // the second half of a retrigger
      tune(channel, note(v, h), true);
      v.keyed = true;
    }
    return;
  }
  const uint64_t count = v.steps.size();
  // A long `dt` can pass several steps; only the one it lands in is entered. The time overshot is
  // taken from the following step, and the one-tick minimum guarantees that the loop ends.
  while (v.remaining <= 0) {
    ++v.step;
    if (v.step >= count) {
      // A loop index outside the program means it plays once.
      if (v.loop < 0 || static_cast<uint64_t>(v.loop) >= count) {
        stop(std::string(v.name));
        return;
      }
      v.step = static_cast<uint64_t>(v.loop);
    }
    v.remaining += std::max(v.steps[v.step].ticks, 1) / kSpeakerTickHz;
  }
  enter_step(channel, v);
}

void AdlibSfx::advance(double seconds) {
  for (int ch = 1; ch <= 8; ++ch) {
    Voice& v = voices_[static_cast<size_t>(ch)];
    if (!v.active) continue;
    v.elapsed += seconds;
    if (v.voice.pitch == SfxVoice::Pitch::original) {
      advance_original(ch, v, seconds);
      continue;
    }
    // With a time of 0 the voice lasts until stop(), and a sweep holds its starting pitch.
    const double length = v.voice.time_ms / 1000.0;
    if (length > 0 && v.elapsed >= length) {
      stop(std::string(v.name));
      continue;
    }
    const double base = note(v, v.voice.hz);
    if (v.voice.pitch == SfxVoice::Pitch::sweep && length > 0) {
      const double ratio = static_cast<double>(v.voice.to_hz) / v.voice.hz;
      // The sweep is even in musical intervals, not in hertz: from 400 to 100 Hz in 200 ms, it is
      // at 200 Hz after 100 ms, before any transposition.
      tune(ch, base * std::pow(ratio, std::min(v.elapsed / length, 1.0)), true);
    } else if (!v.keyed) {
      tune(ch, base, true);
    }
    v.keyed = true;
  }
}

void AdlibSfx::render(float* out, int count) {
  // Pitches and steps change once per millisecond: at 48000 Hz, 100 samples are made as 48, 48 and
  // 4. The minimum of 1 keeps the loop moving at rates below 1000 Hz, where the product truncates
  // to 0.
  int chunk = static_cast<int>(rate_ * 0.001);
  if (chunk < 2) chunk = 1;
  for (int at = 0; at < count; at += chunk) {
    const int n = std::min(chunk, count - at);
    advance(static_cast<double>(n) / rate_);
    chip_.render(out + at, n);
  }
}

}  // namespace zolta::sound
