// The PC-98 version's FM music driver, taken from its ZOLTA.EXE and run in a small
// machine of its own (an x86 CPU, 1 MiB, a YM2203 on ports 188h/18Ah) paced by the chip's timer.
//
// Driver layout (offsets from the driver's start; it runs at segment 1000h, so offset x
// is linear 10000h + x), 7333 bytes (1CA5h), recognised by five byte patterns:
//   11B1h  1E 0E 1F BA 88 01 EC FE C0                    the initialisation entry
//   1292h  1E 06 60 8C CB 8E DB 8E C3 80 3E B1 02 00     the command entry (AX, DX)
//   1671h  FB 60 1E 06 FC 0E 1F 0E 07 BA 88 01 EC A8 02  the timer-interrupt entry (IRET)
//   1890h  8B 75 0C 23 F6 75 F4 BE 67 00                 the end of a track (DI = its record)
//   1C9Dh  50 EC D0 E0 72 FB 58 C3                       the wait for the chip's busy flag
// Data: the song table 02B4h-11B1h (four records {length, three words, ...}); byte 02AFh
// is non-zero while a song plays; byte 02B1h is 1 once initialised; six 46-byte track
// records from 006Ah whose word at +12 is the track's data (0 or 0067h: an empty track).
// Commands: 0100h + song plays a song, 0300h stops. The driver's position in the
// version 1.02J executable's load image is FFD0h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/sfx.h"
#include "host/cpu.h"
#include "host/io_bus.h"
#include "host/memory.h"
#include "sound/fm_chip.h"

namespace zolta::assets {
struct Pc98Files;
}

namespace zolta::sound {

enum class Pc98Song : uint8_t { title = 1, winner = 2, loser = 3, menu = 4 };

// "title", "winner", "loser", "menu"; "?" for any other value.
const char* pc98_song_name(Pc98Song song);

class Pc98Sound {
 public:
  static constexpr uint32_t kDriverSize = 0x1CA5;
  static constexpr uint32_t kDriverLinear = 0x10000;
  static constexpr uint16_t kDriverSegment = 0x1000;
  static constexpr uint32_t kUsualPosition = 0xFFD0;
  static constexpr uint16_t kInitEntry = 0x11B1;
  static constexpr uint16_t kCommandEntry = 0x1292;
  static constexpr uint16_t kTimerEntry = 0x1671;
  static constexpr uint16_t kTrackEnd = 0x1890;
  static constexpr uint16_t kBusyWait = 0x1C9D;
  static constexpr uint16_t kSongTable = 0x02B4;
  static constexpr uint16_t kPlayingByte = 0x02AF;
  static constexpr uint16_t kReadyByte = 0x02B1;
  static constexpr uint16_t kFirstTrack = 0x006A;
  static constexpr uint16_t kTrackSize = 46;
  static constexpr uint16_t kEmptyTrack = 0x0067;
  static constexpr int kTracks = 6;
  static constexpr int64_t kCallCycles = 4'000'000;
  // The interrupt calls' allowance: grows by this much per second of output, starts
  // at one call's budget and holds at most one second's growth more than that.
  static constexpr int64_t kAllowancePerSecond = 20'000'000;

  // The small machine: memory, CPU, the YM2203 behind ports 188h (address/status) and
  // 18Ah (data), and the resampler from the chip's native rate to the output rate.
  class Machine : public host::IoBus {
   public:
    Machine(uint32_t native_rate, int rate);
    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;

    host::Memory memory;
    host::Cpu cpu;
    FmChip chip;
    uint8_t latch = 0;
    std::array<uint8_t, 256> shadow{};
    bool done = false;
    int rate;
    double ratio;
    double countdown;
    double accumulator = 0.0;
    std::array<float, 256> chip_buffer{};
    std::vector<float> queue;
    size_t read_index = 0;
    float dc_in = 0.0f;
    float dc_out = 0.0f;
    float dc_r;
  };

  static std::unique_ptr<Pc98Sound> create(const assets::Pc98Files& files, int rate, std::string& error);
  static std::unique_ptr<Pc98Sound> create(std::span<const uint8_t> exe, int rate, std::string& error);
  // Where the driver lies in the executable's load image; nothing when it has none.
  static std::optional<size_t> find_driver(std::span<const uint8_t> image);

  explicit Pc98Sound(std::unique_ptr<Machine> machine);
  Pc98Sound(const Pc98Sound&) = delete;
  Pc98Sound& operator=(const Pc98Sound&) = delete;

  bool run(uint16_t entry, bool interrupt);
  bool call(uint16_t ax, uint16_t dx);
  void play(Pc98Song song);
  void stop();
  static std::optional<Pc98Song> song_for(game::Sfx sfx);
  bool start(game::Sfx sfx);
  void stop(game::Sfx sfx);
  void fade_out(double seconds);
  bool playing() const;
  void track_end();
  void render(float* out, int count);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::optional<Pc98Song> current() const { return current_; }
  int loops() const { return loops_; }
  float volume() const { return static_cast<float>(volume_); }
  Machine& machine() { return *machine_; }

 private:
  void fail(const char* text);
  void resample(float x);

  std::unique_ptr<Machine> machine_;
  std::optional<Pc98Song> current_;
  int loops_ = 0;
  std::array<int, kTracks> counters_{};
  double volume_ = 1.0;  // kept in double so that a fade ends on its very sample
  double fade_step_ = 0.0;
  bool failed_ = false;
  std::string error_;
  int64_t allowance_ = kCallCycles;
};

}  // namespace zolta::sound
