// The DOS that the game runs on, written in the host: MZ loading, the program segment
// prefix and memory blocks, INT 20h/21h, and files kept apart in a save folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/host_file.h"
#include "host/machine_clock.h"
#include "host/memory.h"
#include "host/save_space.h"

namespace zolta::host {

class Bios;
class Cpu;

class Dos {
 public:
  struct Paths {
    std::filesystem::path game;  // the user's game folder; never written
    std::filesystem::path save;  // where every written file lands
  };

  // A handle's file: the host file it shares with the other handles on the same name,
  // where this handle is in it, and whether it writes.
  struct OpenFile {
    std::shared_ptr<HostFile> file;
    std::filesystem::path path;
    std::string name;  // the DOS base name
    uint64_t position = 0;
    bool writes = false;
  };

  struct Mcb {
    uint8_t type = 'Z';  // 'M' when more blocks follow, 'Z' for the last
    uint16_t owner = 0;  // PSP segment of the owner; 0 when free
    uint16_t size = 0;   // paragraphs after the MCB
  };

  static constexpr int kHandles = 20;
  static constexpr int kFirstFileHandle = 5;
  static constexpr uint16_t kMemoryTop = 0xA000;  // 640 KiB

  // DOS error codes.
  static constexpr uint16_t kInvalidFunction = 1;
  static constexpr uint16_t kFileNotFound = 2;
  static constexpr uint16_t kTooManyOpenFiles = 4;
  static constexpr uint16_t kAccessDenied = 5;
  static constexpr uint16_t kInvalidHandle = 6;
  static constexpr uint16_t kMcbDestroyed = 7;
  static constexpr uint16_t kInsufficientMemory = 8;
  static constexpr uint16_t kInvalidBlock = 9;
  static constexpr uint16_t kWriteFault = 29;

  static constexpr size_t kMaxUnsaved = 64;

  Dos(Memory& memory, Bios& bios, Paths paths);
  // Closes the files still open, so that what the game wrote takes its place; nothing is
  // logged then (the sinks may be gone): close_all first to be told.
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  bool load_exe(Cpu& cpu, const std::vector<uint8_t>& image, uint16_t load_segment, const std::string& program_name,
                std::string& error);

  void int20(Cpu& cpu);
  void int21(Cpu& cpu);

  // Memory blocks.
  Mcb mcb(uint16_t segment) const;
  void set_mcb(uint16_t segment, Mcb block);
  void coalesce();
  void allocate(Cpu& cpu);
  void release(Cpu& cpu);
  void resize(Cpu& cpu);

  // Files. A file the game writes is written as a new copy beside the one it replaces
  // (HostFile), which takes that one's place when the game closes the last handle that
  // writes it, or ends; a write or close that fails leaves the old file whole and tells
  // the game. Every handle on one name shares one host file, so a handle reads what
  // another has written, as under DOS.
  static std::string base_name(const std::string& dos_name);
  // As find_dos_file and dos_write_target.
  std::filesystem::path find(const std::filesystem::path& folder, const std::string& name) const;
  std::filesystem::path resolve_read(const std::string& dos_name) const;
  std::filesystem::path resolve_write(const std::string& dos_name) const;
  void open(Cpu& cpu, bool create);
  void read(Cpu& cpu);
  void write(Cpu& cpu);
  // Warns once per file, with the system's reason, that a write to it failed (for the
  // first kMaxUnsaved files; a save folder the game filled is told once).
  void write_failed(const std::filesystem::path& path, const std::error_code& reason);
  // The room of the save folder, counted on first use (the limits apply from then on).
  SaveSpace& save_space();
  void seek(Cpu& cpu);
  void close(Cpu& cpu);
  // Closes every open handle, as DOS does when a program ends.
  void close_all();
  void remove(Cpu& cpu);
  void attributes(Cpu& cpu);

  // Console.
  void console_input(Cpu& cpu, bool wait, bool echo);
  void console_string(Cpu& cpu);
  void console_out(uint8_t c);

  void ok(Cpu& cpu);
  void fail(Cpu& cpu, uint16_t code);
  void log_once(const std::string& message);

  Memory& memory;
  Bios& bios;
  Paths paths;
  uint64_t save_files_limit = SaveSpace::kMaxFiles;
  uint64_t save_bytes_limit = SaveSpace::kMaxBytes;
  std::unique_ptr<SaveSpace> space;  // made by save_space(); outlives the files
  bool told_full = false;            // the player knows that the game filled its save folder
  std::array<OpenFile, kHandles> files;
  uint16_t first_mcb = 0;
  uint16_t psp = 0;
  uint16_t dta_segment = 0;
  uint16_t dta_offset = 0x80;
  int pending_scan = -1;
  uint16_t last_error = 0;
  bool exited = false;
  uint32_t exit_code = 0;
  std::function<RealTime()> clock;
  std::function<void(const std::string&)> log;
  // Where the player is told of a save that couldn't be written (the log when unset).
  std::function<void(const std::string&)> warn;
  std::function<void(char)> console;
  std::vector<std::string> logged;
  std::vector<std::filesystem::path> unsaved;  // the files warned about

 private:
  void end_program(Cpu& cpu, uint32_t code);
  RealTime now() const;
  OpenFile* file_of(uint16_t handle);
  // The host file a handle already has open on the name, if any (a draft first).
  std::shared_ptr<HostFile> shared_file(const std::string& name) const;
  // The new copy that a handle opened to write the name writes to; null when the name
  // can't be written, and with `refused` set after a warning when the host refused it.
  std::shared_ptr<HostFile> draft_for(const std::string& name, bool create, bool& refused);
  // Closes a slot: the last writer of a draft finishes it. False when that failed.
  bool close_slot(OpenFile& slot);
};

// Day of the week (0 Sunday) of a Gregorian date.
int weekday(int year, int month, int day);

// The regular file of `folder` that the upper-case base name names, matched without
// case; a link counts only when it stays inside the folder. Empty when there is none.
std::filesystem::path find_dos_file(const std::filesystem::path& folder, const std::string& name);
// The save-folder file that a write to the DOS name replaces: the one the name finds
// there, else a new one; empty when none may be (a link out of the folder, something
// that isn't a file).
std::filesystem::path dos_write_target(const Dos::Paths& paths, const std::string& dos_name);

}  // namespace zolta::host
