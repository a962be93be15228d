// The emulated PC/AT BIOS, run in the host: ROM stubs that route each interrupt to
// the escape opcode, the BIOS data area, and the timer, keyboard, video, time and mouse services.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/machine_clock.h"
#include "host/memory.h"

namespace zolta::host {

class Cpu;
class Ega;

class Bios {
 public:
  struct Options {
    bool mouse = true;      // a mouse driver answers INT 33h
    bool joystick = false;  // a game port is present
  };

  // The mouse driver's state; the values here are those after a reset.
  struct Mouse {
    int mouse_x = 320, mouse_y = 100;
    int min_x = 0, max_x = 639;
    int min_y = 0, max_y = 199;
    int mickeys_x = 0, mickeys_y = 0;
    int rem_x = 0, rem_y = 0;
    int ratio_x = 8, ratio_y = 16;
    int cursor_level = -1;
    uint8_t buttons = 0;
    uint16_t press_count[2] = {0, 0}, release_count[2] = {0, 0};
    uint16_t press_x[2] = {0, 0}, press_y[2] = {0, 0};
    uint16_t release_x[2] = {0, 0}, release_y[2] = {0, 0};
  };

  // Where the BIOS lives: ROM segment and the data area's fields.
  static constexpr uint16_t kRomSegment = 0xF000;
  static constexpr uint32_t kEquipment = 0x410;
  static constexpr uint32_t kMemorySize = 0x413;
  static constexpr uint32_t kShiftFlags = 0x417;
  static constexpr uint32_t kKeyHead = 0x41A;
  static constexpr uint32_t kKeyTail = 0x41C;
  static constexpr uint32_t kVideoMode = 0x449;
  static constexpr uint32_t kColumns = 0x44A;
  static constexpr uint32_t kPageSize = 0x44C;
  static constexpr uint32_t kPageStart = 0x44E;
  static constexpr uint32_t kCursorPos = 0x450;
  static constexpr uint32_t kCursorShape = 0x460;
  static constexpr uint32_t kActivePage = 0x462;
  static constexpr uint32_t kTickCount = 0x46C;
  static constexpr uint32_t kMidnight = 0x470;
  static constexpr uint32_t kKeyStart = 0x480;
  static constexpr uint32_t kKeyEnd = 0x482;
  static constexpr uint32_t kTicksPerDay = 0x1800B0;

  Bios(Memory& memory, Ega& ega, Options options);

  void install();
  void handle(Cpu& cpu, uint8_t n);

  void keyboard_irq(Cpu& cpu);
  void video(Cpu& cpu);
  void keyboard_service(Cpu& cpu);
  void time_service(Cpu& cpu);
  void mouse_service(Cpu& cpu);

  // The word at the keyboard buffer's head, or -1 when it is empty.
  int read_key(bool remove);
  // Stores a word at the tail unless the buffer is full; false when it was dropped.
  bool push_key(uint16_t word);

  void mouse_motion(int dx, int dy);
  void mouse_buttons(uint8_t state);

  void log_once(const std::string& message);

  Memory& memory;
  Ega& ega;
  Options options;
  Mouse mouse;
  bool e0_prefix = false;
  std::function<RealTime()> clock;
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> on_fatal;
  std::vector<std::string> logged;

 private:
  RealTime now() const;
  void fatal(Cpu& cpu, const char* what);
};

}  // namespace zolta::host
