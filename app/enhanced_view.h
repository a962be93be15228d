// The Enhanced 3D view of one race: the extracted city, its scene builder and the
// scenes and pictures of each frame, with the counters the end-of-race log reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/settings.h"
#include "enhanced/backdrop.h"
#include "enhanced/menu_car.h"
#include "enhanced/scene.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_inputs.h"
#include "enhanced/world.h"
#include "game/models/model_pack.h"
#include "game/smooth_renderer.h"
#include "graphics/composite.h"
#include "host/machine.h"

namespace zolta {

class Presenter;

class EnhancedView {
 public:
  EnhancedView();

  int32_t draw_radius = 80;  // cells around the car: 80 the whole city, 8 the extended distance
  bool hills_skyline = true;
  bool smooth_traffic = true;
  bool no_freeways = false;
  std::vector<std::pair<uint16_t, int>> object_models;  // the pack's code-drawn objects
  enhanced::World world;
  std::unique_ptr<enhanced::SceneBuilder> builder;
  uint64_t next_try_ns = 1'000'000'000;  // emulated
  bool given_up = false;
  game::SmoothRenderer::Layers layers;
  enhanced::Scene scene;
  enhanced::Scene mirror_scene;
  // What the scenes were last built from, with the replayed picture of that build: a
  // picture that stands still keeps its scenes.
  enhanced::SceneInputs scene_inputs;
  enhanced::SceneInputs mirror_inputs;
  std::vector<uint8_t> built_back;
  bool built_mirror = false;
  bool scene_kept = false;  // this picture's scenes are the last picture's, not built again
  enhanced::Scene marker_scene;
  Framebuffer back_frame;
  Framebuffer front_frame;
  enhanced::Backdrop backdrop;  // the hills skyline over the horizon band
  std::unique_ptr<enhanced::MenuCar> menu_car;  // the 3D car on the game's menus
  enhanced::Scene menu_scene;
  Framebuffer menu_back;
  Framebuffer menu_front;
  host::Ega::Frame menu_page;
  bool smooth = true;
  bool dither = false;
  uint64_t frames = 0;  // pictures whose scenes were built (a kept picture builds none)
  double scene_ms = 0;
  uint64_t vehicles = 0;
};

// Whether the settings want the Enhanced view (a draw distance other than original).
bool enhanced_view_wanted(const Settings& settings);

// The view set up from the live settings, the no-freeway mode and the installed pack;
// null when it is not wanted.
std::unique_ptr<EnhancedView> make_enhanced_view(const Settings& settings, bool no_freeways,
                                                 const std::optional<game::ModelPack>& pack);

// The start-up log's draw distance with its three extras: "original", or "extended" /
// "maximum" with the skyline, the drawing order and the colours.
std::string draw_distance_text(const EnhancedView* view, const Presenter& presenter);

// One extraction attempt when the view still lacks its city and the emulated time has
// come: success makes the builder; failure tries again half a second later, or gives
// up for good at 10 s of emulated time.
void extraction_step(EnhancedView& view, const host::Machine& machine);

// The layered picture of this pass: the layers from the smooth renderer, the main and
// mirror scenes built and the back and front frames filled. False when the view has no
// city yet or the renderer cannot give layers (the plain picture is shown then). With
// `may_keep`, scenes whose build would read the same bytes with the same options, under
// the same replayed picture, are kept rather than built again (view.scene_kept says so).
bool build_layered_picture(EnhancedView& view, game::SmoothRenderer& smooth, const Presenter& presenter,
                           uint64_t now_ns, bool may_keep);

// Presents the layered picture made by build_layered_picture, with the art's composite
// in place of the front picture when there is one.
void present_layered_picture(EnhancedView& view, Presenter& presenter, const graphics::Composite* composite);

// "Enhanced view: ..." after the race, when the view built at least one frame.
void log_enhanced_statistics(const EnhancedView* view, const Presenter& presenter);

}  // namespace zolta
