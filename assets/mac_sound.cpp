// Decoding the Macintosh version's 'snd ' and 'INST' resources into 16-bit
// samples, and finding the data file that holds them.
#include <algorithm>
#include <cmath>

#include "assets/byte_source.h"
#include "assets/mac_sound.h"

namespace zolta::assets {
namespace {

constexpr uint32_t kSnd = fourcc("snd ");
constexpr uint32_t kInst = fourcc("INST");
constexpr uint16_t kSoundCommandWithOffset = 0x8050;  // soundCmd or bufferCmd with the data-offset flag
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kSndBaseNote = 60;
constexpr uint32_t kInstBaseNote = 37;

std::optional<MacSound> failed(std::string* error, const char* reason) {
  if (error) *error = reason;
  return std::nullopt;
}

// Moves an unsigned byte, with silence at 0x80, to a signed 16-bit sample: 0x00 gives -32768, 0x80
// gives 0 and 0xFF gives 32512.
int16_t sample_from_byte(uint8_t b) { return static_cast<int16_t>(static_cast<uint16_t>((b << 8) ^ 0x8000)); }

}  // namespace

std::optional<MacSound> decode_snd(std::span<const uint8_t> data, int16_t id, std::string_view name,
                                   std::string* error) {
  const uint64_t n = data.size();
  const uint8_t* p = data.data();
  // Six bytes cover the fixed reads of both formats: the count at 2 in format 1 and the command
  // count at 4 in format 2.
  if (n <= 5) return failed(error, "'snd ' too short");
  uint64_t at = 0;
  switch (be16(p)) {
    case 2:
      at = 4;
      break;
    case 1:
      // Format 1 has a list of 6-byte data types before its commands. One entry puts the command
      // count at 4 + 6 = 10.
      at = 4 + 6 * uint64_t{be16(p + 2)};
      if (at + 2 > n) return failed(error, "'snd ' truncated");
      break;
    default:
      return failed(error, "'snd ' of an unknown format");
  }
  const uint32_t commands = be16(p + at);
  uint64_t header = 0;
  bool found = false;
  for (uint64_t i = 0, cmd = at + 2; i < commands && cmd + 8 <= n; ++i, cmd += 8) {
    // Clearing the lowest bit lets one comparison accept both 0x8050 and 0x8051. The command's
    // last 4 bytes then hold the sound header's offset from the start of the resource.
    if ((be16(p + cmd) & ~1u) == kSoundCommandWithOffset) {
      header = be32(p + cmd + 4);
      found = true;
      break;
    }
  }
  if (!found || header == 0 || header + 22 > n) return failed(error, "'snd ' has no sampled sound");

  MacSound sound;
  sound.type = kSnd;
  sound.id = id;
  sound.name = std::string(name);
  // The rate is 16.16 fixed point: 0x2B110000 / 65536 is 11025 Hz.
  sound.rate = sound.decoded_rate = be32(p + header + 8) / 65536.0;
  sound.base_note = p[header + 21] != 0 ? p[header + 21] : kSndBaseNote;
  sound.header_valid = true;

  uint64_t channels = 1;
  uint64_t bytes_per_sample = 1;
  uint64_t stated = 0;
  uint64_t start = 0;
  switch (p[header + 20]) {
    case 0x00:
      // The standard header has its sample count at 4. The extended one keeps the channel count
      // there and its frame count at 22.
      stated = be32(p + header + 4);
      start = header + 22;
      break;
    case 0xFF:
      if (header + 64 > n) return failed(error, "'snd ' truncated");
      // At least one channel, since frame_bytes is a divisor below.
      channels = std::max<uint64_t>(be32(p + header + 4), 1);
      stated = be32(p + header + 22);
      bytes_per_sample = be16(p + header + 48) == 16 ? 2 : 1;
      start = header + 64;
      break;
    default:
      return failed(error, "compressed 'snd ' (not supported)");
  }
  // A non-zero first field is a pointer to samples kept elsewhere, so nothing after the header
  // could be used.
  if (be32(p + header) != 0 || channels > kMaxChannels) return failed(error, "'snd ' data not in the resource");

  const uint64_t frame_bytes = channels * bytes_per_sample;
  // A stated count beyond the data is cut to what is there: with 100 bytes left, 16-bit stereo has
  // 4-byte frames and gives at most 25. The subtraction can't wrap, as the header checks put start
  // at or before n.
  const uint64_t frames = std::min(stated, (n - start) / frame_bytes);
  sound.bits = static_cast<uint32_t>(8 * bytes_per_sample);
  sound.samples.resize(static_cast<size_t>(frames));
  for (uint64_t f = 0; f < frames; ++f) {
    const uint8_t* frame = p + start + f * frame_bytes;
    int32_t sum = 0;
    for (uint64_t c = 0; c < channels; ++c) {
      sum += bytes_per_sample == 2 ? static_cast<int16_t>(be16(frame + 2 * c)) : sample_from_byte(frame[c]);
    }
    // Channels are averaged into mono. Eight samples of at most 32768 in size sum to 262144, well
    // within int32_t.
    sound.samples[static_cast<size_t>(f)] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
  }
  const uint64_t loop_start = be32(p + header + 12);
  const uint64_t loop_end = be32(p + header + 16);
  // A loop must span at least two frames and end within the decoded ones; otherwise the sound has
  // none.
  if (loop_start + 1 < loop_end && loop_end <= frames) {
    sound.loop_start = loop_start;
    sound.loop_end = loop_end;
  }
  return sound;
}

std::optional<MacSound> decode_inst(std::span<const uint8_t> data, int16_t id, std::string_view name,
                                    std::string* error) {
  const uint64_t n = data.size();
  const uint8_t* p = data.data();
  if (n <= 7) return failed(error, "INST shorter than its header");
  if (p[0] == 'H' && p[1] == 'C' && p[2] == 'O' && p[3] == 'M') {
    return failed(error, "HCOM-compressed INST (not supported)");
  }
  MacSound sound;
  sound.type = kInst;
  sound.id = id;
  sound.name = std::string(name);
  sound.bits = 8;
  sound.rate = sound.decoded_rate = kMacSampleRate;
  sound.base_note = kInstBaseNote;
  sound.header_valid = true;
  // These defaults hold when the header proves invalid: every byte after it becomes a sample at
  // the standard rate, without a loop, and header_valid tells the caller.
  uint64_t count = n - 8;

  const uint32_t loop_start = be16(p);
  const uint32_t loop_end = be16(p + 2);
  const uint32_t note = p[4];
  const uint32_t length = be16(p + 6);
  sound.header_valid = p[5] == 0 && note <= 96 && length <= n - 8;
  if (sound.header_valid && (loop_start != 0 || loop_end != 0)) {
    sound.header_valid = loop_start < loop_end && loop_end <= n - 8;
  }
  if (sound.header_valid) {
    sound.base_note = note != 0 ? note : kInstBaseNote;
    // The rate halves for each octave the note lies above 37: note 49 gives 2^(-12/12), half of
    // kMacSampleRate, and note 25 gives double.
    sound.rate = sound.decoded_rate =
        kMacSampleRate * std::pow(2.0, (static_cast<double>(kInstBaseNote) - sound.base_note) / 12.0);
    // With a loop, all bytes are kept and the stated length is ignored, so loop_end, checked
    // against n - 8, stays within the samples. Without one, a non-zero length cuts off the bytes
    // after it.
    if (loop_start != 0) {
      sound.loop_start = loop_start;
      sound.loop_end = loop_end;
    } else if (length != 0) {
      count = length;
    }
  }
  sound.samples.resize(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) sound.samples[static_cast<size_t>(i)] = sample_from_byte(p[8 + i]);
  return sound;
}

// A resource that doesn't decode becomes a warning, if the caller wants them, and the rest go on.
std::vector<MacSound> decode_mac_sounds(const ResourceFork& fork, std::vector<std::string>* warnings) {
  std::vector<MacSound> sounds;
  for (const Resource& resource : fork.resources) {
    if (resource.type != kSnd && resource.type != kInst) continue;
    const std::string name = resource.name.value_or("");
    std::string reason;
    auto sound = resource.type == kSnd ? decode_snd(fork.data(resource), resource.id, name, &reason)
                                       : decode_inst(fork.data(resource), resource.id, name, &reason);
    if (!sound) {
      if (warnings) {
        warnings->push_back(fourcc_string(resource.type) + " " + std::to_string(resource.id) + " '" + name +
                            "': " + reason);
      }
      continue;
    }
    if (sound->type == kInst && !name.empty()) {
      // Only rate is replaced for a known name; decoded_rate keeps the value worked out from the
      // header.
      if (const MacSoundUse* use = mac_sound_use(name)) sound->rate = use->rate;
    }
    sounds.push_back(std::move(*sound));
  }
  return sounds;
}

// Goes from the likely to the costly: the known name, then type and creator, then every file. Each
// candidate must hold an INST resource, so a file of the right name without instruments doesn't
// end the search.
std::optional<ResourceFork> find_zolta_data(const MacFiles& files) {
  auto has_inst = [](const std::optional<ResourceFork>& fork) { return fork && !fork->of_type(kInst).empty(); };
  if (auto fork = files.resources("ZOLTA!.Data"); has_inst(fork)) return fork;
  if (const MacFile* file = files.find_type(fourcc("DATA"), fourcc("ZOLT"))) {
    if (auto fork = files.resources(*file); has_inst(fork)) return fork;
  }
  for (const MacFile& file : files.files) {
    // Every file is tried: read whole only a fork whose type list names instruments.
    if (file.rsrc_size == 0 || !files.may_hold_type(file, kInst)) continue;
    if (auto fork = files.resources(file); has_inst(fork)) return fork;
  }
  return std::nullopt;
}

}  // namespace zolta::assets
