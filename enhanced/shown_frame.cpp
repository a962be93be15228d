// The three watches of the shown-frame tracker.
#include "enhanced/shown_frame.h"

#include <cstring>

namespace zolta::enhanced {
namespace {

// Three CPU watches carry a data segment copy from `filling` to `shown`: frame start copies it and
// clears the mirror flag, the mirror drawing sets the flag, and frame display swaps the buffers
// and stamps the time.
constexpr uint32_t kDataSegmentLinear = 0x224A0;
constexpr uint64_t kMaxAgeNs = 500'000'000;

}  // namespace

ShownFrame::ShownFrame(host::Machine& machine) : machine_(machine), state_(std::make_shared<State>()) {
  const std::shared_ptr<State> state = state_;
  host::Machine* m = &machine;
  watches_[0] = machine.cpu.add_watch(kFrameStart.linear, [state, m](host::Cpu&) {
    std::memcpy(state->filling.data(), m->memory.data.data() + kDataSegmentLinear, state->filling.size());
    state->filled = true;
    state->mirror = false;
  });
  watches_[1] = machine.cpu.add_watch(kMirrorDrawn.linear, [state](host::Cpu&) { state->mirror = true; });
  watches_[2] = machine.cpu.add_watch(kFrameShown.linear, [state, m](host::Cpu&) {
    // Showing again without a new frame start zeroes the stamp, which makes ds return null.
    if (!state->filled) {
      state->stamp = 0;
      return;
    }
    state->filling.swap(state->shown);
    state->shown_mirror = state->mirror;
    state->filled = false;
    state->stamp = m->emulated_ns();
  });
}

ShownFrame::~ShownFrame() {
  for (const uint64_t id : watches_) machine_.cpu.remove_watch(id);
}

const uint8_t* ShownFrame::ds(uint64_t now_ns, bool& mirror) const {
  // The subtraction is unsigned, so a now_ns before the stamp also counts as too old.
  if (state_->stamp == 0 || now_ns - state_->stamp > kMaxAgeNs) return nullptr;
  mirror = state_->shown_mirror;
  return state_->shown.data();
}

}  // namespace zolta::enhanced
