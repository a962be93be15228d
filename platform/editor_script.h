// The object editor's scripted input from the command line: key presses, mouse
// events, screenshots and a quit time, all in milliseconds after the editor opens.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zolta {

struct EditorScript {
  struct Key {
    uint64_t at_ms = 0;
    uint32_t key = 0;  // platform key code
    uint16_t mod = 0;  // Shift 0x0001, Ctrl 0x0040, Alt 0x0100
  };
  struct Mouse {
    uint64_t at_ms = 0;
    int32_t kind = 0;  // 0 down, 1 up, 2 move
    float x = 0;
    float y = 0;
    uint8_t button = 1;  // 1 left, 3 right
  };

  std::vector<Key> keys;
  std::vector<Mouse> mouse;
  std::vector<std::pair<uint64_t, std::string>> shots;
  uint64_t quit_ms = 0;  // 0: not given
};

}  // namespace zolta
