// The whole emulated PC/AT in which ZOLTA.EXE runs: memory, CPU, BIOS, DOS, EGA,
// interrupt controller, timer, speaker and two serial ports, run in emulated time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/cpu.h"
#include "host/dos.h"
#include "host/ega.h"
#include "host/io_bus.h"
#include "host/machine_clock.h"
#include "host/memory.h"
#include "host/pic.h"
#include "host/pit.h"
#include "host/serial_link.h"
#include "host/speaker.h"
#include "host/uart.h"

namespace zolta::host {

// What a Machine is built from.
struct MachineConfig {
  std::filesystem::path game_dir;  // ZOLTA.EXE and the files the game reads
  std::filesystem::path save_dir;  // where every file the game writes lands
  uint64_t cpu_hz = 12'000'000;
  int audio_rate = 48000;
  Bios::Options bios;
  std::optional<RealTime> fixed_clock;  // calendar start; absent: the host's current time
};

class Machine final : public IoBus {
 public:
  static constexpr uint16_t kLoadSegment = 0x1000;
  static constexpr uint64_t kMaxExeBytes = 0xFFFF * 512;  // the most an MZ header counts
  static constexpr uint64_t kKeyGapTicks = 1200;  // about 1 ms between scan codes
  static constexpr std::array<int, 2> kComIrq = {4, 3};
  // The most of one console line that is kept and logged; the rest of it is cut.
  static constexpr size_t kConsoleLineBytes = 256;

  // Throws std::invalid_argument when the CPU clock is 0 Hz.
  explicit Machine(MachineConfig config);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void set_log(std::function<void(const std::string&)> sink);
  // Finds ZOLTA.EXE in the game folder and loads it; false with a reason in error.
  bool boot(std::string& error);
  // Runs ns more emulated nanoseconds; afterwards check `fatal` and `dos.exited`.
  void run_for(uint64_t ns);
  // The same in slices of a millisecond of emulated time, asking `stop` after each, so
  // that long work ends soon once asked to; false when it stopped early.
  bool run_for(uint64_t ns, const std::function<bool()>& stop);

  uint64_t emulated_ns() const;
  uint64_t pit_now() const;
  uint64_t cycle_of_pit(uint64_t tick) const;
  uint64_t cycle_at_ns(uint64_t ns) const;
  uint64_t next_event_cycle() const;
  uint64_t serial_next_cycle() const;
  RealTime wall_clock() const;

  void key(uint8_t scan_code);
  void take_audio(std::vector<int16_t>& out);
  void joystick_axes(float x, float y);
  void attach_serial(SerialLink* link);

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

  MachineConfig config;
  Memory memory;
  Ega ega;
  Pic pic;
  Pit pit;
  Speaker speaker;
  Cpu cpu;
  Bios bios;
  Dos dos;
  uint64_t target_cycle = 0;
  uint64_t ns_remainder = 0;
  uint64_t next_irq0_tick = 0;
  std::vector<int16_t> samples;
  std::deque<uint8_t> keys;
  uint8_t key_latch = 0;
  bool key_waiting = false;
  uint64_t next_key_tick = 0;
  bool serial_enabled = false;
  std::array<Uart, 2> uarts;
  std::array<bool, 2> com_irq_level = {false, false};
  SerialLink* serial_link = nullptr;
  int serial_com = 0;
  uint64_t slice_end = 0;
  uint8_t port61 = 0;
  uint64_t joystick_start_tick = 0;
  std::array<float, 2> joystick_xy = {0.0f, 0.0f};
  uint8_t joystick_buttons = 0;
  int64_t epoch = 0;
  std::string fatal;
  std::function<void(const std::string&)> log;
  std::vector<std::string> logged;
  std::string console_line;
  bool console_line_cut = false;  // console_line lost bytes past kConsoleLineBytes

 private:
  void raise_irq(int level) { pic.irr = static_cast<uint8_t>(pic.irr | 1u << level); }
  void lower_irq(int level) { pic.irr = static_cast<uint8_t>(pic.irr & ~(1u << level)); }
  void end_slice() { cpu.stop = true; }
  void escape(Cpu& cpu_in, uint8_t n);
  void timer_write(uint16_t port, uint8_t value);
  uint8_t port61_read();
  uint8_t game_port_read();
  void deliver_key();
  void service_serial();
  void flush_serial();
  void drop_dead_link();  // detaches a link that was destroyed while attached
  int serial_port(uint16_t port) const;
  uint8_t serial_read(int com, uint16_t port);
  void serial_write(int com, uint16_t port, uint8_t value);
  void serial_irq(int com);
  void serial_bda();
  void log_once(const std::string& message);

  // The time base's conversions at config.cpu_hz, remade if the clock changes.
  const timebase::Rates& rates() const {
    if (rates_.hz != config.cpu_hz) rates_ = timebase::Rates(config.cpu_hz);
    return rates_;
  }

  std::weak_ptr<const void> serial_link_alive;
  mutable timebase::Rates rates_;
};

}  // namespace zolta::host
