// The program's one window and everything drawn in it: game frames in a 4:3 picture
// box, race frames with Enhanced scenes and art composites, canvases, overlays, editor
// pictures and screenshots.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/framebuffer.h"
#include "platform/sdl_error.h"
#include "platform/scene.h"
#include "graphics/composite.h"
#include "graphics/image.h"

namespace zolta {

class FocusClickFilter;

class Presenter {
 public:
  // One picture uploaded every frame: its streaming source and the integer enlargement
  // of it that is stretched into the picture box.
  struct Layer {
    SdlPtr<SDL_Texture> source;
    SdlPtr<SDL_Texture> enlarged;
    int32_t width = 0;
    int32_t height = 0;
    int32_t factor_x = 0;  // 0 until first enlarged
    int32_t factor_y = 0;
    bool source_is_target = false;  // the frame-resolution scene target
  };

  // What an editor draws over its picture.
  struct PictureMarks {
    struct Box {
      SDL_FRect rect{};
      uint32_t colour = 0;   // 0xRRGGBB
      float thickness = 1;   // at least 1 is used
    };
    float grid = 0;  // spacing in output pixels; no grid below 4
    uint32_t grid_colour = 0;
    std::vector<Box> boxes;
  };

  // The depth-tested scene pass on OpenGL (defined in presenter_gpu.h).
  struct Gpu;

  static constexpr int kWindowWidth = 1280;
  static constexpr int kWindowHeight = 960;

  // Layer roles.
  static constexpr int kFrameLayer = 0;
  static constexpr int kFrontLayer = 1;
  static constexpr int kBaseLayer = 2;
  static constexpr int kOverlayLayer = 3;
  static constexpr int kMovedLayer = 4;
  static constexpr int kBackLayer = 5;
  static constexpr int kSceneLayer = 6;

  // The window opens at 1280 x 960, or at the largest 4:3 size whose frame fits the
  // display's usable area, centred in it; it can't be made smaller than minimum_w x
  // minimum_h (0: no limit), the size at which every screen drawn in it fits: the window
  // manager is told, and a window made smaller all the same is put back at the next frame.
  explicit Presenter(const char* title, int minimum_w = 0, int minimum_h = 0);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The 4:3 picture box, centred in the render output.
  SDL_FRect fit() const;
  // Output pixels per frame pixel of the picture box for a w x h frame.
  void frame_scale(int w, int h, float& sx, float& sy) const;

  void present(const Framebuffer& frame);
  void present(const Framebuffer& back, const Scene& scene, const Framebuffer& front,
               const Scene* mirror, const Scene* markers);
  void present(const graphics::Composite& composite);
  void present(const Framebuffer& back, const Scene& scene, const graphics::Composite& composite,
               const Scene* mirror, const Scene* markers);
  void present(const Canvas& canvas);
  void show_overlay(const Canvas& canvas, bool dim);

  void set_picture(const std::vector<uint32_t>& pixels, int w, int h);
  void update_picture(const std::vector<uint32_t>& pixels, int x, int y, int w, int h);
  void present_picture(const SDL_FRect& src, const SDL_FRect& dst, uint32_t background, const PictureMarks& marks);
  // The scene over the whole output, its coordinates taken as output pixels.
  void present_view(const Scene& scene, uint32_t background);

  void output_size(int& w, int& h) const;
  void toggle_fullscreen();
  void set_fullscreen(bool on);
  bool fullscreen() const;
  // Window coordinates to pixel coordinates of the last presented picture.
  bool window_to_frame(float x, float y, int& fx, int& fy) const;
  // Window coordinates to units of the overlay canvas shown; false when none shows or
  // the point is outside it.
  bool window_to_overlay(float x, float y, int& cx, int& cy) const;
  bool visible() const;
  void show_system_cursor(bool on);

  // True while the depth-tested pass is in use.
  bool depth_pass_available() const { return gpu != nullptr; }
  // Makes the next depth-tested pass fail as a failed GPU step would (for tests).
  void fail_next_depth_pass();

  // Scene drawing.
  void draw_scene(const Framebuffer& back, const Scene& scene, const Scene* mirror,
                  const SDL_FRect& box);
  void draw_scene_layers(SDL_Texture* background, int w, int h, const Scene& scene,
                         const Scene* mirror, const SDL_FRect& rect);
  SDL_Texture* draw_depth_tested(const Scene& scene, const Scene* mirror, int w, int h,
                                 int out_w, int out_h);
  void draw_triangles(const Scene& scene, int w, int h, const SDL_FRect& rect);
  SDL_Texture* checkerboard(const SDL_FRect& rect, int w, int h);

  SdlPtr<SDL_Window> window;
  SdlPtr<SDL_Renderer> renderer;
  std::unique_ptr<Gpu> gpu;
  std::array<Layer, 7> layers;
  std::unordered_map<const graphics::Image*, SdlPtr<SDL_Texture>> art;
  SdlPtr<SDL_Texture> canvas_texture;
  SdlPtr<SDL_Texture> overlay;
  std::array<int32_t, 2> overlay_size = {0, 0};
  int32_t overlay_scale = 1;
  bool overlay_shown = false;
  bool overlay_dims = true;
  SdlPtr<SDL_Texture> picture;
  int32_t picture_width = 0;
  int32_t picture_height = 0;
  std::vector<float> positions;  // x, y interleaved
  std::vector<float> uvs;
  std::vector<float> checker_positions;  // the dithered triangles cut to the picture, x, y interleaved
  std::vector<SDL_Color> colours;         // first colours of the 2D triangles
  std::vector<SDL_Color> second_colours;  // second colours of the cut dithered triangles
  SdlPtr<SDL_Texture> checker_texture;
  std::array<int32_t, 4> checker_key = {0, 0, 0, 0};  // output width, height, frame width, height
  std::string screenshot;  // taken at the next finish_frame; empty for none
  std::array<int32_t, 2> canvas_size = {0, 0};
  SDL_FRect last_rect{};
  std::array<int32_t, 2> last_size = {0, 0};
  bool cursor_shown = true;
  bool maximised_before_fullscreen = false;  // the window goes back to maximised after full screen
  bool smooth = false;
  bool frame_resolution = false;
  bool depth_buffer = true;
  bool dither = false;
  uint64_t depth_frames = 0;

 private:
  using Palette = std::array<uint32_t, 16>;  // 0xAARRGGBB, opaque

  SDL_Texture* upload(Layer& layer, const uint8_t* pixels, int w, int h, size_t count, const Palette& palette,
                      bool transparent, const SDL_FRect& box);
  SDL_Texture* upload(Layer& layer, const Framebuffer& frame, bool transparent, const SDL_FRect& box);
  SDL_Texture* enlarge(Layer& layer, bool transparent, const SDL_FRect& box);
  SDL_Texture* art_texture(const graphics::Image& image);
  bool upload_canvas(SdlPtr<SDL_Texture>& texture, std::array<int32_t, 2>& size, const Canvas& canvas,
                     bool overlay_texture);
  void draw_composite(const graphics::Composite& composite, const SDL_FRect& box);
  void present_race(const Framebuffer& back, const Scene& scene, const Framebuffer* front,
                    const graphics::Composite* composite, const Scene* mirror,
                    const Scene* markers);
  void draw_checker_run(const Scene& scene, size_t first, size_t end, const SDL_FRect& rect,
                        SDL_Texture* checker);
  void give_up_depth_pass();
  void keep_minimum_size();
  void keep_in_usable_area();
  void finish_frame();
  bool window_to_output(float x, float y, float& ox, float& oy) const;
  void clear(uint32_t rgb);

  bool video_ready_ = false;
  std::array<int32_t, 2> minimum_ = {0, 0};
  std::array<int32_t, 2> refused_ = {0, 0};  // a size under the minimum already put back once
  std::unique_ptr<FocusClickFilter> focus_click_;  // the focusing click only focuses, on every screen
  bool fitted_ = false;  // the window manager's frame was seen and the window fitted to it
};

}  // namespace zolta
