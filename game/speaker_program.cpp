// The game's own speaker programs, read from its code segment: the sequences that its
// player feeds to the speaker and the pulses of its two noise routines.
#include <algorithm>

#include "game/sound_events.h"
#include "host/machine.h"

namespace zolta::game {
namespace {

// Input clock of the PC's interval timer; a divisor of 1000 gives about 1193 Hz.
constexpr double kTimerHz = 1193181.8;
// Bounds the read, so that data with neither an end mark nor a jump still stops.
constexpr int kMaxEntries = 256;
// The same value has two meanings, told apart by position: as an entry's first word it ends the
// sequence, as its second word it is a silent step.
constexpr uint16_t kEnd = 0xFFFF;
constexpr uint16_t kRest = 0xFFFF;

// "mov word [cs:92A8h], imm16": the garage stores its rev pitch into the engine
// sequence's first divisor; the immediate follows at CS:8BD0.
constexpr uint16_t kGarageStoreAt = 0x8BCB;
// The last two bytes are the address 92A8h, low byte first, which is kEngineSeq + 2. The immediate
// comes straight after these five bytes: 8BCBh + 5 = 8BD0h.
constexpr uint8_t kGarageStore[5] = {0x2E, 0xC7, 0x06, 0xA8, 0x92};
constexpr uint16_t kGaragePitchAt = 0x8BD0;
// "mov ax, imm16" (B8h) of the two countdown tones.
constexpr uint16_t kBeepLoadAt = 0x95AD;
constexpr uint16_t kGoLoadAt = 0x95C9;
constexpr uint8_t kMovAx = 0xB8;

constexpr uint16_t kEngineSeq = 0x92A6;
constexpr uint16_t kSkidSeq = 0x927E;
constexpr uint16_t kSirenSeq = 0x9292;
constexpr uint16_t kTitleSeq = 0x9304;
constexpr uint16_t kWinSeq = 0x92C4;
constexpr uint16_t kBeepSeq = 0x92AE;
constexpr uint16_t kGoSeq = 0x92B4;

}  // namespace

// Divisor 0 counts as 65536, as in the timer itself, so it gives the lowest tone, about 18.2 Hz,
// and no division by zero.
float divisor_hz(uint16_t divisor) {
  return static_cast<float>(kTimerHz / (divisor == 0 ? 65536.0 : static_cast<double>(divisor)));
}

// Entries are pairs of words: ticks, then divisor. A tick count of 0 is a jump back by the second
// word in bytes, counted from the jump entry itself. With one step at 92A6h and a jump at 92AAh
// whose second word is 4, the target is 92A6h and loop becomes 0.
SoundEvents::Program decode_sequence(const std::function<uint16_t(uint16_t)>& read16, uint16_t start) {
  SoundEvents::Program program;
  std::vector<uint16_t> visited;
  uint16_t a = start;
  for (int n = 0; n < kMaxEntries; ++n, a = static_cast<uint16_t>(a + 4)) {
    const uint16_t d = read16(a);
    const uint16_t v = read16(static_cast<uint16_t>(a + 2));
    if (d == 0) {
      // A jump as the very first entry has nothing to repeat and yields an empty program.
      if (!visited.empty()) {
        const auto target = static_cast<uint16_t>(a - v);
        const auto found = std::find(visited.begin(), visited.end(), target);
        // Only a jump that lands on the start of an entry already read makes a loop; with another
        // target the steps are kept and loop isn't set.
        if (found != visited.end() && !program.steps.empty()) {
          program.loop = static_cast<int>(found - visited.begin());
          ++program.steps.back().ticks;  // the jump takes a tick of its own
        }
      }
      break;
    }
    if (d == kEnd) break;
    // Pushed together with the step, so an index into visited is also the index of its step; the
    // loop lookup depends on that.
    visited.push_back(a);
    program.steps.push_back({d, v == kRest ? 0.0f : divisor_hz(v)});
  }
  return program;
}

// Each pulse holds two lengths in microseconds, the first from a pseudo-random word and the second
// from s. With params.random, s is that same random word plus add; otherwise s sweeps from start
// by add per pulse, wrapping at 16 bits. The same seed gives the same pulses.
std::vector<SoundEvents::Pulse> noise_pulses(const NoiseParams& params, double cpu_hz, uint32_t seed) {
  std::vector<SoundEvents::Pulse> pulses;
  if (params.count <= 0) return pulses;
  pulses.reserve(static_cast<size_t>(params.count));
  uint32_t x = seed;
  uint16_t s = params.start;
  // The game's two busy-wait loops: 10 cycles a pass plus a fixed 70 and 15.
  const auto us = [cpu_hz](uint16_t loops, double fixed) {
    // A pass count of 0 stands for a full 65536 passes. At 10 MHz, 100 passes with the fixed 70
    // make 1070 cycles, or 107 microseconds.
    const double passes = loops == 0 ? 65536.0 : static_cast<double>(loops);
    return static_cast<float>((passes * 10.0 + fixed) * 1'000'000.0 / cpu_hz);
  };
  for (int i = 0; i < params.count; ++i) {
    x = x * 1103515245u + 12345u;
    // Taken from the upper half of x, because the low bits of a generator modulo 2^32 repeat after
    // short periods.
    const auto e = static_cast<uint16_t>((x >> 16) & params.mask);
    s = static_cast<uint16_t>((params.random ? e : s) + params.add);
    pulses.push_back({us(e, 70.0), us(s, 15.0)});
  }
  return pulses;
}

bool SoundEvents::player_sounds(Sfx sfx) const {
  if (!game_loaded() || (sfx != Sfx::countdown_beep && sfx != Sfx::countdown_go)) return false;
  const bool beep = sfx == Sfx::countdown_beep;
  const uint32_t at = kCodeBase + (beep ? kBeepLoadAt : kGoLoadAt);
  const uint16_t sequence = beep ? kBeepSeq : kGoSeq;
  // The operand word starts one byte after the opcode. Both must match, so code that loads another
  // sequence here counts as silent.
  return byte(at) == kMovAx && word(at + 1) == sequence;
}

SoundEvents::Program SoundEvents::program(Sfx sfx) const {
  if (!game_loaded()) return {};
  const auto code_byte = [this](uint16_t offset) { return byte(kCodeBase + offset); };
  const auto read16 = [&code_byte](uint16_t offset) {
    // Words are stored low byte first, and the second byte's offset wraps within the 64 KB
    // segment.
    return static_cast<uint16_t>(code_byte(offset) | code_byte(static_cast<uint16_t>(offset + 1)) << 8);
  };
  const auto noise = [&](const NoiseCode& code) {
    Program p;
    // The stored count is one less than the number of pulses. The sum is an int, so a stored FFFFh
    // gives 65536 and not 0.
    const NoiseParams params{read16(code.count_at) + 1, read16(code.mask_at), read16(code.start_at),
                             read16(code.add_at), code.random};
    const double cpu_hz = static_cast<double>(machine_.cycle_at_ns(1'000'000'000) - 1);
    p.pulses = noise_pulses(params, cpu_hz, 1);
    return p;
  };
  switch (sfx) {
    case Sfx::engine: return decode_sequence(read16, kEngineSeq);
    case Sfx::garage_rev: {
      // Unless all five bytes are the expected store, the word after them isn't known to be a
      // pitch, and the result is empty.
      for (uint16_t i = 0; i < sizeof kGarageStore; ++i) {
        if (code_byte(static_cast<uint16_t>(kGarageStoreAt + i)) != kGarageStore[i]) return {};
      }
      Program p = decode_sequence(read16, kEngineSeq);
      const float hz = divisor_hz(read16(kGaragePitchAt));
      // Ticks and loop stay those of the engine sequence; just the frequency is replaced.
      for (Step& step : p.steps) step.hz = hz;
      return p;
    }
    case Sfx::skid: return decode_sequence(read16, kSkidSeq);
    case Sfx::siren: return decode_sequence(read16, kSirenSeq);
    case Sfx::title_tune: return decode_sequence(read16, kTitleSeq);
    case Sfx::win_tune: return decode_sequence(read16, kWinSeq);
    case Sfx::crash:
    case Sfx::crash_car:
    case Sfx::crash_rail:
    case Sfx::hit_pedestrian: return noise(kCrashCode);
    case Sfx::gear_grind: return noise(kGrindCode);
    case Sfx::countdown_beep: return player_sounds(sfx) ? decode_sequence(read16, kBeepSeq) : Program{};
    case Sfx::countdown_go: return player_sounds(sfx) ? decode_sequence(read16, kGoSeq) : Program{};
    default: return {};
  }
}

// The results have the form that engine_pitch_tick takes as its step: bit 15 selects the scaled
// change and the lower bits are the amount, so 8005h carries 5.
uint16_t engine_slide(uint16_t a, uint16_t b, uint16_t c) {
  if (a > b) return 0x8005;
  if (a == b && a >= 20) return 0;
  if (a < 54) return 0x40;
  return c;
}

// A plain step raises the divisor, which lowers the pitch, until it has reached B001h. With bit 15
// set the amount is multiplied by x - 85, so the divisor falls while x is below 85.
uint16_t engine_pitch_tick(uint16_t divisor, uint16_t step, uint16_t x) {
  if ((step & 0x8000) == 0) return divisor < 0xB001 ? static_cast<uint16_t>(divisor + step) : divisor;
  if (divisor < 0x1400 || (divisor <= 0x14FF && x < 54)) return divisor;
  // The negative factor works through 16-bit wrapping: divisor 2000h, step 8005h and x = 60 give
  // 8192 - 5 * 25 = 8067. The largest product plus divisor still fits a 32-bit int.
  return static_cast<uint16_t>(divisor + (step & 0x7FFF) * static_cast<uint16_t>(x - 85));
}

}  // namespace zolta::game
