/*
 * Draws scenes of coloured triangles over a background with SDL's 2D renderer, through a
 * depth-tested pass where there is one and in index order otherwise. A null result from
 * draw_depth_tested sends the same frame through draw_triangles, and a failure flagged in gpu also
 * drops the pass for later frames. draw_triangles scales the vertices into the shared positions
 * buffer and draw_checker_run reads them back, so the latter has to run while that buffer, the
 * clip and the blend mode are still those of the same scene.
 */
#include <algorithm>
#include <cmath>

#include "platform/presenter.h"
#include "platform/presenter_gpu.h"

namespace zolta {
namespace {

// The clamp keeps the cast from wrapping, and halves round up: 0.5 becomes 127.5, then 128.
uint8_t channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

int rounded(float v) { return static_cast<int>(std::lround(v)); }

// A rectangle of frame pixels (left, top, right, bottom) mapped into `rect` and rounded
// to whole output pixels.
SDL_Rect mapped(const std::array<int32_t, 4>& clip, int w, int h, const SDL_FRect& rect) {
  // The edges are rounded, not the width, so that rectangles sharing an edge in the frame still
  // meet in the output. With w 320 and rect.w 800 at x 0, a clip from 1 to 3 maps to 2.5 and 7.5,
  // which round to 3 and 8: five pixels.
  const float sx = rect.w / static_cast<float>(w);
  const float sy = rect.h / static_cast<float>(h);
  const int x0 = rounded(static_cast<float>(clip[0]) * sx + rect.x);
  const int y0 = rounded(static_cast<float>(clip[1]) * sy + rect.y);
  const int x1 = rounded(static_cast<float>(clip[2]) * sx + rect.x);
  const int y1 = rounded(static_cast<float>(clip[3]) * sy + rect.y);
  // Edges in reverse order give size 0 instead of a negative one.
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}


// One corner of a dithered triangle on its way through the cut: position and second colour.
struct CheckerCorner {
  float x, y, r, g, b, a;
};

// Colour moves along with position, so a corner made by a cut has the colour the edge had at that
// point; t 0 gives p and t 1 gives q.
CheckerCorner between(const CheckerCorner& p, const CheckerCorner& q, float t) {
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.r + (q.r - p.r) * t,
          p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Cuts a convex polygon to the side of one edge where inside(corner) >= 0.
template <typename Side>
int cut(const CheckerCorner* in, int n, CheckerCorner* out, Side side) {
  // Walks the edges in order, so the corners keep their winding. A convex polygon gains at most
  // one corner per cut, so `out` needs room for n + 1 and must not be `in`; n 0 gives 0.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const CheckerCorner& p = in[i];
    const CheckerCorner& q = in[(i + 1) % n];
    const float sp = side(p);
    const float sq = side(q);
    if (sp >= 0) out[m++] = p;
    // The edge crosses the line, so sp and sq differ and the division is sound: sp 3 and sq -1 put
    // the new corner 0.75 of the way from p to q.
    if ((sp >= 0) != (sq >= 0)) out[m++] = between(p, q, sp / (sp - sq));
  }
  return m;
}

}  // namespace

// The error text is read before gpu is freed, since cleanup could replace it. With gpu null, later
// frames go straight to draw_triangles.
void Presenter::give_up_depth_pass() {
  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Depth buffer dropped: %s", SDL_GetError());
  gpu.reset();
}

void Presenter::draw_scene(const Framebuffer& back, const Scene& scene, const Scene* mirror,
                           const SDL_FRect& box) {
  // Without a fixed frame resolution the triangles are scaled straight into the box, so their
  // edges follow output pixels rather than frame pixels.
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
  // The target is kept from frame to frame and made anew when the back picture's size changes or
  // the layer holds a texture that cannot be rendered into.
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
  // The caller's target has to be back before the last copy, because box is in its coordinates and
  // the frame texture is now the source.
  SDL_SetRenderTarget(renderer.get(), previous);
  SDL_RenderCopyF(renderer.get(), enlarge(target, false, box), nullptr, &box);
}

void Presenter::draw_scene_layers(SDL_Texture* background, int w, int h, const Scene& scene,
                                  const Scene* mirror, const SDL_FRect& rect) {
  SDL_RenderCopyF(renderer.get(), background, nullptr, &rect);
  // The background needs no frame size, but the scaling below divides by w and h.
  if (w <= 0 || h <= 0) return;
  if (depth_buffer && gpu) {
    const int out_w = std::max(1, rounded(rect.w));
    const int out_h = std::max(1, rounded(rect.h));
    if (SDL_Texture* target = draw_depth_tested(scene, mirror, w, h, out_w, out_h)) {
      SDL_RenderCopyF(renderer.get(), target, nullptr, &rect);
      ++depth_frames;
      return;
    }
    // Null without the failed flag costs this frame alone its depth pass; the next one tries
    // again.
    if (gpu->failed) give_up_depth_pass();
  }
  draw_triangles(scene, w, h, rect);
  // The mirror scene comes second and its area is filled first, so nothing of the main scene shows
  // through its gaps. The fill takes the first vertex's colour: 1, 0, 0.5 becomes 0xFF0080.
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

void Presenter::draw_triangles(const Scene& scene, int w, int h, const SDL_FRect& rect) {
  if (scene.indices.empty() || scene.vertices.empty() || w <= 0 || h <= 0) return;
  const size_t count = scene.vertices.size();
  const float sx = rect.w / static_cast<float>(w);
  const float sy = rect.h / static_cast<float>(h);
  positions.resize(count * 2);
  colours.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const SceneVertex& v = scene.vertices[i];
    positions[2 * i] = v.position[0] * sx + rect.x;
    positions[2 * i + 1] = v.position[1] * sy + rect.y;
    colours[i] = SDL_Color{channel(v.color[0]), channel(v.color[1]), channel(v.color[2]), channel(v.color[3])};
  }
  const SDL_Rect clip = mapped(scene.clip, w, h, rect);
  SDL_RenderSetClipRect(renderer.get(), &clip);
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);

  const int num_vertices = static_cast<int>(count);
  const auto draw = [&](SDL_Texture* texture, const SDL_Color* colour, size_t first, size_t n) {
    SDL_RenderGeometryRaw(renderer.get(), texture, positions.data(), 2 * sizeof(float), colour, sizeof(SDL_Color),
                          nullptr, 0, num_vertices, scene.indices.data() + first, static_cast<int>(n),
                          sizeof(int32_t));
  };
  // One or two indices left over after the last whole triangle are dropped.
  const size_t triangles = scene.indices.size() / 3;
  SDL_Texture* checker = dither ? checkerboard(rect, w, h) : nullptr;
  if (checker == nullptr) {
    draw(nullptr, colours.data(), 0, triangles * 3);
  } else {
    const auto dithered = [&](size_t triangle) {
      // The triangle's first vertex decides for the whole of it. A negative index turns into a
      // huge size_t and fails the bounds test.
      const auto first = static_cast<size_t>(scene.indices[triangle * 3]);
      return first < count && scene.vertices[first].dither > 0.5f;
    };
    // Nothing sorts by depth here, so later triangles must cover earlier ones, checker included.
    // Neighbours of the same kind are batched without changing that order: flags 0 0 1 1 0 give
    // the runs 0-2, 2-4 and 4-5, and the second run's checker is laid before the last triangle is
    // drawn.
    for (size_t start = 0; start < triangles;) {
      const bool run_dithered = dithered(start);
      size_t end = start + 1;
      while (end < triangles && dithered(end) == run_dithered) ++end;
      draw(nullptr, colours.data(), start * 3, (end - start) * 3);
      if (run_dithered) draw_checker_run(scene, start, end, rect, checker);
      start = end;
    }
  }
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
  SDL_RenderSetClipRect(renderer.get(), nullptr);
}

void Presenter::draw_checker_run(const Scene& scene, size_t first, size_t end, const SDL_FRect& rect,
                                 SDL_Texture* checker) {
  // The checkerboard lies over the picture only, and the platform takes texture
  // coordinates from 0 to 1 alone: the triangles are cut to the picture first.
  const float x0 = rect.x;
  const float y0 = rect.y;
  const float x1 = rect.x + rect.w;
  const float y1 = rect.y + rect.h;
  checker_positions.clear();
  uvs.clear();
  second_colours.clear();
  const auto emit = [&](const CheckerCorner& c) {
    checker_positions.push_back(c.x);
    checker_positions.push_back(c.y);
    uvs.push_back(std::clamp((c.x - x0) / rect.w, 0.0f, 1.0f));
    uvs.push_back(std::clamp((c.y - y0) / rect.h, 0.0f, 1.0f));
    second_colours.push_back(SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a)});
  };
  const size_t count = scene.vertices.size();
  for (size_t t = first; t < end; ++t) {
    // Three corners plus one for each of the four cuts make at most 7, so 8 places are enough.
    CheckerCorner a[8];
    CheckerCorner b[8];
    bool inside = true;
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const auto index = static_cast<size_t>(scene.indices[t * 3 + static_cast<size_t>(k)]);
      if (index >= count) {
        valid = false;
        break;
      }
      const SceneVertex& v = scene.vertices[index];
      // The second colour takes the first colour's alpha, so both kinds of cell are equally
      // opaque.
      a[k] = {positions[2 * index], positions[2 * index + 1], v.color2[0], v.color2[1], v.color2[2], v.color[3]};
      inside = inside && a[k].x >= x0 && a[k].x <= x1 && a[k].y >= y0 && a[k].y <= y1;
    }
    if (!valid) continue;
    int n = 3;
    if (!inside) {
      // Each cut reads the array the previous one wrote; after four the result is back in `a`,
      // where the uncut triangle also is.
      n = cut(a, n, b, [&](const CheckerCorner& c) { return c.x - x0; });
      n = cut(b, n, a, [&](const CheckerCorner& c) { return x1 - c.x; });
      n = cut(a, n, b, [&](const CheckerCorner& c) { return c.y - y0; });
      n = cut(b, n, a, [&](const CheckerCorner& c) { return y1 - c.y; });
    }
    // A fan from corner 0 splits the convex polygon: 5 corners give 0 1 2, 0 2 3 and 0 3 4. Fewer
    // than 3 corners give nothing.
    for (int k = 1; k + 1 < n; ++k) {
      emit(a[0]);
      emit(a[k]);
      emit(a[k + 1]);
    }
  }
  if (second_colours.empty()) return;
  SDL_RenderGeometryRaw(renderer.get(), checker, checker_positions.data(), 2 * sizeof(float), second_colours.data(),
                        sizeof(SDL_Color), uvs.data(), 2 * sizeof(float), static_cast<int>(second_colours.size()),
                        nullptr, 0, 0);
}

SDL_Texture* Presenter::checkerboard(const SDL_FRect& rect, int w, int h) {
  const int out_w = std::max(1, rounded(rect.w));
  const int out_h = std::max(1, rounded(rect.h));
  const std::array<int32_t, 4> key = {out_w, out_h, w, h};
  // The pattern depends on sizes alone, so moving the rectangle keeps the texture. The presenter
  // owns it, and a call with other sizes frees it.
  if (checker_texture && checker_key == key) return checker_texture.get();
  checker_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, out_w,
                                          out_h));
  if (!checker_texture) throw_sdl_error("SDL_CreateTexture");
  SDL_SetTextureBlendMode(checker_texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(checker_texture.get(), SDL_ScaleModeNearest);
  std::vector<uint32_t> pixels(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
  for (int y = 0; y < out_h; ++y) {
    const int row = static_cast<int>(int64_t{y} * h / out_h);
    for (int x = 0; x < out_w; ++x) {
      // Maps an output pixel to its frame column, in 64 bits so the product cannot overflow. With
      // w 320 and out_w 800, x 0 to 2 fall in column 0 and x 3 and 4 in column 1, so cells are 3
      // and 2 pixels wide in turn.
      const int column = static_cast<int>(int64_t{x} * w / out_w);
      // Cells with an odd sum are opaque white and take on the second colour when multiplied by
      // it; the others are transparent and leave the first colour visible.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w) + static_cast<size_t>(x)] =
          ((column + row) & 1) ? 0xFFFFFFFFu : 0u;
    }
  }
  SDL_UpdateTexture(checker_texture.get(), nullptr, pixels.data(), out_w * 4);
  checker_key = key;
  return checker_texture.get();
}

void Presenter::present_view(const Scene& scene, uint32_t background) {
  clear(background);
  int w = 0;
  int h = 0;
  output_size(w, h);
  bool drawn = false;
  if (depth_buffer && gpu && w > 0 && h > 0) {
    // Here the scene's units are output pixels, so frame size and target size are the same and
    // nothing is scaled.
    if (SDL_Texture* target = draw_depth_tested(scene, nullptr, w, h, w, h)) {
      SDL_RenderCopy(renderer.get(), target, nullptr, nullptr);
      drawn = true;
    } else if (gpu->failed) {
      give_up_depth_pass();
    }
  }
  if (!drawn) {
    // An output of size 0 is raised to 1 as the divisor, while the rectangle stays empty.
    draw_triangles(scene, std::max(1, w), std::max(1, h),
                   SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)});
  }
  finish_frame();
}

}  // namespace zolta
