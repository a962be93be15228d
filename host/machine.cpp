/*
 * Builds the emulated PC, loads its program and runs it for a given span of emulated time.
 * cpu.cycles is the one clock: nanoseconds, timer ticks and the guest's calendar are all computed
 * from it. boot has to succeed before run_for has a program to execute. run_for turns its
 * nanoseconds into an absolute cycle target, then alternates between serving due devices and
 * letting the CPU run to the next timer, key or serial event. A fatal BIOS error or the program's
 * exit ends that loop early.
 */
#include "host/machine.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "assets/game_dir.h"
#include "assets/printable.h"
#include "assets/user_file.h"
#include "host/bios_guest.h"
#include "host/host_file.h"

namespace zolta::host {
namespace fs = std::filesystem;
namespace {

// Runs inside the first member initialiser, so a bad configuration throws before the CPU, BIOS and
// DOS are built. A zero clock would otherwise become a divisor in the time conversions.
MachineConfig checked(MachineConfig config) {
  if (config.cpu_hz == 0) throw std::invalid_argument("The emulated CPU clock must be at least 1 Hz.");
  if (config.audio_rate <= 0) throw std::invalid_argument("The audio sample rate must be at least 1 Hz.");
  return config;
}

}  // namespace

// config_in is moved from by the first initialiser, so the later ones read the member config. The
// callbacks set below capture this, which ties them to the object's address.
Machine::Machine(MachineConfig config_in)
    : config(checked(std::move(config_in))),
      cpu(memory, *this),
      bios(memory, ega, config.bios),
      dos(memory, bios, Dos::Paths{config.game_dir, config.save_dir}) {
  memory.video = &ega;
  cpu.pic = &pic;
  cpu.escape = [this](Cpu& c, uint8_t n) { escape(c, n); };
  ega.set_time_source([this] { return emulated_ns(); });
  bios.clock = [this] { return wall_clock(); };
  dos.clock = [this] { return wall_clock(); };
  bios.on_fatal = [this](const std::string& text) {
    fatal = text;
    end_slice();
  };
  // The host's clock is read once. From then on the guest's date advances with emulated cycles,
  // however fast the host runs.
  epoch = config.fixed_clock ? timebase::epoch_of(*config.fixed_clock) : static_cast<int64_t>(std::time(nullptr));
}

// The game's files still open take their places while the log that tells of a failure is there.
Machine::~Machine() { dos.close_all(); }

void Machine::escape(Cpu& c, uint8_t n) {
  if (n == 0x20)
    dos.int20(c);
  else if (n == 0x21)
    dos.int21(c);
  else
    bios.handle(c, n);
}

void Machine::set_log(std::function<void(const std::string&)> sink) {
  log = sink;
  bios.log = sink;
  dos.log = sink;
  // The program's console text is outside input: a line is kept to its first
  // kConsoleLineBytes and logged printable.
  dos.console = [this](char c) {
    if (c == '\r') return;
    if (c != '\n') {
      if (console_line.size() < kConsoleLineBytes) {
        console_line.push_back(c);
      } else {
        console_line_cut = true;
      }
      return;
    }
    // A line is logged only when its LF arrives, and CR is dropped, so "A", CR, LF gives a single
    // entry.
    if (log) log("console: " + printable_text(console_line, kConsoleLineBytes) + (console_line_cut ? "…" : ""));
    console_line.clear();
    console_line_cut = false;
  };
}

bool Machine::boot(std::string& error) {
  fs::path exe;
  std::error_code ec;
  // A directory error ends the walk as if the folder had no more entries, so an unreadable folder
  // is reported as "not found". If several names match, the last one visited wins.
  for (fs::directory_iterator it(config.game_dir, ec), end; !ec && it != end; it.increment(ec))
    if (Dos::base_name(it->path().filename().string()) == "ZOLTA.EXE") exe = it->path();
  if (exe.empty()) {
    error = "ZOLTA.EXE not found in " + shown_path(config.game_dir);
    return false;
  }
  std::vector<uint8_t> image;
  FileError failure;
  if (!read_user_file(exe, kGameFileLimit, image, failure)) {
    error = "ZOLTA.EXE could not be read from " + shown_path(config.game_dir) + " (" + failure.reason + ")";
    return false;
  }

  bios.install();
  // A link attached before boot has already written these BIOS data fields; writing them again
  // after install makes them hold whatever install stores there.
  if (serial_enabled) serial_bda();
  if (!dos.load_exe(cpu, image, kLoadSegment, "C:\\ZOLTA.EXE", error)) return false;
  // These go through out8 rather than straight to pit, so that timer_write also schedules the
  // first IRQ 0.
  out8(0x43, 0x36);  // counter 0, mode 3, count 65536: the BIOS's 18.2 Hz tick
  out8(0x40, 0x00);
  out8(0x40, 0x00);
  return true;
}

void Machine::run_for(uint64_t ns) {
  // The target is absolute: if the CPU overshoots it, the next call simply runs that much less.
  timebase::advance_target(ns, config.cpu_hz, target_cycle, ns_remainder);
  while (!dos.exited && fatal.empty() && cpu.cycles < target_cycle) {
    const uint64_t now_tick = pit_now();
    if (now_tick >= next_irq0_tick) {
      raise_irq(0);
      next_irq0_tick = pit.next_irq0_after(now_tick);
    }
    deliver_key();
    service_serial();

    uint64_t next = std::min(cycle_of_pit(next_irq0_tick), target_cycle);
    // While a scan code waits to be read, the next one cannot be delivered, so its time is no
    // reason to wake.
    if (!key_waiting && !keys.empty()) next = std::min(next, cycle_of_pit(next_key_tick));
    next = std::min(next, serial_next_cycle());
    // An event may already be due; without at least one cycle of budget the loop could spin
    // without advancing time.
    next = std::max(next, cpu.cycles + 1);
    // Kept for the serial port handlers, which cut the slice short when an access creates an event
    // before this cycle.
    slice_end = next;
    cpu.run(static_cast<int64_t>(next - cpu.cycles));
  }
  speaker.render(pit_now(), config.audio_rate, samples);
  if (serial_enabled) {
    service_serial();
    flush_serial();
  }
}

bool Machine::run_for(uint64_t ns, const std::function<bool()>& stop) {
  constexpr uint64_t kSliceNs = 1'000'000;
  // stop is asked before every slice, the first included: 2.5 ms runs as 1, 1 and 0.5 ms with
  // three questions. A program that exits does not make this return false.
  for (uint64_t ran_ns = 0; ran_ns < ns; ran_ns += kSliceNs) {
    if (stop && stop()) return false;
    run_for(std::min(kSliceNs, ns - ran_ns));
  }
  return true;
}

uint64_t Machine::emulated_ns() const { return rates().ns_per_cycle.floor(cpu.cycles); }

uint64_t Machine::pit_now() const { return rates().pit_per_cycle.floor(cpu.cycles); }

uint64_t Machine::cycle_of_pit(uint64_t tick) const { return rates().cycle_per_pit.first_after(tick); }

uint64_t Machine::cycle_at_ns(uint64_t ns) const { return rates().cycle_per_ns.first_after(ns); }

// Uses the same event choice as run_for, so the two must change together. It applies neither
// target_cycle nor the one-cycle minimum, so the result may lie in the past.
uint64_t Machine::next_event_cycle() const {
  uint64_t next = cycle_of_pit(next_irq0_tick);
  if (!key_waiting && !keys.empty()) next = std::min(next, cycle_of_pit(next_key_tick));
  return std::min(next, serial_next_cycle());
}

RealTime Machine::wall_clock() const { return timebase::local_time(epoch, emulated_ns()); }

void Machine::log_once(const std::string& message) { hle::log_once(log, logged, message); }

}  // namespace zolta::host
