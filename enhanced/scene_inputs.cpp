#include "enhanced/scene_inputs.h"

#include <bit>

namespace zolta::enhanced {
namespace {

// The options a build reads, the time aside (the scene says itself when it moves with
// the time). The no-freeway functions stay the same through a race: only whether there are
// any counts.
bool same_options(const SceneOptions& a, const SceneOptions& b) {
  return a.radius == b.radius && a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.line_width == b.line_width &&
         a.line_world_width == b.line_world_width && a.line_max_width == b.line_max_width &&
         a.ribbon_width == b.ribbon_width && a.min_line_length == b.min_line_length &&
         a.replica_traffic == b.replica_traffic && static_cast<bool>(a.placement) == static_cast<bool>(b.placement) &&
         static_cast<bool>(a.lane_x) == static_cast<bool>(b.lane_x) && a.city_traffic == b.city_traffic &&
         a.depth_buffer == b.depth_buffer && a.dither == b.dither && a.mirror == b.mirror &&
         a.smooth_freeway_traffic == b.smooth_freeway_traffic && a.smooth_city_traffic == b.smooth_city_traffic;
}

// Calls visit(address) for every marked byte, in address order.
template <typename Visit>
void for_each_mark(const std::vector<uint64_t>& marks, Visit&& visit) {
  for (size_t word = 0; word < marks.size(); ++word) {
    for (uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
      if (!visit(word * 64 + static_cast<size_t>(std::countr_zero(bits)))) return;
    }
  }
}

}  // namespace

void SceneInputs::take(const SceneBuilder& builder, const uint8_t* memory, const SceneOptions& options) {
  marks_ = builder.read_marks();
  bytes_.clear();
  for_each_mark(marks_, [&](size_t at) {
    bytes_.push_back(memory[at]);
    return true;
  });
  options_ = options;
  timed_ = builder.moved_with_time();
  taken_ = true;
}

bool SceneInputs::same(const uint8_t* memory, const SceneOptions& options) const {
  if (!taken_ || timed_ || !same_options(options_, options)) return false;
  size_t next = 0;
  bool same = true;
  for_each_mark(marks_, [&](size_t at) {
    same = memory[at] == bytes_[next++];
    return same;
  });
  return same;
}

}  // namespace zolta::enhanced
