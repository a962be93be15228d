// Turns the extracted city and one frame's 1 MB memory image into that frame's Scene:
// ground, water, the mirror's sky and every visible cell within the draw radius.
#pragma once

#include <cstdint>
#include <memory>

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

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolta::enhanced
