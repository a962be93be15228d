// The Macintosh version's digitized sounds ('snd ' and 'INST' resources) as
// 16-bit samples, and the table of which Macintosh sound stands for which DOS sound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/mac_files.h"
#include "assets/resource_fork.h"

namespace zolta::assets {

inline constexpr double kMacSampleRate = 11127.272727272728;

struct MacSound {
  uint32_t type = 0;  // 'snd ' or 'INST'
  int16_t id = 0;
  std::string name;
  std::vector<int16_t> samples;  // mono
  uint32_t bits = 8;             // bits per source sample
  double rate = 0;               // playback rate in Hz
  double decoded_rate = 0;       // the rate the resource states
  uint32_t base_note = 60;
  uint64_t loop_start = 0;  // 0 with loop_end 0: no loop
  uint64_t loop_end = 0;    // sample after the loop's last one
  bool header_valid = false;
};

struct MacSoundUse {
  std::string_view mac_name;  // Macintosh resource name
  std::string_view use;       // when the DOS game plays it
  int32_t channel = 0;
  double rate = 0;     // Hz
  double seconds = 0;  // play time before the fade; 0 = no limit
  std::optional<std::string_view> dos_name;  // absent for a row that only documents a use
};

extern const std::array<MacSoundUse, 23> kUses;

std::optional<MacSound> decode_snd(std::span<const uint8_t> data, int16_t id, std::string_view name,
                                   std::string* error);
std::optional<MacSound> decode_inst(std::span<const uint8_t> data, int16_t id, std::string_view name,
                                    std::string* error);
// Every 'snd ' and 'INST' of the fork in order; one warning per failure.
std::vector<MacSound> decode_mac_sounds(const ResourceFork& fork, std::vector<std::string>* warnings);
// The resource fork that holds the game's sounds.
std::optional<ResourceFork> find_zolta_data(const MacFiles& files);

const MacSoundUse* mac_sound_use(std::string_view mac_name);
std::span<const MacSoundUse> mac_sound_uses();
const MacSoundUse* mac_sound_for_dos(std::string_view dos_name);
// Playback rate of the engine sample for the engine's revs.
double mac_engine_rate(double revs);

}  // namespace zolta::assets
