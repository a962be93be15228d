/*
 * Drives the FM music from points the running game's code reaches, not from the mixer's start and
 * stop calls. CPU watches queue the cues, and render applies the queue to the driver before it
 * mixes the driver's samples in, so a cue takes effect at the start of a block. The queue has a
 * fixed limit and drops new cues until take or apply empties it.
 */
#include "sound/pc98_backend.h"

#include "host/machine.h"

namespace zolta::sound {

Pc98MusicCues::Pc98MusicCues(host::Machine& machine) : machine_(machine) {
  for (size_t i = 0; i < kCues.size(); ++i) {
    const Pc98CueSite& site = kCues[i];
    watches_[i] = machine_.cpu.add_watch(kCueSegmentLinear + site.offset, [this, &site](host::Cpu&) { seen(site); });
  }
}

Pc98MusicCues::~Pc98MusicCues() {
  // The watch callbacks hold this object's address, so they must be gone before it is.
  for (const uint64_t id : watches_) machine_.cpu.remove_watch(id);
}

void Pc98MusicCues::seen(const Pc98CueSite& site) {
  const host::Cpu& cpu = machine_.cpu;
  const size_t length = site.signature[0] == 0xE8 && site.signature[3] == 0 ? 3 : 4;
  const uint32_t base = (static_cast<uint32_t>(cpu.regs.cs) << 4) + site.offset;
  for (size_t i = 0; i < length; ++i) {
    if (machine_.memory.data[(base + i) & host::Memory::kMask] != site.signature[i]) return;
  }
  if (queue_.size() >= kMaxCues) return;
  queue_.push_back({machine_.emulated_ns(), site.cue});
}

void Pc98MusicCues::take(std::vector<Pc98Cue>& out) {
  out.insert(out.end(), queue_.begin(), queue_.end());
  queue_.clear();
}

void Pc98MusicCues::apply(Pc98Sound& sound) {
  for (const Pc98Cue& cue : queue_) {
    // Cue 0104h has high byte 1 and plays song 4, the menu tune; 0000h is a stop.
    if ((cue.cue >> 8) == 1) {
      sound.play(static_cast<Pc98Song>(cue.cue & 0xFF));
    } else if (sound.playing()) {
      sound.stop();
    }
  }
  queue_.clear();
}

Pc98Backend::Pc98Backend(host::Machine& machine, std::unique_ptr<Pc98Sound> sound)
    : sound_(std::move(sound)), cues_(machine) {}

void Pc98Backend::start(std::string_view, const SpeakerProgram*) {}
void Pc98Backend::stop(std::string_view) {}
void Pc98Backend::engine(const Engine&) {}

bool Pc98Backend::covers(std::string_view name) const {
  const std::optional<game::Sfx> sfx = game::sfx_from_name(name);
  return sfx && Pc98Sound::song_for(*sfx).has_value();
}

bool Pc98Backend::playing(std::string_view name) const {
  const std::optional<game::Sfx> sfx = game::sfx_from_name(name);
  if (!sfx) return false;
  const std::optional<Pc98Song> song = Pc98Sound::song_for(*sfx);
  return song && sound_->playing() && sound_->current() == song;
}

void Pc98Backend::render(float* out, int count) {
  cues_.apply(*sound_);
  if (count <= 0) return;
  // Pc98Sound::render overwrites its buffer, so a separate one preserves what is already mixed
  // into out.
  buffer_.resize(static_cast<size_t>(count));
  sound_->render(buffer_.data(), count);
  for (int i = 0; i < count; ++i) out[i] += buffer_[static_cast<size_t>(i)];
}

}  // namespace zolta::sound
