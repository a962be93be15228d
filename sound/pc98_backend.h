// The PC-98 FM music as the mixer's music backend: the cue points in the running DOS
// game (where a tune starts or must end) are watched and applied to the PC-98 driver.
//
// Cue watches sit at linear 40090h + offset (the game's code segment, paragraph 4009h
// after the load at 1000h). Each records its cue only while the game's code there still
// holds its signature (the supported build); "E8 xx yy 00" is a three-byte signature.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sound/pc98_sound.h"
#include "sound/sfx_backend.h"

namespace zolta::host {
class Machine;
}

namespace zolta::sound {

// A time-stamped cue: low byte the song, high byte 1 = play, 0 = stop.
struct Pc98Cue {
  uint64_t time_ns = 0;
  uint16_t cue = 0;
};

struct Pc98CueSite {
  uint16_t offset;  // in the game's code segment
  uint16_t cue;
  std::array<uint8_t, 4> signature;
};

inline constexpr uint32_t kCueSegmentLinear = 0x40090;
inline constexpr size_t kMaxCues = 1024;

inline constexpr std::array<Pc98CueSite, 9> kCues = {{
    {0xC560, 0x0101, {0xE8, 0x0D, 0xCF, 0x00}},  // play title
    {0xC61B, 0x0000, {0xE8, 0x34, 0xCD, 0x00}},  // stop
    {0x0071, 0x0104, {0xE8, 0xAE, 0x89, 0x00}},  // play menu
    {0x00B7, 0x0000, {0x8E, 0xD8, 0x8E, 0xC0}},  // stop
    {0x062F, 0x0000, {0xE8, 0x40, 0xEF, 0x00}},  // stop
    {0xCA10, 0x0103, {0xE8, 0x0E, 0xA6, 0x00}},  // play loser
    {0xCA27, 0x0000, {0x80, 0x3E, 0xFF, 0x2A}},  // stop
    {0xCEBD, 0x0102, {0xE8, 0xB8, 0xC6, 0x00}},  // play winner
    {0xCEC3, 0x0000, {0xE8, 0x8C, 0xC4, 0x00}},  // stop
}};

class Pc98MusicCues {
 public:
  explicit Pc98MusicCues(host::Machine& machine);
  ~Pc98MusicCues();
  Pc98MusicCues(const Pc98MusicCues&) = delete;
  Pc98MusicCues& operator=(const Pc98MusicCues&) = delete;

  // Appends the queued cues to `out` and empties the queue.
  void take(std::vector<Pc98Cue>& out);
  // Plays or stops the sound by each queued cue, in order, and empties the queue.
  void apply(Pc98Sound& sound);

 private:
  void seen(const Pc98CueSite& site);

  host::Machine& machine_;
  std::array<uint64_t, kCues.size()> watches_{};
  std::vector<Pc98Cue> queue_;
};

class Pc98Backend : public SfxBackend {
 public:
  Pc98Backend(host::Machine& machine, std::unique_ptr<Pc98Sound> sound);

  void start(std::string_view name, const SpeakerProgram* program) override;
  void stop(std::string_view name) override;
  bool playing(std::string_view name) const override;
  bool covers(std::string_view name) const override;
  void engine(const Engine& state) override;
  void render(float* out, int count) override;

  Pc98Sound& sound() { return *sound_; }

 private:
  std::unique_ptr<Pc98Sound> sound_;
  Pc98MusicCues cues_;
  std::vector<float> buffer_;
};

}  // namespace zolta::sound
