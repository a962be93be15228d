// Helpers of the BIOS, DOS and machine tests: the services on a bare CPU with an
// interrupt frame on its stack, and a game folder holding the fake game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"
#include "host/ega.h"
#include "host/io_bus.h"
#include "host/machine.h"
#include "host/memory.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace zolta::host::testing {

using zolta::testing::read_bytes;
using zolta::testing::TempDir;
using zolta::testing::write_bytes;
using zolta::testing::write_text;

class NullBus final : public IoBus {
 public:
  uint8_t in8(uint16_t) override { return 0xFF; }
  void out8(uint16_t, uint8_t) override {}
};

// BIOS and DOS over their own memory, called directly as the escape dispatcher would.
struct ServiceRig {
  static constexpr uint16_t kStackSegment = 0x7000;
  static constexpr uint16_t kFrameSp = 0xFF00;
  static constexpr uint16_t kCallerCs = 0x4009;
  static constexpr uint16_t kCallerIp = 0x0123;

  explicit ServiceRig(Dos::Paths paths = {}, Bios::Options options = {})
      : bios(memory, ega, options), dos(memory, bios, std::move(paths)), cpu(memory, bus) {
    memory.video = &ega;
    bios.install();
    bios.log = [this](const std::string& m) { logs.push_back(m); };
    dos.log = bios.log;
    dos.console = [this](char c) { console.push_back(c); };
    bios.on_fatal = [this](const std::string& m) { fatals.push_back(m); };
    frame();
  }

  // The stack as an INT from kCallerCs:kCallerIp left it.
  void frame(uint16_t flags = 0x0202) {
    cpu.regs.ss = kStackSegment;
    cpu.regs.sp = kFrameSp;
    hle::set_saved_word(cpu, 0, kCallerIp);
    hle::set_saved_word(cpu, 1, kCallerCs);
    hle::set_saved_word(cpu, 2, flags);
  }
  uint16_t saved_flags() const { return hle::saved_word(cpu, 2); }
  bool carry() const { return saved_flags() & flag::kCarry; }
  bool zero() const { return saved_flags() & flag::kZero; }
  uint16_t saved_ip() const { return hle::saved_word(cpu, 0); }

  void int21(uint16_t ax) {
    cpu.regs.ax = ax;
    dos.int21(cpu);
  }
  void bios_call(uint8_t n, uint16_t ax) {
    cpu.regs.ax = ax;
    bios.handle(cpu, n);
  }
  // Puts a zero-terminated string at DS:DX (segment 5000h).
  void name_at_ds_dx(const std::string& text, uint16_t offset = 0) {
    cpu.regs.ds = 0x5000;
    cpu.regs.dx = offset;
    for (size_t i = 0; i <= text.size(); ++i)
      memory.write8(hle::linear(0x5000, static_cast<uint16_t>(offset + i)), i < text.size() ? text[i] : 0);
  }

  Memory memory;
  NullBus bus;
  Ega ega;
  Bios bios;
  Dos dos;
  Cpu cpu;
  std::vector<std::string> logs;
  std::vector<std::string> fatals;
  std::string console;
};

#ifdef ZOLTA_FIXTURE_DIR
inline std::filesystem::path fake_game_exe() { return std::filesystem::path(ZOLTA_FIXTURE_DIR) / "FAKE_GAME.EXE"; }
#endif

inline uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

}  // namespace zolta::host::testing
