/*
 * Mixes recorded samples into a float block. A start looks the name up in the sound table and adds
 * a voice, a stop only sets that voice's target level to zero, and render adds the voices to the
 * output and drops those that have finished. The engine is a separate looped voice with its own
 * fade in and out. Voices point into sounds_, so that vector must stay unchanged after
 * construction. Levels move only while samples are rendered, so a fade needs further render calls
 * to complete.
 */
#include "sound/mac_backend.h"

#include <algorithm>
#include <cmath>

namespace zolta::sound {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_loop(const assets::MacSound& s) { return s.loop_start < s.loop_end; }

// One output sample of a voice; moves it on.
float next_sample(MacBackend::Voice& v) {
  const std::vector<int16_t>& samples = v.sound->samples;
  const auto n = static_cast<double>(samples.size());
  if (v.position >= n) return 0.0f;
  const auto i = static_cast<size_t>(v.position);
  const double s0 = samples[i];
  const double s1 = i + 1 < samples.size() ? samples[i + 1] : s0;
  const auto value = static_cast<float>((s0 + (s1 - s0) * (v.position - static_cast<double>(i))) * MacBackend::kScale *
                                        v.gain);
  v.position += v.step;
  if (v.loop) {
    // A loop that ends past the samples ends with them; a step longer than the loop
    // wraps as often as it needs, so a looped voice never runs off its sound.
    double start = 0, end = n;
    // Loop points count only when they start inside the samples; otherwise the whole sound loops.
    // Either way end - start stays above zero, as fmod needs.
    if (has_loop(*v.sound) && static_cast<double>(v.sound->loop_start) < n) {
      start = static_cast<double>(v.sound->loop_start);
      end = std::min(n, static_cast<double>(v.sound->loop_end));
    }
    // With a loop from 100 to 110, position 125 becomes 100 + fmod(25, 10) = 105; the fractional
    // part survives, so the pitch stays even.
    if (v.position >= end) v.position = start + std::fmod(v.position - start, end - start);
  }
  if (v.gain < v.target) v.gain = std::min(v.target, v.gain + MacBackend::kFadeStep);
  else if (v.gain > v.target) v.gain = std::max(v.target, v.gain - MacBackend::kFadeStep);
  return value;
}

bool finished(const MacBackend::Voice& v) {
  return v.position >= static_cast<double>(v.sound->samples.size()) || (v.target <= 0 && v.gain <= 0);
}

}  // namespace

MacBackend::MacBackend(std::vector<assets::MacSound> sounds, int rate) : sounds_(std::move(sounds)), rate_(rate) {}

const assets::MacSound* MacBackend::find(std::string_view name) const {
  for (const assets::MacSound& s : sounds_) {
    if (!s.samples.empty() && same_ignoring_case(s.name, name)) return &s;
  }
  return nullptr;
}

bool MacBackend::covers(std::string_view name) const {
  const assets::MacSoundUse* row = assets::mac_sound_for_dos(name);
  return row != nullptr && find(row->mac_name) != nullptr;
}

void MacBackend::start(std::string_view name, const SpeakerProgram*) {
  const assets::MacSoundUse* row = assets::mac_sound_for_dos(name);
  const assets::MacSound* sound = row != nullptr ? find(row->mac_name) : nullptr;
  if (sound == nullptr) return;
  // A restart replaces the old voice, even one still fading, so a name has at most one voice.
  std::erase_if(voices_, [&](const Voice& v) { return v.name == name; });
  Voice v;
  v.name = std::string(name);
  v.sound = sound;
  // A table rate of 11025 at an output rate of 44100 gives a step of 0.25.
  v.step = row->rate / rate_;
  v.seconds = row->seconds;
  v.loop = row->seconds == 0 && has_loop(*sound);
  v.gain = 1;
  v.target = 1;
  voices_.push_back(std::move(v));
}

void MacBackend::stop(std::string_view name) {
  for (Voice& v : voices_) {
    if (v.name == name) v.target = 0;
  }
}

bool MacBackend::playing(std::string_view name) const {
  // A voice that is fading out no longer counts as playing.
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.name == name && v.target > 0; });
}

void MacBackend::engine(const Engine& e) {
  // An engine switched on again during its fade-out keeps its voice and position; only the target
  // goes back up.
  if (e.on && !has_engine_) {
    if (const assets::MacSound* sound = find("engine")) {
      engine_ = Voice{};
      engine_.name = "engine";
      engine_.sound = sound;
      engine_.loop = true;
      engine_.gain = 0;
      engine_.target = 1;
      has_engine_ = true;
    }
  }
  if (!has_engine_) return;
  engine_.target = e.on ? 1.0f : 0.0f;
  engine_.step = assets::mac_engine_rate(e.revs) / rate_;
}

void MacBackend::render(float* out, int count) {
  const double tick = 1.0 / rate_;
  for (Voice& v : voices_) {
    for (int i = 0; i < count; ++i) {
      out[i] += next_sample(v);
      if (v.seconds > 0) {
        v.seconds -= tick;
        // Running out of time starts the fade rather than cutting the voice off, which would
        // click.
        if (v.seconds <= 0) v.target = 0;
      }
    }
  }
  std::erase_if(voices_, finished);
  if (!has_engine_) return;
  for (int i = 0; i < count; ++i) out[i] += next_sample(engine_);
  if (engine_.target <= 0 && engine_.gain <= 0) has_engine_ = false;
}

}  // namespace zolta::sound
