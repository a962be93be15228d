// What a scene was built from: the bytes of the memory image that its build read, its
// options and whether it moved with the time alone; tells when a build would repeat it.
#pragma once

#include <cstdint>
#include <vector>

#include "enhanced/scene_builder.h"
#include "enhanced/scene_options.h"

namespace zolta::enhanced {

class SceneInputs {
 public:
  // Keeps what `builder`'s last build, from `memory` with `options`, read.
  void take(const SceneBuilder& builder, const uint8_t* memory, const SceneOptions& options);
  // Whether a build from `memory` with `options` would give the scene taken again: it
  // reads the same bytes, its options are the same (the time aside) and that scene
  // didn't move with the time. False when nothing was taken.
  bool same(const uint8_t* memory, const SceneOptions& options) const;
  // Forgets what was taken: the next build counts as a change.
  void clear() { taken_ = false; }

 private:
  bool taken_ = false;
  bool timed_ = false;
  std::vector<uint64_t> marks_;  // a bit per byte of the image, as the builder gives them
  std::vector<uint8_t> bytes_;   // the marked bytes' values, in address order
  SceneOptions options_;
};

}  // namespace zolta::enhanced
