/*
 * Plays a test run's scripted input against a clock in nanoseconds. Each list has its own index
 * that only moves forward, and an entry still waiting when its time has passed goes out at the
 * next call. The lists need to be in time order, since an entry waits behind those before it. The
 * options are held by reference and must outlive the script.
 */
#include "app/test_script.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace zolta {

// For example, 2,500,000,000 ns gives shot_2.5.bmp and 3,000,000,000 ns gives shot_3.bmp.
std::string shot_file_name(uint64_t at_ns) {
  char name[48];
  std::snprintf(name, sizeof name, "shot_%g.bmp", static_cast<double>(at_ns) / 1e9);
  return name;
}

void push_key_press(SDL_Window* window, uint32_t scancode, uint16_t mod) {
  const auto code = static_cast<SDL_Scancode>(scancode);
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }
}

// Low byte first, as the PC stores a word: offset 8156h with the word 0003h writes 03h at 2A5F6h
// and 00h at 2A5F7h.
void apply_poke(const ScriptedPoke& poke, host::Memory& memory) {
  const uint32_t at = kGameDataSegment + poke.offset;
  memory.write8(at, static_cast<uint8_t>(poke.value & 0xFF));
  if (!poke.byte) memory.write8(at + 1, static_cast<uint8_t>(poke.value >> 8));
}

void TestScript::push_presses(uint64_t clock_ns, SDL_Window* window) {
  for (; next_press_ < options_.presses.size() && options_.presses[next_press_].at_ns <= clock_ns; ++next_press_) {
    const ScriptedPress& press = options_.presses[next_press_];
    push_key_press(window, press.scancode, press.mod);
  }
}

void TestScript::send_keys(uint64_t clock_ns, host::Machine& machine) {
  for (; next_key_ < options_.keys.size() && options_.keys[next_key_].at_ns <= clock_ns; ++next_key_) {
    machine.key(options_.keys[next_key_].code);
  }
}

void TestScript::write_pokes(uint64_t clock_ns, host::Memory& memory) {
  for (; next_poke_ < options_.pokes.size() && options_.pokes[next_poke_].at_ns <= clock_ns; ++next_poke_) {
    apply_poke(options_.pokes[next_poke_], memory);
  }
}

void TestScript::take_shots(uint64_t clock_ns, std::string& screenshot) {
  for (; next_shot_ < options_.shots.size() && options_.shots[next_shot_] <= clock_ns; ++next_shot_) {
    screenshot = shot_file_name(options_.shots[next_shot_]);
  }
}

uint64_t TestScript::pass_ns(uint64_t clock_ns, uint64_t waited_ns, bool shooting) const {
  constexpr uint64_t kFrameNs = 1'000'000'000 / 60;
  uint64_t pass = shooting ? std::min(waited_ns, kFrameNs) : waited_ns;
  // A scripted key, press or poke lands at its own moment however long the pass a slow
  // machine asks for, as a shot and the end do.
  const auto next = [](const auto& list, size_t i) {
    return i < list.size() ? std::optional<uint64_t>(list[i].at_ns) : std::nullopt;
  };
  for (const std::optional<uint64_t> due :
       {next_shot_ < options_.shots.size() ? std::optional(options_.shots[next_shot_]) : std::nullopt,
        options_.quit_after, next(options_.keys, next_key_), next(options_.presses, next_press_),
        next(options_.pokes, next_poke_)}) {
    // Times at or before the clock are skipped, as the unsigned subtraction must not wrap. With
    // the clock at 1,000 ms, 50 ms waited and a key due at 1,020 ms, the pass is cut to 20 ms.
    if (due && *due > clock_ns) pass = std::min(pass, *due - clock_ns);
  }
  return pass;
}

}  // namespace zolta
