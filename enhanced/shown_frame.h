// Which game frame is on screen: a copy of the game's data segment taken as the frame
// is computed, handed over when the game shows it, with whether it drew the mirror.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "enhanced/game_addresses.h"
#include "host/machine.h"

namespace zolta::enhanced {

// Where the game starts computing a frame, draws its rear-view mirror and shows the frame.
inline constexpr GameAddress kFrameStart{kCodeSegment, 0x036E, 0x403FE};
inline constexpr GameAddress kMirrorDrawn{kCodeSegment, 0x0666, 0x406F6};
inline constexpr GameAddress kFrameShown{kCodeSegment, 0x0546, 0x405D6};

class ShownFrame {
 public:
  struct State {
    std::vector<uint8_t> filling = std::vector<uint8_t>(65'536, 0);
    std::vector<uint8_t> shown = std::vector<uint8_t>(65'536, 0);
    bool filled = false;
    bool mirror = false;
    bool shown_mirror = false;
    uint64_t stamp = 0;  // emulated ns when `shown` went on screen; 0: no copy
  };

  explicit ShownFrame(host::Machine& machine);
  ~ShownFrame();
  ShownFrame(const ShownFrame&) = delete;
  ShownFrame& operator=(const ShownFrame&) = delete;

  // The data segment of the frame on screen and whether it drew the mirror; null (mirror
  // untouched) without a copy or when the copy is more than half a second old.
  const uint8_t* ds(uint64_t now_ns, bool& mirror) const;
  // Emulated ns when the frame on screen was shown; 0 when it has no copy.
  uint64_t stamp() const { return state_->stamp; }

 private:
  host::Machine& machine_;
  std::shared_ptr<State> state_;
  uint64_t watches_[3] = {};
};

}  // namespace zolta::enhanced
