// The command line's test script played against the script clock (the emulated time
// plus the real time the key sheet held the game): window presses, scan codes, pokes
// into the game's data segment, screenshots and the time to quit.
#pragma once

#include <cstdint>
#include <string>

#include <SDL.h>

#include "app/options.h"
#include "host/machine.h"

namespace zolta {

// The linear address of the game's data segment (paragraph 224Ah); pokes are offsets in it.
inline constexpr uint32_t kGameDataSegment = 0x224A0;

// "shot_<seconds>.bmp", the seconds printed with %g.
std::string shot_file_name(uint64_t at_ns);

// Pushes a key-down and then a key-up of the scancode into the event queue for the window,
// as the keyboard would send them.
void push_key_press(SDL_Window* window, uint32_t scancode, uint16_t mod);

// Writes the poke's low byte, and its high byte after it unless it is a byte poke.
void apply_poke(const ScriptedPoke& poke, host::Memory& memory);

// Each entry falls due once, in list order, when its time is at most the clock.
class TestScript {
 public:
  explicit TestScript(const Options& options) : options_(options) {}

  void push_presses(uint64_t clock_ns, SDL_Window* window);
  void send_keys(uint64_t clock_ns, host::Machine& machine);
  void write_pokes(uint64_t clock_ns, host::Memory& memory);
  bool quit_due(uint64_t clock_ns) const { return options_.quit_after && *options_.quit_after <= clock_ns; }
  // The last shot due replaces `screenshot`; nothing due leaves it as it is.
  void take_shots(uint64_t clock_ns, std::string& screenshot);
  // How much of `waited_ns` a pass that starts at `clock_ns` emulates: it stops at the
  // next screenshot or the end, and the pass whose picture a screenshot keeps (`shooting`)
  // is one display frame at most, so that a slow machine keeps the picture a fast one does.
  uint64_t pass_ns(uint64_t clock_ns, uint64_t waited_ns, bool shooting) const;

 private:
  const Options& options_;
  size_t next_press_ = 0;
  size_t next_key_ = 0;
  size_t next_poke_ = 0;
  size_t next_shot_ = 0;
};

}  // namespace zolta
