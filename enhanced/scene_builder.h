// Turns the extracted city and one frame's 1 MB memory image into that frame's Scene:
// ground, water, the mirror's sky and every visible cell within the draw radius.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "enhanced/scene.h"
#include "enhanced/scene_options.h"
#include "enhanced/world.h"

namespace zolta::enhanced {

class SceneBuilder {
 public:
  class Impl;

  // Prepares everything the frames need; `world` must outlive the builder.
  explicit SceneBuilder(const World& world);
  ~SceneBuilder();
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // Fills `scene` for one view from the frame's 1 MB memory image (guest linear addresses).
  void build(const uint8_t* memory, const SceneOptions& options, Scene& scene);
  // What the last build read of its memory image: a bit per byte (bit n of word k is byte
  // 64k + n), set for every byte the builder looked at itself. The traced routines read
  // the image on their own copy and are not marked.
  const std::vector<uint64_t>& read_marks() const;
  // Whether the last build's scene moves with the emulated time alone: smooth traffic
  // that drives on or fades while the game's memory stands still.
  bool moved_with_time() const;
  // The last scenes were kept rather than built again up to `time` (emulated seconds):
  // nothing moved until then, and smooth traffic that leaves later starts from there.
  void kept_until(double time);

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolta::enhanced
