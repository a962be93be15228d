/*
 * Takes the Enhanced view from city extraction to the presented picture. extraction_step is called
 * repeatedly until it makes the builder, whose existence marks view.world as ready; until then
 * build_layered_picture returns false. For each picture that function takes layers from the smooth
 * renderer, builds or keeps the scenes, and refills the back and front frames. Backdrop and
 * markers must be added after it, since it overwrites the frames and empties the marker scene, and
 * before present_layered_picture, which only passes on what the view holds.
 */
#include "app/enhanced_view.h"

#include <SDL.h>

#include "platform/presenter.h"
#include "app/race_loop_picture.h"
#include "enhanced/extract.h"
#include "enhanced/object_models.h"
#include "enhanced/scene_options.h"
#include "game/models/install_pack.h"
#include "game/no_freeway_drawing.h"

namespace zolta {
namespace {

// draw_distance_text also compares with this: any other radius reads as "maximum".
constexpr int32_t kExtendedRadius = 8;
constexpr uint64_t kRetryNs = 500'000'000;
constexpr uint64_t kGiveUpNs = 10'000'000'000;

Framebuffer blank_frame() {
  Framebuffer frame;
  frame.width = 640;
  frame.height = 200;
  frame.pixels.assign(640 * 200, 0);
  frame.palette = kEgaPalette;
  return frame;
}

// The setting alone isn't enough: without a GPU the scenes keep the original drawing order.
bool depth_tested(const Presenter& presenter) { return presenter.gpu != nullptr && presenter.depth_buffer; }

}  // namespace

EnhancedView::EnhancedView() : back_frame(blank_frame()), front_frame(blank_frame()) {}

bool enhanced_view_wanted(const Settings& settings) { return settings.draw_distance != 0; }

std::unique_ptr<EnhancedView> make_enhanced_view(const Settings& settings, bool no_freeways,
                                                 const std::optional<game::ModelPack>& pack) {
  if (!enhanced_view_wanted(settings)) return nullptr;
  auto view = std::make_unique<EnhancedView>();
  view->smooth = settings.frame_rate == 0;
  view->dither = settings.dither;
  // Other nonzero distances keep the default radius of 80.
  if (settings.draw_distance == 1) view->draw_radius = kExtendedRadius;
  view->hills_skyline = settings.skyline == 0;
  view->smooth_traffic = settings.smooth_traffic;
  view->no_freeways = no_freeways;
  if (pack) view->object_models = game::object_models(*pack);
  return view;
}

std::string draw_distance_text(const EnhancedView* view, const Presenter& presenter) {
  if (view == nullptr) return "original";
  std::string text = view->draw_radius == kExtendedRadius ? "extended" : "maximum";
  text += view->hills_skyline ? ", hills skyline" : ", painted skyline";
  text += depth_tested(presenter) ? ", depth buffer" : ", original order";
  text += view->dither ? ", dithered colours" : ", blended colours";
  return text;
}

void extraction_step(EnhancedView& view, const host::Machine& machine) {
  if (view.builder != nullptr || view.given_up) return;
  const uint64_t now_ns = machine.emulated_ns();
  if (now_ns < view.next_try_ns) return;
  std::string error;
  if (enhanced::extract_world(machine, view.world, error)) {
    SDL_Log("City extracted: %d cell types, %d objects, %d models (%.0f ms)", view.world.cell_type_count,
            view.world.routine_count, view.world.model_count, view.world.extract_ms);
    // Replacing the objects may fail without losing the view, which goes on after a warning. It
    // comes before the builder is made, so the builder gets the world with the replacements in it.
    if (!view.object_models.empty() && !enhanced::use_object_models(view.world, machine, view.object_models, error)) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Objects in the Enhanced view: %s", error.c_str());
    }
    view.builder = std::make_unique<enhanced::SceneBuilder>(view.world);
    return;
  }
  if (now_ns >= kGiveUpNs) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No Enhanced 3D view (the game's own is shown): %s", error.c_str());
    view.given_up = true;
    return;
  }
  // Counted from this attempt, not from when it was due: one made at 1.7 s is followed by the next
  // at 2.2 s or later.
  view.next_try_ns = now_ns + kRetryNs;
}

bool build_layered_picture(EnhancedView& view, game::SmoothRenderer& smooth, const Presenter& presenter,
                           uint64_t now_ns, bool may_keep) {
  // The builder is tested first, so the renderer isn't asked for layers while there is no city to
  // draw with them.
  if (view.builder == nullptr || !smooth.render_layers(now_ns, view.layers)) return false;

  enhanced::SceneOptions options;
  options.radius = view.draw_radius;
  presenter.frame_scale(view.layers.back.width, view.layers.back.height, options.scale_x, options.scale_y);
  if (presenter.frame_resolution) options.line_width = 1.0f;
  options.depth_buffer = depth_tested(presenter);
  options.city_traffic = options.depth_buffer;
  options.replica_traffic = options.depth_buffer;
  options.dither = view.dither;
  options.smooth_freeway_traffic = view.smooth_traffic;
  options.smooth_city_traffic = view.smooth_traffic;
  options.time = static_cast<double>(now_ns) / 1e9;
  if (view.no_freeways) {
    options.placement = game::no_freeway_placement;
    options.lane_x = game::no_freeway_lane_x;
  }

  const uint8_t* memory = view.layers.memory.data();
  // Copied once the options are complete, so the two scenes differ only in the mirror flag. An
  // option set after this line would miss the mirror.
  enhanced::SceneOptions mirror_options = options;
  mirror_options.mirror = true;
  // A race that stands still (a pause, a standing start, the player away) gives the same
  // scenes again: they are built only when what they are built from changes. The game's
  // own replayed picture changing counts too, for what only the traced routines read.
  view.scene_kept = may_keep && view.scene_inputs.same(memory, options) &&
                    view.layers.mirror == view.built_mirror &&
                    (!view.layers.mirror || view.mirror_inputs.same(memory, mirror_options)) &&
                    view.built_back == view.layers.back.pixels;
  // Keeping needs the caller's consent, equal inputs for the main scene, the same mirror state,
  // equal mirror inputs when the mirror shows, and an identical replayed back picture.
  if (!view.scene_kept) {
    view.builder->build(memory, options, view.scene);
    // The builder is passed along, so the inputs are taken right after the build they belong to,
    // before the mirror's build uses the same builder.
    view.scene_inputs.take(*view.builder, memory, options);
    view.scene_ms += view.scene.build_ms;
    view.vehicles += static_cast<uint64_t>(view.scene.vehicles);
    // Drops the inputs of an older mirror build, which would otherwise outlast a picture without a
    // mirror.
    view.mirror_inputs.clear();
    view.built_mirror = view.layers.mirror;
    if (view.layers.mirror) {
      view.builder->build(memory, mirror_options, view.mirror_scene);
      view.mirror_inputs.take(*view.builder, memory, mirror_options);
      view.scene_ms += view.mirror_scene.build_ms;
    }
    // Keeps the renderer's own pixels for the comparison. back_frame wouldn't do, as the hills may
    // be painted over it.
    view.built_back = view.layers.back.pixels;
    // Counts once per built picture, so the logged time per scene includes the mirror's build.
    ++view.frames;
  } else {
    // Nothing was built, but the builder still has to learn how far time has moved.
    view.builder->kept_until(options.time);
  }
  // Copied for kept scenes too, because the backdrop and the pixel markers draw into these frames.
  copy_frame(view.layers.back, view.back_frame);
  copy_frame(view.layers.front, view.front_frame);
  view.marker_scene.vertices.clear();
  view.marker_scene.indices.clear();
  return true;
}

void present_layered_picture(EnhancedView& view, Presenter& presenter, const graphics::Composite* composite) {
  // With the mirror off, mirror_scene may still hold an earlier picture's scene, so the layers'
  // flag decides and not its contents.
  const enhanced::Scene* mirror = view.layers.mirror ? &view.mirror_scene : nullptr;
  const enhanced::Scene* markers = view.marker_scene.indices.empty() ? nullptr : &view.marker_scene;
  if (composite != nullptr) presenter.present(view.back_frame, view.scene, *composite, mirror, markers);
  else presenter.present(view.back_frame, view.scene, view.front_frame, mirror, markers);
}

void log_enhanced_statistics(const EnhancedView* view, const Presenter& presenter) {
  // Also prevents dividing by zero below. Kept pictures aren't in this count, so 600 ms over 300
  // built pictures logs 2.00 ms however many were shown.
  if (view == nullptr || view->frames == 0) return;
  const auto frames = static_cast<double>(view->frames);
  SDL_Log("Enhanced view: %llu frames (%llu with the depth buffer), %.2f ms per scene, %.0f vehicles and "
          "pedestrians drawn",
          static_cast<unsigned long long>(view->frames), static_cast<unsigned long long>(presenter.depth_frames),
          view->scene_ms / frames, static_cast<double>(view->vehicles) / frames);
}

}  // namespace zolta
