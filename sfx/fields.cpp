// The fields of the engine, a sound's voice and an instrument.
#include "sfx/fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zolta::sfx {
namespace {

// Turns the settings of a voice into fields that the editor can list, show and change alike. A
// field's text is made once, when the field is, while its change function holds a reference to the
// setting itself. So the list has to be built anew to show a change, and the voice, patch or
// preview note must stay in place as long as the list is used. Small builders supply the kinds of
// change (switch, count, semitone), and the add functions append fields in display order.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

const char* yes_no(bool on) { return on ? "Yes" : "No"; }

// Ignores the step's size and sign: left, right and a Shift step of 10 each flip the value once.
Field switch_field(const char* label, bool& value, int column) {
  return Field{label, yes_no(value), [&value](int) { value = !value; }, column};
}

template <typename T>
Field count_field(const char* label, std::string shown, T& value, int factor, int lo, int hi, int column) {
  return Field{label, std::move(shown),
               [&value, factor, lo, hi](int step) {
                 // Summed in int and clamped before the cast back, so a small unsigned T can't
                 // wrap: a volume of 3 with step -1 and factor 5 gives -2, stored as 0.
                 const int next = std::clamp(static_cast<int>(value) + step * factor, lo, hi);
                 value = static_cast<T>(next);
               },
               column};
}

// The same in float, without the cast, and for column 0 alone.
Field float_count_field(const char* label, std::string shown, float& value, float factor, float lo, float hi) {
  return Field{label, std::move(shown),
               [&value, factor, lo, hi](int step) { value = std::clamp(value + step * factor, lo, hi); }, 0};
}

Field semitone_field(const char* label, std::string shown, float& value, float lo, float hi) {
  return Field{label, std::move(shown),
               [&value, lo, hi](int step) {
                 // A step multiplies by the twelfth root of 2: 440 Hz goes to about 466 with step
                 // 1 and to 880 with step 12. After a clamp at either end, stepping back doesn't
                 // return to the earlier value.
                 value = std::clamp(static_cast<float>(value * std::pow(2.0, step / 12.0)), lo, hi);
               },
               0};
}

std::string decimal(int value) { return std::to_string(value); }

// Indexed by the number of the voice's pitch mode, so the order here must follow that enum.
constexpr std::array<const char*, 3> kPitchNames = {"Original notes", "Fixed note", "Sweep"};
constexpr std::array<const char*, 4> kWaveNames = {"Sine", "Half sine", "Abs sine", "Quarter"};

void add_operator_fields(std::vector<Field>& fields, sound::OplOperator& op, int column) {
  // The mask keeps the index inside the four names whatever `wave` holds.
  fields.push_back(Field{"Wave", kWaveNames[op.wave & 3u],
                         [&op](int step) { op.wave = static_cast<uint8_t>((((op.wave + step) % 4) + 4) % 4); },
                         column});
  fields.push_back(count_field("Multiple", op.multiple == 0 ? std::string("x0.5") : "x" + decimal(op.multiple),
                               op.multiple, 1, 0, 15, column));
  // The level is an attenuation, so a higher number is quieter: 16 shows as -12.0 dB.
  fields.push_back(count_field("Level", decimal(op.level) + format(" (-%.1f dB)", op.level * 0.75), op.level, 1, 0,
                               63, column));
  fields.push_back(count_field("Attack", decimal(op.attack), op.attack, 1, 0, 15, column));
  fields.push_back(count_field("Decay", decimal(op.decay), op.decay, 1, 0, 15, column));
  fields.push_back(count_field("Sustain", decimal(op.sustain) + format(" (-%.0f dB)", op.sustain * 3.0), op.sustain,
                               1, 0, 15, column));
  fields.push_back(count_field("Release", decimal(op.release), op.release, 1, 0, 15, column));
  fields.push_back(switch_field("Hold", op.sustained, column));
  fields.push_back(count_field("Key scaling", decimal(op.scale_level), op.scale_level, 1, 0, 3, column));
  fields.push_back(switch_field("Rate scaling", op.scale_rate, column));
  fields.push_back(switch_field("Vibrato", op.vibrato, column));
  fields.push_back(switch_field("Tremolo", op.tremolo, column));
}

}  // namespace

void add_engine_fields(std::vector<Field>& fields, sound::EngineVoice& engine, float& preview_hz) {
  fields.push_back(switch_field("Enabled", engine.enabled, 0));
  fields.push_back(semitone_field("Pitch", format("x%.3f of the original note", engine.ratio), engine.ratio,
                                  0.0625f, 16.0f));
  fields.push_back(float_count_field("Transpose", format("%+.0f semitones", engine.transpose), engine.transpose, 1.0f,
                                     -48.0f, 48.0f));
  // Five percent a step, so a Shift step of 10 moves it by 50.
  fields.push_back(count_field("Volume", decimal(engine.volume) + "%", engine.volume, 5, 0, 100, 0));
  // This note belongs to the editor and not to `engine`, so changing it doesn't make the bank
  // count as changed.
  fields.push_back(semitone_field("Preview note", format("%.0f Hz (the original's engine note)", preview_hz),
                                  preview_hz, 20.0f, 2000.0f));
}

void add_voice_fields(std::vector<Field>& fields, sound::SfxVoice& voice, bool original_known) {
  using Pitch = sound::SfxVoice::Pitch;
  fields.push_back(switch_field("Enabled", voice.enabled, 0));
  // Only the index is clamped, to stay within the three names; the voice keeps its value.
  const int mode = std::clamp(static_cast<int>(voice.pitch), 0, 2);
  std::string shown = kPitchNames[static_cast<size_t>(mode)];
  if (voice.pitch == Pitch::original && !original_known) shown += " (unknown here)";
  fields.push_back(Field{"Pitch", shown,
                         [&voice](int step) {
                           const int m = static_cast<int>(voice.pitch);
                           // Only the step's sign counts, so Shift moves one mode too. Adding 2
                           // modulo 3 goes one back without a negative number: 0 becomes 2.
                           voice.pitch = static_cast<Pitch>(step > 0 ? (m + 1) % 3 : (m + 2) % 3);
                         },
                         0});
  fields.push_back(float_count_field("Transpose", format("%+.0f semitones", voice.transpose), voice.transpose, 1.0f,
                                     -48.0f, 48.0f));
  // The label alone depends on the mode. The field is listed in all modes, so changing Pitch
  // doesn't shift the fields after it.
  fields.push_back(semitone_field(voice.pitch == Pitch::sweep ? "From" : "Note", format("%.1f Hz", voice.hz), voice.hz,
                                  20.0f, 6000.0f));
  fields.push_back(semitone_field("To", format("%.1f Hz", voice.to_hz), voice.to_hz, 20.0f, 6000.0f));
  fields.push_back(float_count_field(
      "Length", voice.time_ms > 0.0f ? format("%.0f ms", voice.time_ms) : std::string("until the game stops it"),
      voice.time_ms, 10.0f, 0.0f, 10000.0f));
  fields.push_back(switch_field("Retrigger", voice.retrigger, 0));
  fields.push_back(count_field("Volume", decimal(voice.volume) + "%", voice.volume, 5, 0, 100, 0));
}

void add_patch_fields(std::vector<Field>& fields, sound::OplPatch& patch) {
  fields.push_back(count_field("Feedback", decimal(patch.feedback), patch.feedback, 1, 0, 7, 0));
  fields.push_back(Field{"Connection", patch.additive ? "Additive (both heard)" : "FM (mod -> car)",
                         [&patch](int) { patch.additive = !patch.additive; }, 0});
  // Columns 1 and 2 get the same fields in the same order, so they line up side by side.
  add_operator_fields(fields, patch.mod, 1);
  add_operator_fields(fields, patch.car, 2);
}

}  // namespace zolta::sfx
