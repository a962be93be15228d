// The DOS that the game runs on, written in the host: MZ loading, the program segment
// prefix and memory blocks, INT 20h/21h, and files kept apart in a save folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/machine_clock.h"
#include "host/memory.h"

namespace zolta::host {

class Bios;
class Cpu;

class Dos {
 public:
  struct Paths {
    std::filesystem::path game;  // the user's game folder; never written
    std::filesystem::path save;  // where every written file lands
  };

  struct FileCloser {
    void operator()(std::FILE* file) const {
      if (file != nullptr) std::fclose(file);
    }
  };

  struct OpenFile {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::filesystem::path path;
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

  Dos(Memory& memory, Bios& bios, Paths paths);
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

  // Files.
  static std::string base_name(const std::string& dos_name);
  std::filesystem::path find(const std::filesystem::path& folder, const std::string& name) const;
  std::filesystem::path resolve_read(const std::string& dos_name) const;
  std::filesystem::path resolve_write(const std::string& dos_name, bool truncate);
  int alloc_handle(std::FILE* file, const std::filesystem::path& path);
  void open(Cpu& cpu, bool create);
  void read(Cpu& cpu);
  void write(Cpu& cpu);
  // Writes the bytes at the file's position, straight to the file; the count the disk
  // took (fewer when it is full, with the warning).
  size_t store(OpenFile& open_file, const std::vector<uint8_t>& bytes);
  // Warns once per file, with the system's reason, that a write to it failed.
  void write_failed(const std::filesystem::path& path, const std::error_code& reason);
  void seek(Cpu& cpu);
  void close(Cpu& cpu);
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
};

// Day of the week (0 Sunday) of a Gregorian date.
int weekday(int year, int month, int day);

}  // namespace zolta::host
