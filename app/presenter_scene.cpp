/*
 * Draws triangle scenes with the SDL renderer, over an uploaded back picture or on a cleared
 * output. While a depth pass exists it is tried first; when it returns no texture, the triangles
 * are drawn flat in index order, so later ones cover earlier ones. Scene coordinates are in frame
 * pixels and are scaled into a destination rectangle just before drawing. At frame resolution the
 * whole composition goes through a frame-sized target that is then enlarged. The vertex buffers,
 * the checkerboard and the layer textures outlive a call and are reused.
 */
#include <algorithm>
#include <cmath>

#include "app/presenter.h"
#include "app/presenter_gpu.h"

namespace zolta {
namespace {

// Clamping first keeps the rounded result within 0 to 255, so the cast cannot wrap: 1.2 gives 255,
// and 0.5 gives 127.5, rounded to 128.
uint8_t channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

int rounded(float v) { return static_cast<int>(std::lround(v)); }

// A rectangle of frame pixels (left, top, right, bottom) mapped into `rect` and rounded
// to whole output pixels.
SDL_Rect mapped(const std::array<int32_t, 4>& clip, int w, int h, const SDL_FRect& rect) {
  const float sx = rect.w / static_cast<float>(w);
  const float sy = rect.h / static_cast<float>(h);
  const int x0 = rounded(static_cast<float>(clip[0]) * sx + rect.x);
  const int y0 = rounded(static_cast<float>(clip[1]) * sy + rect.y);
  const int x1 = rounded(static_cast<float>(clip[2]) * sx + rect.x);
  const int y1 = rounded(static_cast<float>(clip[3]) * sy + rect.y);
  // The size is the difference of the rounded edges, not a rounded size, so rectangles that share
  // an edge meet without a gap. At a scale of 2.5 with no offset, columns 1 to 3 map to 2.5 and
  // 7.5, rounded to 3 and 8: width 5. Reversed edges give size 0.
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

// Dropping `gpu` makes the later tests for it fail, so the following frames go straight to the
// flat triangles. The SDL error is logged before the reset, which could replace it.
void Presenter::give_up_depth_pass() {
  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Depth buffer dropped: %s", SDL_GetError());
  gpu.reset();
}

void Presenter::draw_scene(const Framebuffer& back, const enhanced::Scene& scene, const enhanced::Scene* mirror,
                           const SDL_FRect& box) {
  if (!frame_resolution) {
    SDL_Texture* background = upload(layers[kFrameLayer], back, false, box);
    if (background) draw_scene_layers(background, back.width, back.height, scene, mirror, box);
    return;
  }
  // At the frame's own resolution: the back picture and the scenes are drawn into a
  // frame-sized target, which is then enlarged like any other picture.
  const SDL_FRect frame_rect{0, 0, static_cast<float>(back.width), static_cast<float>(back.height)};
  SDL_Texture* background = upload(layers[kBackLayer], back, false, frame_rect);
  if (!background) return;
  Layer& target = layers[kSceneLayer];
  // The target is kept from frame to frame and made again only when the size changes or the
  // layer's texture was not created as a render target, which SDL needs for drawing into it.
  if (!target.source || !target.source_is_target || target.width != back.width || target.height != back.height) {
    target.source.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          back.width, back.height));
    if (!target.source) throw_sdl_error("SDL_CreateTexture");
    SDL_SetTextureBlendMode(target.source.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target.source.get(), SDL_ScaleModeNearest);
    target.source_is_target = true;
    target.width = back.width;
    target.height = back.height;
    target.factor_x = 0;
    target.factor_y = 0;
  }
  SDL_Texture* previous = SDL_GetRenderTarget(renderer.get());
  SDL_SetRenderTarget(renderer.get(), target.source.get());
  draw_scene_layers(background, back.width, back.height, scene, mirror, frame_rect);
  // The earlier target must be back before the copy below; otherwise the enlarged picture would be
  // drawn into the frame-sized texture instead of the output.
  SDL_SetRenderTarget(renderer.get(), previous);
  SDL_RenderCopyF(renderer.get(), enlarge(target, false, box), nullptr, &box);
}

void Presenter::draw_scene_layers(SDL_Texture* background, int w, int h, const enhanced::Scene& scene,
                                  const enhanced::Scene* mirror, const SDL_FRect& rect) {
  SDL_RenderCopyF(renderer.get(), background, nullptr, &rect);
  if (w <= 0 || h <= 0) return;
  if (depth_buffer && gpu) {
    const int out_w = std::max(1, rounded(rect.w));
    const int out_h = std::max(1, rounded(rect.h));
    // Null without `failed` costs only this frame: the triangles below stand in for it and the
    // depth pass is tried again next time.
    if (SDL_Texture* target = draw_depth_tested(scene, mirror, w, h, out_w, out_h)) {
      SDL_RenderCopyF(renderer.get(), target, nullptr, &rect);
      ++depth_frames;
      return;
    }
    if (gpu->failed) give_up_depth_pass();
  }
  draw_triangles(scene, w, h, rect);
  // The mirror comes after the main scene: its clip area is filled with an opaque colour, hiding
  // what was drawn there, and its own triangles go on top. The fill takes the colour of the
  // mirror's first vertex.
  if (mirror) {
    uint32_t rgb = 0x55FFFF;  // light cyan when the mirror scene has no vertices
    if (!mirror->vertices.empty()) {
      const float* c = mirror->vertices[0].color;
      rgb = (uint32_t{channel(c[0])} << 16) | (uint32_t{channel(c[1])} << 8) | channel(c[2]);
    }
    const SDL_Rect area = mapped(mirror->clip, w, h, rect);
    SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer.get(), static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb), 0xFF);
    SDL_RenderFillRect(renderer.get(), &area);
    draw_triangles(*mirror, w, h, rect);
  }
}

void Presenter::draw_triangles(const enhanced::Scene& scene, int w, int h, const SDL_FRect& rect) {
  if (scene.indices.empty() || scene.vertices.empty() || w <= 0 || h <= 0) return;
  const size_t count = scene.vertices.size();
  const float sx = rect.w / static_cast<float>(w);
  const float sy = rect.h / static_cast<float>(h);
  positions.resize(count * 2);
  colours.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const enhanced::SceneVertex& v = scene.vertices[i];
    positions[2 * i] = v.position[0] * sx + rect.x;
    positions[2 * i + 1] = v.position[1] * sy + rect.y;
    colours[i] = SDL_Color{channel(v.color[0]), channel(v.color[1]), channel(v.color[2]), channel(v.color[3])};
  }
  const SDL_Rect clip = mapped(scene.clip, w, h, rect);
  SDL_RenderSetClipRect(renderer.get(), &clip);
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);

  const int num_vertices = static_cast<int>(count);
  // Each call passes the whole vertex arrays and only a slice of the indices, because the indices
  // count from the start of the scene, not of the slice.
  const auto draw = [&](SDL_Texture* texture, const SDL_Color* colour, size_t first, size_t n) {
    SDL_RenderGeometryRaw(renderer.get(), texture, positions.data(), 2 * sizeof(float), colour, sizeof(SDL_Color),
                          texture ? uvs.data() : nullptr, 2 * sizeof(float), num_vertices, scene.indices.data() + first,
                          static_cast<int>(n), sizeof(int32_t));
  };
  // Whole triangles only: one or two leftover indices at the end are ignored.
  const size_t triangles = scene.indices.size() / 3;
  SDL_Texture* checker = dither ? checkerboard(rect, w, h) : nullptr;
  if (checker == nullptr) {
    draw(nullptr, colours.data(), 0, triangles * 3);
  } else {
    // The second colours go through the checkerboard, which lets them through on the
    // frame pixels whose column + row is odd.
    uvs.resize(count * 2);
    std::vector<SDL_Color>& second = second_colours;
    second.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const enhanced::SceneVertex& v = scene.vertices[i];
      // Texture coordinates follow the position within `rect`, 0 at its left edge and 1 at its
      // right, so the pattern stays fixed to the picture and runs unbroken across neighbouring
      // triangles.
      uvs[2 * i] = (positions[2 * i] - rect.x) / rect.w;
      uvs[2 * i + 1] = (positions[2 * i + 1] - rect.y) / rect.h;
      second[i] = SDL_Color{channel(v.color2[0]), channel(v.color2[1]), channel(v.color2[2]), channel(v.color[3])};
    }
    const auto dithered = [&](size_t triangle) {
      // A triangle's first vertex decides for all of it. A negative index becomes a huge size_t
      // and fails the range test.
      const auto first = static_cast<size_t>(scene.indices[triangle * 3]);
      return first < count && scene.vertices[first].dither > 0.5f;
    };
    // Neighbouring triangles of the same kind share a draw call, and runs keep the scene's order,
    // which decides what covers what. Flags 0, 0, 1, 1, 0 make three runs and four calls, the
    // dithered run being drawn a second time through the checkerboard.
    for (size_t start = 0; start < triangles;) {
      const bool run_dithered = dithered(start);
      size_t end = start + 1;
      while (end < triangles && dithered(end) == run_dithered) ++end;
      draw(nullptr, colours.data(), start * 3, (end - start) * 3);
      if (run_dithered) draw(checker, second.data(), start * 3, (end - start) * 3);
      start = end;
    }
  }
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
  SDL_RenderSetClipRect(renderer.get(), nullptr);
}

// The texture depends only on the output and frame sizes, so moving `rect` reuses it.
SDL_Texture* Presenter::checkerboard(const SDL_FRect& rect, int w, int h) {
  const int out_w = std::max(1, rounded(rect.w));
  const int out_h = std::max(1, rounded(rect.h));
  const std::array<int32_t, 4> key = {out_w, out_h, w, h};
  if (checker_texture && checker_key == key) return checker_texture.get();
  checker_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, out_w,
                                          out_h));
  if (!checker_texture) throw_sdl_error("SDL_CreateTexture");
  SDL_SetTextureBlendMode(checker_texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(checker_texture.get(), SDL_ScaleModeNearest);
  std::vector<uint32_t> pixels(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
  for (int y = 0; y < out_h; ++y) {
    // The 64-bit product cannot overflow. With 2 frame rows on 5 output rows, rows 0 to 2 give 0
    // and rows 3 and 4 give 1.
    const int row = static_cast<int>(int64_t{y} * h / out_h);
    for (int x = 0; x < out_w; ++x) {
      const int column = static_cast<int>(int64_t{x} * w / out_w);
      pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w) + static_cast<size_t>(x)] =
          ((column + row) & 1) ? 0xFFFFFFFFu : 0u;
    }
  }
  SDL_UpdateTexture(checker_texture.get(), nullptr, pixels.data(), out_w * 4);
  checker_key = key;
  return checker_texture.get();
}

void Presenter::present_view(const enhanced::Scene& scene, uint32_t background) {
  clear(background);
  int w = 0;
  int h = 0;
  output_size(w, h);
  bool drawn = false;
  if (depth_buffer && gpu && w > 0 && h > 0) {
    // Frame size and output size are the same here, so the scene's coordinates are output pixels
    // and the scale is 1.
    if (SDL_Texture* target = draw_depth_tested(scene, nullptr, w, h, w, h)) {
      SDL_RenderCopy(renderer.get(), target, nullptr, nullptr);
      drawn = true;
    } else if (gpu->failed) {
      give_up_depth_pass();
    }
  }
  if (!drawn) {
    draw_triangles(scene, std::max(1, w), std::max(1, h),
                   SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)});
  }
  finish_frame();
}

}  // namespace zolta
