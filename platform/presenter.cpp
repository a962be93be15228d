/*
 * Puts the program's pictures into one SDL window. A present call clears the output, draws its
 * parts back to front and ends in finish_frame(), which adds the overlay, takes a waiting
 * screenshot, shows the frame and then checks the window's size and place. Indexed pictures go
 * through upload() and enlarge(): a texture of their own size, a copy enlarged by whole numbers,
 * and last the stretch to the box. The place and size of the picture last shown are kept, and
 * window_to_frame() turns window points back into picture pixels with them.
 */
#include "platform/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bmp.h"
#include "platform/focus_click.h"
#include "platform/icon.h"
#include "platform/presenter_geometry.h"
#include "platform/presenter_gpu.h"
#include "platform/window_place.h"
#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {
namespace {

// The result is the source plus the target times one minus the source's alpha. The source's colour
// isn't multiplied by its alpha again, which suits filtered edges: halfway between opaque red and
// a transparent 0 lies 0x80800000, whose red is already halved.
SDL_BlendMode premultiplied_blend() {
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Premultiplied blending where the renderer has it; the transparent layers hold only
// opaque and fully transparent pixels, for which plain alpha blending is the same.
void set_premultiplied(SDL_Texture* texture) {
  if (SDL_SetTextureBlendMode(texture, premultiplied_blend()) != 0) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
}

// Throws rather than return an empty pointer, so callers use the result without a check.
SdlPtr<SDL_Texture> make_texture(SDL_Renderer* renderer, int access, int w, int h, SDL_BlendMode blend,
                                 SDL_ScaleMode scale) {
  SdlPtr<SDL_Texture> texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h));
  if (!texture) throw_sdl_error("SDL_CreateTexture");
  SDL_SetTextureBlendMode(texture.get(), blend);
  SDL_SetTextureScaleMode(texture.get(), scale);
  return texture;
}

// Locks a streaming texture for writing; throws when it cannot.
struct Locked {
  explicit Locked(SDL_Texture* t) : texture(t) {
    // A throw here leaves the object unmade, so the destructor doesn't unlock a texture that was
    // not locked.
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) throw_sdl_error("SDL_LockTexture");
  }
  ~Locked() { SDL_UnlockTexture(texture); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // pitch is in bytes and may be more than four times the width, so the row is found in bytes
  // before the cast.
  uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch); }
  SDL_Texture* texture;
  void* pixels = nullptr;
  int pitch = 0;
};

// The top byte of rgb is dropped and opacity comes from alpha alone, so a colour may be passed
// with or without its alpha byte.
void set_draw_colour(SDL_Renderer* renderer, uint32_t rgb, uint8_t alpha = 0xFF) {
  SDL_SetRenderDrawColor(renderer, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb), alpha);
}

// Takes a rectangle from picture units to the output: with a box at 100, 0 and a scale of 3, an 8
// x 8 one at 10, 20 lands at 130, 60 and is 24 x 24.
SDL_FRect map_rect(const SDL_FRect& box, float sx, float sy, float x, float y, float w, float h) {
  return SDL_FRect{box.x + x * sx, box.y + y * sy, w * sx, h * sy};
}

// The place of a driver in SDL's list depends on how SDL was built, so it is looked up by name.
// The caller must check for -1 itself, as SDL_CreateRenderer would take that for any driver.
int renderer_index(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

Presenter::Presenter(const char* title, int minimum_w, int minimum_h) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw_sdl_error("SDL_InitSubSystem");
  video_ready_ = true;
  const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // A driver named in SDL's hint is respected: the OpenGL attempt is then skipped, and gpu stays
  // empty.
  const bool try_gl = hint == nullptr || *hint == '\0';
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (try_gl) flags |= SDL_WINDOW_OPENGL;
  // Both sides are set together, which is why later checks can look at minimum_[0] alone.
  if (minimum_w > 0 && minimum_h > 0) minimum_ = {minimum_w, minimum_h};
  // The frame isn't known before the window manager has framed the window: it is
  // taken into account at the first frame after (keep_in_usable_area).
  const WindowPlace place =
      fit_window(usable_area(0, kWindowWidth, kWindowHeight), FrameEdges{}, kWindowWidth, kWindowHeight,
                 minimum_[0], minimum_[1]);
  window.reset(SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags));
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw_sdl_error("SDL_CreateWindow");
  }
  if (minimum_[0] > 0) SDL_SetWindowMinimumSize(window.get(), minimum_[0], minimum_[1]);
  focus_click_ = std::make_unique<FocusClickFilter>();

  // The surface borrows these pixels without copying them, so the vector has to outlive it;
  // declared first, it is destroyed after it.
  std::vector<uint32_t> icon = app_icon(128);
  SdlPtr<SDL_Surface> icon_surface(
      SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 128, 128, 32, 128 * 4, SDL_PIXELFORMAT_ARGB8888));
  if (icon_surface) SDL_SetWindowIcon(window.get(), icon_surface.get());
  else SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No window icon: %s", SDL_GetError());

  // The OpenGL renderer first, for the depth pass; else the platform's own choice.
  if (try_gl) {
    const int index = renderer_index("opengl");
    if (index >= 0) renderer.reset(SDL_CreateRenderer(window.get(), index, SDL_RENDERER_TARGETTEXTURE));
    if (renderer) {
      gpu = std::make_unique<Gpu>();
      // Without a depth buffer the OpenGL renderer is given up too, which leads to the fallback
      // below. Past this point a set gpu means that its init() succeeded.
      if (!gpu->init(window.get())) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "No depth buffer: %s", SDL_GetError());
        gpu.reset();
        renderer.reset();
      }
    }
  }
  if (!renderer) {
    // With -1 SDL picks the driver, following the hint when one is set.
    renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_TARGETTEXTURE));
    if (!renderer) throw_sdl_error("SDL_CreateRenderer");
  }
  if (SDL_RenderSetVSync(renderer.get(), 1) != 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "VSync unavailable: %s", SDL_GetError());
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer.get(), &info);
  if (gpu) SDL_Log("Renderer: %s (%s), with a depth buffer", info.name, gpu->device_name.c_str());
  else SDL_Log("Renderer: %s", info.name);
}

// The order matters: textures go before the renderer and the renderer before its window. SDL
// destroys a renderer's textures along with it, so a texture freed later would be freed twice.
Presenter::~Presenter() {
  focus_click_.reset();
  for (Layer& layer : layers) layer = Layer{};
  canvas_texture.reset();
  overlay.reset();
  picture.reset();
  checker_texture.reset();
  art.clear();
  gpu.reset();
  renderer.reset();
  window.reset();
  if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The sizes are zeroed first, so that a failed query reads as an empty output and not as whatever
// the caller's variables held.
void Presenter::output_size(int& w, int& h) const {
  w = 0;
  h = 0;
  SDL_GetRendererOutputSize(renderer.get(), &w, &h);
}

SDL_FRect Presenter::fit() const {
  int w = 0;
  int h = 0;
  output_size(w, h);
  return picture_box(w, h);
}

// How many output pixels one picture pixel covers each way. The two may differ: a 320 x 200
// picture in a 1280 x 960 box gives 4 and 4.8. The early return also keeps a size of zero out of
// the divisions.
void Presenter::frame_scale(int w, int h, float& sx, float& sy) const {
  if (frame_resolution || w <= 0 || h <= 0) {
    sx = 1;
    sy = 1;
    return;
  }
  const SDL_FRect box = fit();
  sx = box.w / static_cast<float>(w);
  sy = box.h / static_cast<float>(h);
}

void Presenter::clear(uint32_t rgb) {
  set_draw_colour(renderer.get(), rgb);
  SDL_RenderClear(renderer.get());
}

SDL_Texture* Presenter::upload(Layer& layer, const uint8_t* pixels, int w, int h, size_t count,
                               const Palette& palette, bool transparent, const SDL_FRect& box) {
  if (w <= 0 || h <= 0) return nullptr;
  // The texture is kept from frame to frame and made anew when the size changes, or when the
  // source is a render target, which can't be locked for writing.
  if (!layer.source || layer.source_is_target || layer.width != w || layer.height != h) {
    layer.source = make_texture(renderer.get(), SDL_TEXTUREACCESS_STREAMING, w, h, SDL_BLENDMODE_NONE,
                                SDL_ScaleModeNearest);
    if (transparent) set_premultiplied(layer.source.get());
    layer.source_is_target = false;
    layer.width = w;
    layer.height = h;
    // Zeroed so that enlarge() makes its texture anew: with a new picture size but the same
    // factors it would otherwise keep one of the old size.
    layer.factor_x = 0;
    layer.factor_y = 0;
  }
  {
    // The lock must end with this block, because enlarge() draws from the texture and a locked one
    // can't be drawn.
    const Locked lock(layer.source.get());
    size_t i = 0;
    for (int y = 0; y < h; ++y) {
      uint32_t* row = lock.row(y);
      for (int x = 0; x < w; ++x, ++i) {
        // A picture shorter than its size shows colour 0 where its pixels end.
        const uint8_t index = i < count ? pixels[i] : 0;
        // A transparent pixel becomes a full 0, with no colour left in it, as premultiplied
        // blending needs. The test sees the whole index, before the mask cuts it down to the 16
        // colours.
        row[x] = transparent && index == graphics::kTransparent ? 0u : palette[index & 0x0F];
      }
    }
  }
  return enlarge(layer, transparent, box);
}

SDL_Texture* Presenter::upload(Layer& layer, const Framebuffer& frame, bool transparent, const SDL_FRect& box) {
  Palette palette;
  for (size_t i = 0; i < 16; ++i) {
    // Packs the separate red, green and blue bytes into an opaque pixel: 255, 128, 0 becomes
    // 0xFFFF8000.
    palette[i] = 0xFF000000u | (uint32_t{frame.palette[i][0]} << 16) | (uint32_t{frame.palette[i][1]} << 8) |
                 frame.palette[i][2];
  }
  return upload(layer, frame.pixels.data(), frame.width, frame.height, frame.pixels.size(), palette, transparent,
                box);
}

SDL_Texture* Presenter::enlarge(Layer& layer, bool transparent, const SDL_FRect& box) {
  // The factors are found for each axis on its own, as the box may stretch width and height
  // differently.
  const int fx = enlargement(box.w, layer.width);
  const int fy = enlargement(box.h, layer.height);
  if (!layer.enlarged || fx != layer.factor_x || fy != layer.factor_y) {
    layer.enlarged = make_texture(renderer.get(), SDL_TEXTUREACCESS_TARGET, layer.width * fx, layer.height * fy,
                                  SDL_BLENDMODE_NONE, SDL_ScaleModeLinear);
    if (transparent) set_premultiplied(layer.enlarged.get());
    layer.factor_x = fx;
    layer.factor_y = fy;
  }
  // Every picture pixel becomes a solid block; only the final stretch is filtered.
  SDL_Texture* previous_target = SDL_GetRenderTarget(renderer.get());
  SDL_BlendMode source_blend = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(layer.source.get(), &source_blend);
  // Blending is off for this copy, so that transparent pixels replace what the last frame left in
  // the enlarged texture. The source's own mode is put back afterwards, since draw_composite()
  // draws the moved pieces straight from a source texture.
  SDL_SetTextureBlendMode(layer.source.get(), SDL_BLENDMODE_NONE);
  SDL_SetRenderTarget(renderer.get(), layer.enlarged.get());
  SDL_RenderCopy(renderer.get(), layer.source.get(), nullptr, nullptr);
  SDL_SetTextureBlendMode(layer.source.get(), source_blend);
  // Gives back the target that was set on entry, so a caller drawing into a texture can go on
  // doing so.
  SDL_SetRenderTarget(renderer.get(), previous_target);
  // Set on every call and not just when the texture is made, so that a change of smooth shows in
  // the next frame.
  SDL_SetTextureScaleMode(layer.enlarged.get(), smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return layer.enlarged.get();
}

void Presenter::present(const Framebuffer& frame) {
  const SDL_FRect box = fit();
  SDL_Texture* texture = upload(layers[kFrameLayer], frame, false, box);
  clear(0);
  if (texture) SDL_RenderCopyF(renderer.get(), texture, nullptr, &box);
  finish_frame();
  last_rect = box;
  last_size = {frame.width, frame.height};
}

void Presenter::present(const Framebuffer& back, const Scene& scene, const Framebuffer& front,
                        const Scene* mirror, const Scene* markers) {
  present_race(back, scene, &front, nullptr, mirror, markers);
}

void Presenter::present(const Framebuffer& back, const Scene& scene, const graphics::Composite& composite,
                        const Scene* mirror, const Scene* markers) {
  present_race(back, scene, nullptr, &composite, mirror, markers);
}

// Draws back to front: the scene, then the front picture or the composite, then the markers. Both
// callers pass one of front and composite and null for the other. Positions in markers are scaled
// by the size of back, whatever the size of the front picture.
void Presenter::present_race(const Framebuffer& back, const Scene& scene, const Framebuffer* front,
                             const graphics::Composite* composite, const Scene* mirror,
                             const Scene* markers) {
  const SDL_FRect box = fit();
  clear(0);
  draw_scene(back, scene, mirror, box);
  if (front) {
    if (SDL_Texture* texture = upload(layers[kFrontLayer], *front, true, box)) {
      SDL_RenderCopyF(renderer.get(), texture, nullptr, &box);
    }
  } else if (composite) {
    draw_composite(*composite, box);
  }
  if (markers) draw_triangles(*markers, back.width, back.height, box);
  finish_frame();
  last_rect = box;
  last_size = {back.width, back.height};
}

void Presenter::present(const graphics::Composite& composite) {
  const SDL_FRect box = fit();
  clear(0);
  draw_composite(composite, box);
  finish_frame();
  last_rect = box;
  last_size = {composite.width, composite.height};
}

// Draws in a fixed order: the base or a plain background, the art images, the indexed overlay, and
// the moved pieces on top. Places in the composite are in its own pixels; sx and sy take them to
// the box.
void Presenter::draw_composite(const graphics::Composite& composite, const SDL_FRect& box) {
  if (composite.width <= 0 || composite.height <= 0) return;
  const float sx = box.w / static_cast<float>(composite.width);
  const float sy = box.h / static_cast<float>(composite.height);
  Palette palette;
  for (size_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | composite.palette[i];
  // Each role has a layer of its own, so that one upload doesn't replace the texture of another
  // within the frame, and unchanged sizes reuse their textures in the next.
  const auto indexed = [&](int role, const std::vector<uint8_t>& pixels) {
    return upload(layers[static_cast<size_t>(role)], pixels.data(), composite.width, composite.height, pixels.size(),
                  palette, true, box);
  };

  if (!composite.base.empty()) {
    if (SDL_Texture* texture = indexed(kBaseLayer, composite.base)) SDL_RenderCopyF(renderer.get(), texture, nullptr, &box);
  } else {
    set_draw_colour(renderer.get(), composite.background);
    SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
    // Fills the box alone; the bars around it keep the colour the output was cleared to.
    SDL_RenderFillRectF(renderer.get(), &box);
  }
  for (const graphics::Composite::Layer& layer : composite.layers) {
    if (layer.image == nullptr || layer.image->width <= 0 || layer.image->height <= 0) continue;
    SDL_Texture* texture = art_texture(*layer.image);
    if (texture == nullptr) continue;
    const SDL_Rect src{layer.src.x, layer.src.y, layer.src.w, layer.src.h};
    const SDL_FRect dst = map_rect(box, sx, sy, layer.dst.x, layer.dst.y, layer.dst.w, layer.dst.h);
    SDL_RenderCopyF(renderer.get(), texture, &src, &dst);
  }
  if (!composite.overlay.empty()) {
    if (SDL_Texture* texture = indexed(kOverlayLayer, composite.overlay)) {
      SDL_RenderCopyF(renderer.get(), texture, nullptr, &box);
    }
  }
  // indexed() is called here for its upload. The pieces are cut from the source texture and not
  // from the enlarged one it returns, because their src rectangles are in unenlarged pixels.
  if (!composite.pieces.empty() && !composite.moved.empty() && indexed(kMovedLayer, composite.moved) != nullptr) {
    SDL_Texture* source = layers[kMovedLayer].source.get();
    for (const graphics::Composite::Piece& piece : composite.pieces) {
      const SDL_Rect src{piece.src.x, piece.src.y, piece.src.w, piece.src.h};
      const SDL_FRect dst = map_rect(box, sx, sy, piece.dst.x, piece.dst.y, piece.dst.w, piece.dst.h);
      SDL_RenderCopyF(renderer.get(), source, &src, &dst);
    }
  }
}

// Textures are kept by the image's address and filled once. An image must therefore stay in place
// with its pixels unchanged while its entry is in art: later changes to it would not show, and
// another image at the same address would get the old texture.
SDL_Texture* Presenter::art_texture(const graphics::Image& image) {
  auto found = art.find(&image);
  if (found == art.end()) {
    if (image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) return nullptr;
    SdlPtr<SDL_Texture> texture = make_texture(renderer.get(), SDL_TEXTUREACCESS_STATIC, image.width, image.height,
                                               SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture.get(), nullptr, image.pixels.data(), image.width * 4);
    found = art.emplace(&image, std::move(texture)).first;
  }
  SDL_SetTextureScaleMode(found->second.get(), smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return found->second.get();
}

bool Presenter::upload_canvas(SdlPtr<SDL_Texture>& texture, std::array<int32_t, 2>& size, const Canvas& canvas,
                              bool overlay_texture) {
  // An empty canvas, or one with fewer pixels than its size asks for, gives false and leaves the
  // earlier texture and size as they were.
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.pixels.size() < static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height)) {
    return false;
  }
  if (!texture || size[0] != canvas.width || size[1] != canvas.height) {
    texture = make_texture(renderer.get(), SDL_TEXTUREACCESS_STREAMING, canvas.width, canvas.height,
                           overlay_texture ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE, SDL_ScaleModeNearest);
    size = {canvas.width, canvas.height};
  }
  // Presented canvases are opaque; an overlay leaves its background colour see-through.
  const Locked lock(texture.get());
  for (int y = 0; y < canvas.height; ++y) {
    const uint32_t* from = canvas.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(canvas.width);
    uint32_t* to = lock.row(y);
    for (int x = 0; x < canvas.width; ++x) {
      // The canvas's own alpha isn't relied on: what shows is made opaque. In an overlay, a pixel
      // drawn in exactly the background colour turns see-through as well, wherever it lies.
      to[x] = overlay_texture && from[x] == canvas.background ? 0u : (from[x] | 0xFF000000u);
    }
  }
  return true;
}

void Presenter::present(const Canvas& canvas) {
  // On failure the last frame stays on the screen, and last_rect, last_size and a waiting
  // screenshot stay as they are.
  if (!upload_canvas(canvas_texture, canvas_size, canvas, false)) return;
  int w = 0;
  int h = 0;
  output_size(w, h);
  const int s = std::max(canvas.scale, 1);
  // Centred in the output: a 640 x 400 canvas at scale 2 on 1920 x 1080 starts at 320, 140. A
  // canvas larger than the output gets a negative start and loses about as much on either side.
  const SDL_FRect rect{static_cast<float>((w - canvas.width * s) / 2), static_cast<float>((h - canvas.height * s) / 2),
                       static_cast<float>(canvas.width * s), static_cast<float>(canvas.height * s)};
  clear(canvas.background);
  SDL_RenderCopyF(renderer.get(), canvas_texture.get(), nullptr, &rect);
  finish_frame();
  last_rect = rect;
  last_size = {canvas.width, canvas.height};
}

// Prepares the overlay without showing a frame; finish_frame() draws it over whatever is presented
// while overlay_shown is set. With an unusable canvas only the dimming changes, and an overlay
// shown before stays.
void Presenter::show_overlay(const Canvas& canvas, bool dim) {
  overlay_dims = dim;
  if (!upload_canvas(overlay, overlay_size, canvas, true)) return;
  overlay_scale = canvas.scale;
  overlay_shown = true;
}

// A window manager that ignores the minimum (or none at all) may leave the window
// smaller: it is asked back up once for each such size, so that one that insists on its
// own size is not fought frame after frame.
void Presenter::keep_minimum_size() {
  if (minimum_[0] <= 0 || (SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0) {
    return;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window.get(), &w, &h);
  if (w >= minimum_[0] && h >= minimum_[1]) {
    // A sufficient size forgets the refusal, so that a window shrunk to the same small size later
    // is asked back once more.
    refused_ = {0, 0};
    return;
  }
  if (refused_ == std::array<int32_t, 2>{w, h}) return;
  refused_ = {w, h};
  SDL_Log("Window: %dx%d is smaller than its screens, back to at least %dx%d", w, h, minimum_[0], minimum_[1]);
  // Each side is raised on its own: 500 x 900 with a minimum of 800 x 600 becomes 800 x 900.
  SDL_SetWindowSize(window.get(), std::max(w, minimum_[0]), std::max(h, minimum_[1]));
}

// Once the window manager has framed the window, a frame that sticks out of the
// display's usable area (a title bar above the screen, the bottom below it) brings the
// window to the largest size whose frame fits, centred. The move names the window's own
// place: SDL's X11 windows ask for their frame's place from it, by the frame they know.
void Presenter::keep_in_usable_area() {
  if (fitted_ || (SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED |
                                                       SDL_WINDOW_MAXIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
    return;
  }
  const FrameEdges frame = frame_edges(window.get());
  // While the frame is unknown nothing is marked as done, so the next frame tries again.
  if (!frame.known()) return;
  // From here on the window is not moved again, even if the user drags it partly off the screen.
  fitted_ = true;
  const int display = std::max(SDL_GetWindowDisplayIndex(window.get()), 0);
  const SDL_Rect usable = usable_area(display, kWindowWidth, kWindowHeight);
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(window.get(), &x, &y);
  SDL_GetWindowSize(window.get(), &w, &h);
  // SDL gives the place and size of the inside, so the frame's edges are added. A 1280 x 720
  // window at 100, 30 with 40 above and 2 on the other sides covers 1284 x 762 from 98, -10, which
  // sticks out above a usable area that starts at 0.
  const SDL_Rect outer{x - frame.left, y - frame.top, w + frame.left + frame.right, h + frame.top + frame.bottom};
  if (outer.x >= usable.x && outer.y >= usable.y && outer.x + outer.w <= usable.x + usable.w &&
      outer.y + outer.h <= usable.y + usable.h) {
    return;
  }
  const WindowPlace place = fit_window(usable, frame, w, h, minimum_[0], minimum_[1]);
  SDL_Log("Window: %dx%d with its frame doesn't fit the screen's %dx%d, made %dx%d", w, h, usable.w, usable.h,
          place.w, place.h);
  if (place.w != w || place.h != h) SDL_SetWindowSize(window.get(), place.w, place.h);
  SDL_SetWindowPosition(window.get(), place.x, place.y);
}

// The order matters. The overlay is drawn first, so that a screenshot holds it; the screenshot is
// read before SDL_RenderPresent(), after which the drawn pixels can't be counted on; and the
// window checks come last, since they may change the size this frame was drawn for.
void Presenter::finish_frame() {
  int w = 0;
  int h = 0;
  output_size(w, h);
  if (overlay_shown && overlay) {
    if (overlay_dims) {
      SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 150);
      SDL_RenderFillRect(renderer.get(), nullptr);
      SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
    }
    const int ow = overlay_size[0] * overlay_scale;
    const int oh = overlay_size[1] * overlay_scale;
    // window_to_overlay() works out the same corner with the same rounding, so a change here has
    // to be made there too, or clicks miss what is shown.
    const SDL_Rect rect{(w - ow) / 2, (h - oh) / 2, ow, oh};
    SDL_RenderCopy(renderer.get(), overlay.get(), nullptr, &rect);
  }
  if (!screenshot.empty()) {
    SdlPtr<SDL_Surface> shot(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    std::string reason;
    const bool read = shot && SDL_RenderReadPixels(renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                                   shot->pitch) == 0;
    if (!read) reason = SDL_GetError();
    // Written whole or not at all: a full disk leaves no cut picture.
    if (!read || !write_bmp(shot.get(), path_from_utf8(screenshot), reason)) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Screenshot %s: %s", shown_text(screenshot, kNameBytes).c_str(),
                  reason.c_str());
    }
    // Cleared after a failure as well, so that a request is tried once and not again with every
    // frame.
    screenshot.clear();
  }
  SDL_RenderPresent(renderer.get());
  keep_minimum_size();
  keep_in_usable_area();
}

void Presenter::set_picture(const std::vector<uint32_t>& pixels, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (!picture || picture_width != w || picture_height != h) {
    picture = make_texture(renderer.get(), SDL_TEXTUREACCESS_STATIC, w, h, SDL_BLENDMODE_NONE, SDL_ScaleModeNearest);
    picture_width = w;
    picture_height = h;
  }
  // A new texture has no defined content, so the whole picture is uploaded, also when the size is
  // unchanged.
  update_picture(pixels, 0, 0, w, h);
}

void Presenter::update_picture(const std::vector<uint32_t>& pixels, int x, int y, int w, int h) {
  if (w < 1 || h < 1 || !picture) return;
  // Kept inside the picture and the caller's pixels, whatever the caller asked for.
  const int x0 = std::clamp(x, 0, picture_width);
  const int y0 = std::clamp(y, 0, picture_height);
  // The end comes from the x asked for, not from the clamped one: a block 10 wide at -5 covers
  // columns 0 to 5 and not 0 to 10.
  const int x1 = std::clamp(x + w, x0, picture_width);
  const int y1 = std::clamp(y + h, y0, picture_height);
  // pixels is the whole picture, not just the block, with rows picture_width long. It must reach
  // the end of the last row wanted; rows below that may be absent.
  if (x0 == x1 || y0 == y1 || pixels.size() < static_cast<size_t>(picture_width) * static_cast<size_t>(y1)) return;
  // The block is copied into rows of its own width, so that the alpha can be forced to opaque
  // without touching the caller's pixels.
  std::vector<uint32_t> block(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0));
  for (int row = y0; row < y1; ++row) {
    const uint32_t* from = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(picture_width);
    uint32_t* to = block.data() + static_cast<size_t>(row - y0) * static_cast<size_t>(x1 - x0);
    for (int col = x0; col < x1; ++col) to[col - x0] = from[col] | 0xFF000000u;
  }
  const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
  SDL_UpdateTexture(picture.get(), &rect, block.data(), (x1 - x0) * 4);
}

void Presenter::present_picture(const SDL_FRect& src, const SDL_FRect& dst, uint32_t background,
                                const PictureMarks& marks) {
  int w = 0;
  int h = 0;
  output_size(w, h);
  clear(background);
  if (picture) {
    // Fractions of src are dropped here and again in last_size, so the part drawn and the size
    // kept for window points agree.
    const SDL_Rect source{static_cast<int>(src.x), static_cast<int>(src.y), static_cast<int>(src.w),
                          static_cast<int>(src.h)};
    SDL_RenderCopyF(renderer.get(), picture.get(), &source, &dst);
  }
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_NONE);
  // Cells under 4 output pixels would be mostly lines, so they get no grid. The test also keeps
  // out a step of zero or less, with which the loops below would not end.
  if (marks.grid >= 4) {
    set_draw_colour(renderer.get(), marks.grid_colour);
    const float left = std::max(0.0f, dst.x);
    const float top = std::max(0.0f, dst.y);
    const float right = std::min(static_cast<float>(w), dst.x + dst.w);
    const float bottom = std::min(static_cast<float>(h), dst.y + dst.h);
    // k numbers the lines from the corner of dst and starts at the first one on the output: with
    // dst.x at -25 and a grid of 10, k starts at 3 and x at 5. Working x out from k, and not
    // adding up steps, keeps rounding errors from growing along the way.
    for (float k = std::ceil((left - dst.x) / marks.grid);; k += 1) {
      const float x = dst.x + k * marks.grid;
      if (x > right) break;
      if (x >= left) SDL_RenderDrawLineF(renderer.get(), std::floor(x), top, std::floor(x), bottom);
    }
    for (float k = std::ceil((top - dst.y) / marks.grid);; k += 1) {
      const float y = dst.y + k * marks.grid;
      if (y > bottom) break;
      if (y >= top) SDL_RenderDrawLineF(renderer.get(), left, std::floor(y), right, std::floor(y));
    }
  }
  for (const PictureMarks::Box& box : marks.boxes) {
    const float t = std::max(box.thickness, 1.0f);
    const SDL_FRect& r = box.rect;
    // The four sides lie inside the rectangle. They overlap at the corners, which doesn't show
    // because blending is off.
    const SDL_FRect sides[4] = {
        {r.x, r.y, r.w, t}, {r.x, r.y + r.h - t, r.w, t}, {r.x, r.y, t, r.h}, {r.x + r.w - t, r.y, t, r.h}};
    set_draw_colour(renderer.get(), box.colour);
    SDL_RenderFillRectsF(renderer.get(), sides, 4);
  }
  finish_frame();
  last_rect = dst;
  // window_to_frame() now counts from the corner of src, not of the whole picture; the caller has
  // to add that corner.
  last_size = {static_cast<int32_t>(src.w), static_cast<int32_t>(src.h)};
}

void Presenter::toggle_fullscreen() { set_fullscreen(!fullscreen()); }

void Presenter::set_fullscreen(bool on) {
  // This return also protects maximised_before_fullscreen: a second call to turn full screen on
  // would overwrite what was noted about the window before.
  if (on == fullscreen()) return;
  // Leaving full screen, the window comes back as it was: SDL puts a maximised window
  // back at its normal size, so it is maximised again.
  if (on) maximised_before_fullscreen = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_MAXIMIZED) != 0;
  SDL_SetWindowFullscreen(window.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!on && maximised_before_fullscreen) SDL_MaximizeWindow(window.get());
}

bool Presenter::fullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test finds desktop full screen too.
  return (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Presenter::window_to_output(float x, float y, float& ox, float& oy) const {
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(window.get(), &ww, &wh);
  int ow = 0;
  int oh = 0;
  output_size(ow, oh);
  // Keeps zero out of the divisions; ox and oy are then left untouched.
  if (ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) return false;
  // Window points to output pixels (they differ on high-density displays).
  ox = x * static_cast<float>(ow) / static_cast<float>(ww);
  oy = y * static_cast<float>(oh) / static_cast<float>(wh);
  return true;
}

bool Presenter::window_to_frame(float x, float y, int& fx, int& fy) const {
  // A width of 0 means there is no picture to point at.
  if (last_size[0] == 0) return false;
  float rx = 0.0f;
  float ry = 0.0f;
  return window_to_output(x, y, rx, ry) && picture_point(rx, ry, last_rect, last_size, fx, fy);
}

bool Presenter::window_to_overlay(float x, float y, int& cx, int& cy) const {
  float rx = 0.0f;
  float ry = 0.0f;
  if (!overlay_shown || overlay_scale <= 0 || !window_to_output(x, y, rx, ry)) return false;
  int w = 0;
  int h = 0;
  output_size(w, h);
  // The overlay is centred in the output (see finish_frame).
  const int left = (w - overlay_size[0] * overlay_scale) / 2;
  const int top = (h - overlay_size[1] * overlay_scale) / 2;
  // Rounded down, not just cast: a point slightly left of the overlay may give -0.5, which a cast
  // would turn into 0 and so count as inside.
  cx = static_cast<int>(std::floor((rx - static_cast<float>(left)) / static_cast<float>(overlay_scale)));
  cy = static_cast<int>(std::floor((ry - static_cast<float>(top)) / static_cast<float>(overlay_scale)));
  // cx and cy are set even for a point outside the overlay, so the caller has to go by the result.
  return cx >= 0 && cy >= 0 && cx < overlay_size[0] && cy < overlay_size[1];
}

bool Presenter::visible() const {
  // A window covered by others still counts as visible; the flags tested are those of a hidden or
  // minimised one.
  return (SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void Presenter::show_system_cursor(bool on) {
  if (cursor_shown == on) return;
  // SDL gives a negative number on failure; cursor_shown then keeps its old value, and the next
  // call tries again.
  if (SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE) >= 0) cursor_shown = on;
}

}  // namespace zolta
