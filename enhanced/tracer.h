// The sandbox CPU: runs one of the game's object-drawing routines on a private copy of
// guest memory, with hooks on the game's drawing code, and records what it would draw.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "enhanced/game_addresses.h"
#include "enhanced/trace.h"
#include "host/cpu.h"
#include "host/io_bus.h"
#include "host/memory.h"
#include "host/registers.h"

namespace zolta::enhanced {

class Tracer {
 public:
  // Ports answer FFh and swallow writes.
  class NullIo final : public host::IoBus {
   public:
    uint8_t in8(uint16_t) override { return 0xFF; }
    void out8(uint16_t, uint8_t) override {}
  };

  // Where a traced routine's final return lands (4009:FFF0).
  static constexpr uint16_t kSentinel = 0xFFF0;
  static constexpr uint16_t kStackSegment = 0x9000;
  static constexpr int kSlices = 100;
  static constexpr int64_t kSliceCycles = 20'000;

  // The hooked addresses of the game's drawing code, for checks.
  static const std::vector<GameAddress>& hook_addresses();

  explicit Tracer(const uint8_t* image);
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  void load(const uint8_t* image);
  host::Memory& memory() { return *mem; }

  uint8_t rd8(uint16_t segment, uint16_t offset) const;
  uint16_t rd16(uint16_t segment, uint16_t offset) const;
  void wr8(uint16_t segment, uint16_t offset, uint8_t value);
  void wr16(uint16_t segment, uint16_t offset, uint16_t value);

  // Opens the undo journal; end() restores every byte written since.
  void begin();
  void end();
  // Whether the current or last run wrote this byte.
  bool wrote(uint16_t segment, uint16_t offset) const;

  // Traces one call of 4009:routine; true when it returned without an error.
  bool run(uint16_t routine, const std::array<int16_t, 3>& origin, Trace& out);
  // Runs a routine with the caller's registers and writes them back; true when it returned.
  bool call(uint16_t routine, host::Registers& registers);

  // Helpers of the hooks.
  void record(TraceEvent event, const int16_t* payload, uint64_t count);
  void bad(uint16_t offset);
  void ret_near();

  std::unique_ptr<NullIo> io;
  std::unique_ptr<host::Memory> mem;
  std::unique_ptr<host::Cpu> cpu;
  std::vector<host::Memory::JournalEntry> journal;
  bool journaling = false;
  Trace* trace = nullptr;
  std::array<int16_t, 3> origin{};
  bool done = false;
  uint32_t cull_calls = 0;
  int32_t hide_call = -1;
  int32_t hide_item = -1;
  std::array<int16_t, 3> object_pos{};
  uint16_t object_ref = 0;
  std::array<int16_t, 3> object_now{};
  std::array<int16_t, 3> object_start{};
  size_t journal_mark = 0;
  uint64_t runs = 0;
  bool stuck_reported = false;  // the run reached the endless unsupported path

 private:
  void install_hooks();
  void start_cpu(uint16_t routine);
  void spin();
  int16_t ds_word(uint16_t offset) const { return static_cast<int16_t>(rd16(kDataSegment, offset)); }
  uint8_t start_byte(uint32_t linear) const;
};

}  // namespace zolta::enhanced
