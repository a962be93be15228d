/*
 * Plays the PC-98 music by running the game's own FM driver on a small emulated machine with an FM
 * chip. The create functions find the driver in the EXE, check it, copy it into memory and run its
 * initialisation. After that play and stop call its command entry, while render produces chip
 * samples, runs the timer entry when the chip raises its interrupt, and resamples to the output
 * rate. All driver calls go through run, which limits their cycles; one that doesn't return in
 * time puts the object in a failed state that nothing here clears.
 */
#include "sound/pc98_sound.h"

#include <algorithm>
#include <cstring>

#include "assets/pc98_files.h"

namespace zolta::sound {
namespace {

struct Pattern {
  uint16_t offset;
  std::vector<uint8_t> bytes;
};

// find_driver takes the timer pattern by its index, 2, so the order matters. Each pattern must
// also lie within kDriverSize, the only bound matches_at checks.
const std::array<Pattern, 5>& patterns() {
  static const std::array<Pattern, 5> kPatterns = {{
      {Pc98Sound::kInitEntry, {0x1E, 0x0E, 0x1F, 0xBA, 0x88, 0x01, 0xEC, 0xFE, 0xC0}},
      {Pc98Sound::kCommandEntry, {0x1E, 0x06, 0x60, 0x8C, 0xCB, 0x8E, 0xDB, 0x8E, 0xC3, 0x80, 0x3E, 0xB1, 0x02, 0x00}},
      {Pc98Sound::kTimerEntry, {0xFB, 0x60, 0x1E, 0x06, 0xFC, 0x0E, 0x1F, 0x0E, 0x07, 0xBA, 0x88, 0x01, 0xEC, 0xA8, 0x02}},
      {Pc98Sound::kTrackEnd, {0x8B, 0x75, 0x0C, 0x23, 0xF6, 0x75, 0xF4, 0xBE, 0x67, 0x00}},
      {Pc98Sound::kBusyWait, {0x50, 0xEC, 0xD0, 0xE0, 0x72, 0xFB, 0x58, 0xC3}},
  }};
  return kPatterns;
}

bool matches_at(std::span<const uint8_t> image, size_t position) {
  // Subtracting after the first test keeps a huge position from overflowing the sum.
  if (position > image.size() || image.size() - position < Pc98Sound::kDriverSize) return false;
  for (const Pattern& p : patterns()) {
    if (!std::equal(p.bytes.begin(), p.bytes.end(), image.begin() + static_cast<ptrdiff_t>(position + p.offset))) {
      return false;
    }
  }
  return true;
}

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Four records {L, a, b, c} one after the other from 02B4h, ending exactly at 11B1h.
bool song_table_sound(std::span<const uint8_t> driver) {
  size_t at = Pc98Sound::kSongTable;
  for (int i = 0; i < 4; ++i) {
    if (at + 8 > Pc98Sound::kInitEntry) return false;
    const uint16_t length = word_at(driver, at);
    // Each record must hold at least 32 bytes, offsets a and b must fall inside it, and c must
    // leave room for 24 more bytes. The minimum length also guarantees that the walk moves
    // forward.
    if (length < 32 || word_at(driver, at + 2) >= length || word_at(driver, at + 4) >= length ||
        word_at(driver, at + 6) + 24u > length) {
      return false;
    }
    at += length;
    if (i < 3 && at >= Pc98Sound::kInitEntry) return false;
  }
  return at == Pc98Sound::kInitEntry;
}

// Segment 0050h times 16 is linear 500h; the two constants name the same place and must change
// together.
constexpr uint16_t kReturnSegment = 0x0050;
constexpr uint32_t kReturnLinear = 0x500;
constexpr int64_t kSliceCycles = 100'000;

}  // namespace

const char* pc98_song_name(Pc98Song song) {
  switch (song) {
    case Pc98Song::title: return "title";
    case Pc98Song::winner: return "winner";
    case Pc98Song::loser: return "loser";
    case Pc98Song::menu: return "menu";
  }
  return "?";
}

// The ratio is the number of chip samples per output sample, and countdown is how much of the
// current output sample is still to be filled. dc_r is the pole of the DC blocker in resample: at
// 48000 Hz it is about 0.9987.
Pc98Sound::Machine::Machine(uint32_t native_rate, int output_rate)
    : cpu(memory, *this),
      chip(FmChip::Type::YM2203, static_cast<int>(native_rate)),
      rate(output_rate),
      ratio(static_cast<double>(native_rate) / output_rate),
      countdown(ratio),
      dc_r(static_cast<float>(1.0 - 62.8318530717958 / output_rate)) {}

uint8_t Pc98Sound::Machine::in8(uint16_t port) {
  if (port == 0x188) return chip.status();
  // The driver reads back what it last wrote, taken from the shadow copy, except for register 0Eh,
  // which reads as all ones.
  if (port == 0x18A) return latch == 0x0E ? 0xFF : shadow[latch];
  return 0;
}

void Pc98Sound::Machine::out8(uint16_t port, uint8_t value) {
  if (port == 0x188) {
    // Access takes two steps: the first port selects a register, and the second writes to the one
    // selected last.
    latch = value;
  } else if (port == 0x18A) {
    shadow[latch] = value;
    chip.write(latch, value);
  }
}

std::optional<size_t> Pc98Sound::find_driver(std::span<const uint8_t> image) {
  if (matches_at(image, kUsualPosition)) return kUsualPosition;
  const std::vector<uint8_t>& timer = patterns()[2].bytes;
  const auto found = std::search(image.begin(), image.end(), timer.begin(), timer.end());
  if (found == image.end()) return std::nullopt;
  const auto at = static_cast<size_t>(found - image.begin());
  if (at < kTimerEntry) return std::nullopt;
  const size_t position = at - kTimerEntry;
  // The driver runs from offset 0 of its own segment, so it has to start on a 16-byte boundary.
  // Only the first timer match is considered.
  if (position % 16 != 0 || !matches_at(image, position)) return std::nullopt;
  return position;
}

std::unique_ptr<Pc98Sound> Pc98Sound::create(const assets::Pc98Files& files, int rate, std::string& error) {
  const std::optional<std::vector<uint8_t>> exe = files.read("ZOLTA.EXE");
  if (!exe) {
    error = "no ZOLTA.EXE in the PC-98 files";
    return nullptr;
  }
  return create(*exe, rate, error);
}

std::unique_ptr<Pc98Sound> Pc98Sound::create(std::span<const uint8_t> exe, int rate, std::string& error) {
  if (rate < 8000 || rate > 384000) {
    error = "unsupported output rate";
    return nullptr;
  }
  if (exe.size() < 32 || exe[0] != 'M' || exe[1] != 'Z') {
    error = "ZOLTA.EXE isn't an EXE file";
    return nullptr;
  }
  // Word 8 of an EXE header is the header's size in paragraphs: 0020h means that the load image
  // starts at byte 512.
  const size_t header = static_cast<size_t>(word_at(exe, 8)) * 16;
  if (header >= exe.size()) {
    error = "ZOLTA.EXE is truncated";
    return nullptr;
  }
  const std::span<const uint8_t> image = exe.subspan(header);
  const std::optional<size_t> position = find_driver(image);
  if (!position) {
    error = "ZOLTA.EXE has no PC-98 FM driver (the PC-98 version 1.02J is needed)";
    return nullptr;
  }
  const std::span<const uint8_t> driver = image.subspan(*position, kDriverSize);
  if (!song_table_sound(driver)) {
    error = "ZOLTA.EXE's FM song list is damaged";
    return nullptr;
  }
  const uint32_t native = FmChip::native_rate_of(FmChip::Type::YM2203);
  auto machine = std::make_unique<Machine>(native, rate);
  std::copy(driver.begin(), driver.end(), machine->memory.data.begin() + kDriverLinear);
  const uint8_t kReturn[] = {0x0F, 0xFF, 0x01, 0xF4};  // escape 01, HLT
  std::copy(std::begin(kReturn), std::end(kReturn), machine->memory.data.begin() + kReturnLinear);
  auto sound = std::make_unique<Pc98Sound>(std::move(machine));
  // The initialisation must return and also set the driver's ready byte; returning alone isn't
  // enough.
  const bool ran = sound->run(kInitEntry, false);
  if (!ran || sound->machine_->memory.data[kDriverLinear + kReadyByte] != 1) {
    error = "the PC-98 FM driver didn't start";
    if (!sound->error_.empty()) error += ": " + sound->error_;
    return nullptr;
  }
  return sound;
}

// The callbacks keep the addresses of the Machine and of this object, so neither may move while
// the CPU can run.
Pc98Sound::Pc98Sound(std::unique_ptr<Machine> machine) : machine_(std::move(machine)) {
  Machine& m = *machine_;
  // The driver is code from the user's files: escape 01 ends a call, every other
  // escape does nothing (no BIOS or DOS service is reachable from here).
  m.cpu.escape = [&m](host::Cpu& cpu, uint8_t number) {
    if (number != 0x01) return;
    m.done = true;
    cpu.stop = true;
  };
  m.cpu.add_watch(kDriverLinear + kTrackEnd, [this](host::Cpu&) { track_end(); });
}

// Sets a lasting failure: run refuses further calls and playing reports false, while render
// carries on with the reset chip.
void Pc98Sound::fail(const char* text) {
  failed_ = true;
  error_ = text;
  machine_->chip.reset();
}

bool Pc98Sound::run(uint16_t entry, bool interrupt) {
  if (failed_) return false;
  Machine& m = *machine_;
  host::Cpu& cpu = m.cpu;
  cpu.regs.ss = 0x2000;
  cpu.regs.sp = 0;
  cpu.regs.flags = 0x0202;
  // An interrupt entry needs flags, CS and IP on the stack, a far call only CS and IP. Either way
  // the driver returns to the stub at 0050:0000, whose escape sets done.
  if (interrupt) cpu.push16(0x0202);
  cpu.push16(kReturnSegment);
  cpu.push16(0x0000);
  cpu.regs.cs = kDriverSegment;
  cpu.regs.ip = entry;
  cpu.halted = false;
  m.done = false;
  // Interrupt calls draw on an allowance that render refills, so a timer routine that runs too
  // long too often fails as a hang does, even if each call is short. Other calls get the full
  // kCallCycles.
  const int64_t budget = interrupt ? std::clamp<int64_t>(allowance_, 0, kCallCycles) : kCallCycles;
  int64_t used = 0;
  while (!m.done && used < budget) used += cpu.run(std::min(kSliceCycles, budget - used));
  if (interrupt) allowance_ -= used;
  if (!m.done) {
    fail("the PC-98 FM driver stopped responding");
    return false;
  }
  return true;
}

// run leaves AX and DX alone, so they can be set first. The command is in AH: 0100h + n plays song
// n, and 0300h stops.
bool Pc98Sound::call(uint16_t ax, uint16_t dx) {
  machine_->cpu.regs.ax = ax;
  machine_->cpu.regs.dx = dx;
  return run(kCommandEntry, false);
}

void Pc98Sound::play(Pc98Song song) {
  const auto n = static_cast<uint8_t>(song);
  if (n < 1 || n > 4) return;
  // The loop counts and the fade belong to the previous song. A finished fade leaves the volume at
  // 0, so without this reset the new song would be silent.
  loops_ = 0;
  counters_.fill(0);
  fade_step_ = 0.0;
  volume_ = 1.0;
  current_ = song;
  call(static_cast<uint16_t>(0x0100 + n), 0);
}

void Pc98Sound::stop() {
  call(0x0300, 0);
  current_.reset();
  loops_ = 0;
}

std::optional<Pc98Song> Pc98Sound::song_for(game::Sfx sfx) {
  if (sfx == game::Sfx::title_tune) return Pc98Song::title;
  if (sfx == game::Sfx::win_tune) return Pc98Song::winner;
  return std::nullopt;
}

bool Pc98Sound::start(game::Sfx sfx) {
  const std::optional<Pc98Song> song = song_for(sfx);
  if (!song) return false;
  play(*song);
  return true;
}

void Pc98Sound::stop(game::Sfx sfx) {
  // A stop for one tune leaves another one playing. The first test matters too: with no current
  // song, an effect without a song would compare equal, as both are empty.
  if (current_ && current_ == song_for(sfx)) stop();
}

void Pc98Sound::fade_out(double seconds) {
  if (!playing() || fade_step_ > 0.0) return;
  // Two seconds at 48000 Hz give a step of 1/96000 per output sample. The lower limit of 1.0 makes
  // a zero or negative time end the fade within one sample.
  fade_step_ = 1.0 / std::max(seconds * machine_->rate, 1.0);
}

bool Pc98Sound::playing() const {
  // The driver's own memory tells whether it plays, so a song that it ends by itself is noticed.
  return !failed_ && machine_->memory.data[kDriverLinear + kPlayingByte] != 0;
}

void Pc98Sound::track_end() {
  const std::vector<uint8_t>& mem = machine_->memory.data;
  const uint16_t di = machine_->cpu.regs.di;
  auto data_word = [&mem](uint32_t record) {
    return static_cast<uint16_t>(mem[kDriverLinear + record + 12] | mem[kDriverLinear + record + 13] << 8);
  };
  auto active = [&data_word](uint32_t record) {
    const uint16_t w = data_word(record);
    return w != 0 && w != kEmptyTrack;
  };
  // DI must point exactly at the start of a track record; anything else isn't counted.
  if (di < kFirstTrack || (di - kFirstTrack) % kTrackSize != 0) return;
  const int k = (di - kFirstTrack) / kTrackSize;
  if (k >= kTracks || !active(di)) return;
  ++counters_[static_cast<size_t>(k)];
  int smallest = -1;
  // The song has looped only as often as its slowest active track: counts of 3, 2 and 2 give 2
  // loops.
  for (int t = 0; t < kTracks; ++t) {
    if (!active(kFirstTrack + static_cast<uint32_t>(t) * kTrackSize)) continue;
    const int c = counters_[static_cast<size_t>(t)];
    if (smallest < 0 || c < smallest) smallest = c;
  }
  loops_ = std::max(smallest, 0);
}

void Pc98Sound::resample(float x) {
  Machine& m = *machine_;
  double share = 1.0;
  while (share > 0.0) {
    // Each chip sample has length 1 and is divided among the output samples it overlaps. With a
    // ratio of 1.5 the first goes entirely into output 0, and the second gives half to output 0
    // and half to output 1.
    const double spent = std::min(m.countdown, share);
    m.accumulator += x * spent;
    m.countdown -= spent;
    share -= spent;
    // The tolerance absorbs rounding, and adding the ratio instead of assigning it carries the
    // remainder over, so the timing doesn't drift.
    if (m.countdown <= 1e-9) {
      const auto v = static_cast<float>(m.accumulator / m.ratio * 0.5);
      // A one-pole high-pass removes the constant offset; it needs the previous input and output,
      // which are kept across calls.
      const float y = m.dc_r * m.dc_out + v - m.dc_in;
      m.dc_in = v;
      m.dc_out = y;
      m.queue.push_back(y);
      m.accumulator = 0.0;
      m.countdown += m.ratio;
    }
  }
}

void Pc98Sound::render(float* out, int count) {
  Machine& m = *machine_;
  if (count <= 0) return;
  // The allowance grows with the audio time rendered and is capped, so a long quiet stretch can't
  // save up an unlimited budget.
  allowance_ = std::min(allowance_ + kAllowancePerSecond * count / m.rate, kCallCycles + kAllowancePerSecond);
  for (int i = 0; i < count; ++i) {
    // Samples left in the queue carry over to the next call, so block sizes needn't match the
    // chip's buffer.
    if (m.read_index >= m.queue.size()) {
      m.queue.clear();
      m.read_index = 0;
      while (m.queue.empty()) {
        // The interrupt is checked once per chip buffer and served before that buffer is rendered,
        // so the driver's register writes are heard in it.
        if (!failed_ && m.chip.irq()) run(kTimerEntry, true);
        m.chip.render(m.chip_buffer.data(), static_cast<int>(m.chip_buffer.size()));
        for (const float x : m.chip_buffer) resample(x);
      }
    }
    out[i] = m.queue[m.read_index++] * static_cast<float>(volume_);
    if (fade_step_ > 0.0) {
      // A leftover below a thousandth of a step is rounding: the fade has ended.
      volume_ = volume_ - fade_step_ < fade_step_ * 1e-3 ? 0.0 : volume_ - fade_step_;
      if (volume_ == 0.0) {
        fade_step_ = 0.0;
        call(0x0300, 0);
        current_.reset();
        loops_ = 0;
      }
    }
  }
}

}  // namespace zolta::sound
