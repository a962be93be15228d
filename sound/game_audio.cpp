#include "sound/game_audio.h"

#include <algorithm>

namespace zolta::sound {

using game::Sfx;
using game::SfxKind;

GameAudio::GameAudio(host::Machine& machine, int rate, const Sources& sources)
    : events_(machine), rate_(rate), sources_(sources) {
  for (SfxBackend* b : {sources.effects, sources.music, sources.fallback}) {
    if (b != nullptr && std::find(backends_.begin(), backends_.end(), b) == backends_.end()) backends_.push_back(b);
  }
  block_events_.reserve(64);
}

GameAudio::Route GameAudio::route(Sfx sfx) const {
  const char* name = game::sfx_name(sfx);
  if (name == nullptr) name = "";
  if (sfx == Sfx::title_tune || sfx == Sfx::win_tune) {
    if (sources_.music_off) return {false, nullptr};
    if (sources_.music != nullptr && sources_.music->covers(name)) return {false, sources_.music};
    if (sources_.effects_off) return {true, nullptr};
  }
  if (sources_.effects_off) return {false, nullptr};
  if (sources_.effects == nullptr) return {true, nullptr};
  if (sources_.effects->covers(name)) return {false, sources_.effects};
  if (sources_.fallback != nullptr && sources_.fallback->covers(name)) return {false, sources_.fallback};
  return {true, nullptr};
}

bool GameAudio::speaker_open() const {
  const std::optional<Sfx> current = noise_slot_ ? noise_slot_ : sequence_slot_;
  return !current || route(*current).speaker;
}

const SpeakerProgram* GameAudio::original(Sfx sfx) {
  const auto index = static_cast<size_t>(sfx);
  if (index >= programs_.size()) return nullptr;
  std::optional<SpeakerProgram>& cached = programs_[index];
  if (!cached) {
    game::SoundEvents::Program program = events_.program(sfx);
    // Nothing yet: the game may not be in memory, so the next call asks again.
    if (program.steps.empty() && program.pulses.empty()) return nullptr;
    SpeakerProgram& p = cached.emplace();
    p.loop = program.loop;
    p.steps.reserve(program.steps.size());
    for (const auto& step : program.steps) p.steps.push_back({step.ticks, step.hz});
  }
  return cached->steps.empty() ? nullptr : &*cached;
}

void GameAudio::render(uint64_t start_ns, const std::vector<int16_t>& speaker, std::vector<float>& out) {
  out.assign(speaker.size(), 0.0f);
  block_events_.clear();
  if (!events_.game_loaded()) {
    // Not the build whose sound code is known (or no game in memory yet): its calls
    // aren't recognised and its sound switch can't be read, so the speaker is heard as
    // it is, and nothing else.
    muted_ = false;
    events_.take(block_events_);
    for (size_t j = 0; j < speaker.size(); ++j) out[j] = static_cast<float>(speaker[j]) / 32768.0f;
    return;
  }
  const bool enabled = events_.enabled();
  if (!enabled && !muted_) {
    // The game just switched its sound off: whatever a backend plays ends now.
    for (int i = 0; i < game::kSfxCount; ++i) {
      const auto sfx = static_cast<Sfx>(i);
      if (SfxBackend* b = route(sfx).backend) b->stop(game::sfx_name(sfx));
    }
  }
  muted_ = !enabled;
  events_.take(block_events_);
  continuous();
  const int n = static_cast<int>(speaker.size());
  int p = 0;
  for (const game::SoundEvent& event : block_events_) {
    const uint64_t d = event.time_ns > start_ns ? event.time_ns - start_ns : 0;
    const double at = static_cast<double>(rate_) * static_cast<double>(d) / 1e9;
    const int i = std::max(p, static_cast<int>(std::min(at, static_cast<double>(n))));
    mix(speaker, out, p, i);
    apply(event);
    p = i;
  }
  mix(speaker, out, p, n);
}

void GameAudio::mix(const std::vector<int16_t>& speaker, std::vector<float>& out, int from, int to) {
  if (from >= to) return;
  if (speaker_open()) {
    for (int j = from; j < to; ++j) out[static_cast<size_t>(j)] += static_cast<float>(speaker[static_cast<size_t>(j)]) / 32768.0f;
  }
  for (SfxBackend* b : backends_) b->render(out.data() + from, to - from);
  if (muted_) std::fill(out.begin() + from, out.begin() + to, 0.0f);
}

void GameAudio::apply(const game::SoundEvent& event) {
  const Sfx sfx = event.sfx;
  const SfxKind kind = game::sfx_kind(sfx);
  std::optional<Sfx>* slot = nullptr;
  if (kind == SfxKind::sequence) slot = &sequence_slot_;
  if (kind == SfxKind::noise) slot = &noise_slot_;
  // A cue with a speaker program is a countdown tone that the game's sequence player
  // sounds: it holds the sequence slot while the player plays it.
  if (kind == SfxKind::cue && original(sfx) != nullptr) slot = &sequence_slot_;
  if (slot != nullptr) {
    if (event.start) *slot = sfx;
    else if (*slot == sfx) slot->reset();
  }
  // The continuous step drives these.
  if (sfx == Sfx::engine || sfx == Sfx::skid || sfx == Sfx::siren || kind == SfxKind::held || muted_) return;
  SfxBackend* b = route(sfx).backend;
  if (b == nullptr) return;
  const char* name = game::sfx_name(sfx);
  if (name == nullptr) return;
  if (event.start) {
    b->start(name, original(sfx));
  } else if (kind != SfxKind::cue && original(sfx) != nullptr) {
    b->stop(name);  // a cue, and a sound without a program of its own, play on to their end
  }
}

SfxBackend* GameAudio::engine_backend(const char* name) const {
  if (sources_.effects_off || sources_.effects == nullptr) return nullptr;
  if (sources_.effects->covers(name)) return sources_.effects;
  if (sources_.fallback != nullptr && sources_.fallback->covers(name)) return sources_.fallback;
  return nullptr;
}

void GameAudio::continuous() {
  const game::SoundEvents::EngineState s = events_.engine();
  if (SfxBackend* b = engine_backend("engine")) {
    bool on = true;
    // A helicopter played on the engine's backend silences the engine.
    if (events_.requested(Sfx::helicopter)) on = b != engine_backend("helicopter");
    on = on && s.running && !muted_;
    b->engine({on, s.pitch_hz, s.revs, s.flag, s.value});
  }
  for (const Sfx x : {Sfx::skid, Sfx::siren, Sfx::horn, Sfx::helicopter}) {
    SfxBackend* b = route(x).backend;
    if (b == nullptr) continue;
    const char* name = game::sfx_name(x);
    if (events_.requested(x) && !muted_) {
      if (!b->playing(name)) b->start(name, original(x));
    } else if (b->playing(name)) {
      b->stop(name);
    }
  }
}

}  // namespace zolta::sound
